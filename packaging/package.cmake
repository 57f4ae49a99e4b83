# The Debian package, made by CPack's DEB generator (scripts/package): Korvalen and Pellimor
# with a sample configuration and background under /opt/korvalen, where the programs look
# for them beside the executable, and the "Korvalen" X session.
# Included from the top-level CMakeLists: CPack and the install target are configured there.

set(KV_PACKAGE_MAINTAINER "Korvalen developers <dev@korvalen.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

# The changelog's newest entry names the package's version; the two must not drift apart.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog kv_changelog_head LIMIT_COUNT 1)
if(NOT kv_changelog_head MATCHES "^korvalen \\(([^)]+)\\)" OR
   NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog starts with '${kv_changelog_head}', "
                      "but the project's version is ${PROJECT_VERSION}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_LIST_DIR}/changelog)

# Installing builds only what the package holds (scripts/package builds package_contents),
# not every test and benchmark.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
# The package's layout is absolute (/opt/korvalen, /usr/share/xsessions, wayland-sessions); a plain
# "cmake --install" gives the same layout unless told another prefix.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX / CACHE PATH "Install prefix" FORCE)
endif()

set(kv_pkg_src ${CMAKE_CURRENT_LIST_DIR})
set(kv_pkg_out ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${kv_pkg_out})

# The sample background: a dark gradient, and a darker panel behind the list area the sample
# INI configures. Made at build time, so no large picture lives in the repository.
add_custom_command(OUTPUT ${kv_pkg_out}/background.bmp
  COMMAND convert -size 1920x1080 "gradient:#101830-#304060"
          -fill "#00000060" -draw "roundrectangle 340,196 1580,876 24,24"
          -type TrueColor BMP3:${kv_pkg_out}/background.bmp
  COMMENT "Drawing the sample background"
  VERBATIM)
# Debian wants the changelog compressed, and without a timestamp so builds are reproducible.
add_custom_command(OUTPUT ${kv_pkg_out}/changelog.gz
  COMMAND sh -c "gzip -9nc < '${kv_pkg_src}/changelog' > '${kv_pkg_out}/changelog.gz'"
  DEPENDS ${kv_pkg_src}/changelog
  VERBATIM)
add_custom_target(package_contents ALL
  DEPENDS ${kv_pkg_out}/background.bmp ${kv_pkg_out}/changelog.gz)
add_dependencies(package_contents korvalen pellimor)

set(kv_dir_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${kv_dir_mode})
install(TARGETS korvalen pellimor RUNTIME DESTINATION opt/korvalen)
install(PROGRAMS ${kv_pkg_src}/korvalen-session ${kv_pkg_src}/korvalen-wayland-session
        DESTINATION opt/korvalen)
install(FILES ${kv_pkg_src}/korvalen.ini ${kv_pkg_out}/background.bmp ${kv_pkg_src}/sway-kiosk.conf
        DESTINATION opt/korvalen)
install(FILES ${kv_pkg_src}/korvalen.desktop DESTINATION usr/share/xsessions)
install(FILES ${kv_pkg_src}/korvalen-wayland.desktop DESTINATION usr/share/wayland-sessions
        RENAME korvalen.desktop)
install(FILES ${kv_pkg_src}/pellimor.desktop DESTINATION usr/share/applications)
# The seat's user reads the remote controls (before the seat's rules act on the tag).
install(FILES ${kv_pkg_src}/60-korvalen-remotes.rules DESTINATION lib/udev/rules.d)
install(FILES ${kv_pkg_src}/copyright ${kv_pkg_out}/changelog.gz
        DESTINATION usr/share/doc/korvalen)
install(FILES ${kv_pkg_src}/lintian-overrides DESTINATION usr/share/lintian/overrides
        RENAME korvalen)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvalen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Korvalen developers")
set(CPACK_PACKAGE_CONTACT "${KV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${kv_dir_mode})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen video browser and player for a remote control")
# CPack puts the summary on the first line itself; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Korvalen covers a monitor with a background picture and a list of the
folders and video files (.avi, .wmv, .asf, .mpg) below one root folder,
and plays a file over the whole monitor. It is worked with a handful of
keys: a remote control that sends key presses, a keypad or a mouse, each
bound to a command in its configuration file. Pellimor shows the code of
any key, to write those bindings.
.
Both are installed under /opt/korvalen with a sample configuration and
background picture, and with the sessions that run Korvalen alone, for a
living-room machine: an X session, and a Wayland session in a sway kiosk.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies are computed from the binaries by dpkg-shlibdeps. What no binary
# links is recommended: the Japanese fonts the default face names map to, the Latin face of
# Language=en, xset, with which the session sets the screen saver, and dbus-run-session,
# which gives a session without a bus one for the desktop's media controls.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libmpv is opened at the first clip, not linked, so dpkg-shlibdeps cannot see it: the
# dependency is the one its shlibs file gives on Debian 12. The web remote's libraries are
# opened when it starts, likewise: theirs are what their symbols files give for the functions
# called.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libmpv2 (>= 0.35.1), libmicrohttpd12 (>= 0.9.50), libqrencode4 (>= 3.2.0), libssl3 (>= 3.0.0)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont-gothic, fonts-dejavu-core, x11-xserver-utils, dbus-daemon")
# The Wayland session runs in sway and runs Korvalen through Xwayland; the X session needs
# neither, and the login screen offers the Wayland one only where sway is installed.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fonts-ipafont-mincho, sway, xwayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${kv_pkg_src}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
