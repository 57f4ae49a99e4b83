# The configuration record and its loading; included from the list's CMakeLists.
add_library(kv_config STATIC ${CMAKE_CURRENT_LIST_DIR}/config.cpp
                             ${CMAKE_CURRENT_LIST_DIR}/file_types.cpp)
target_link_libraries(kv_config PUBLIC kv_os kv_keys kv_texts kv_playback_settings kv_input
                                         kv_cec)
kv_target_options(kv_config)
