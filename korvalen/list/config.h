// The configuration record and its loading from the configuration file. Loading never fails:
// a missing file, section or key, or a malformed number, gives the default.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "keys/commands.h"
#include "korvalen/list/file_types.h"
#include "korvalen/texts/texts.h"
#include "platform/cec/hdmi_cec.h"
#include "platform/common/types.h"
#include "platform/media/playback_settings.h"
#include "platform/os/ini_file.h"

namespace kv {

// Converts a configuration integer: a text longer than two characters that starts with "0x"
// or "0X" has that prefix replaced by "$"; then leading blanks, an optional sign, and either a
// hexadecimal number ("$", "x", "X", "0x" or "0X" and at most 8 significant digits, taken as
// signed 32 bits, a "-" negating it with wrap-around) or a decimal one within the 32-bit signed
// range. Anything else, an empty text included, fails and leaves out unchanged.
bool StrToIntConfig(std::string_view text, std::int32_t& out);

// The key read as a string and converted; def when it is missing or does not convert.
std::int32_t ReadConfigInt(const IniFile& profile, std::string_view section, std::string_view key,
                           std::int32_t def);

// The folder list's place on the background picture, its rows, its font and colours, and its
// key bindings. Positions and sizes are in pixels of the background picture.
struct ListSettings {
  std::int32_t top = 0;         // DirList_Top
  std::int32_t left = 0;        // DirList_Left
  std::int32_t width = 0;       // DirList_Width: of the area and of the cursor band
  std::int32_t margin = 0;      // DirList_Margin: between the area's edges and the text
  std::int32_t rows = 0;        // DirList_Lines: rows shown; a page moves by one less
  std::int32_t rowHeight = 0;   // DirList_LineHeight
  std::string fontName;         // DirList_Font
  std::int32_t fontSize = 0;    // DirList_FontSize, in points
  Color fileColor = 0;          // DirList_FontColor: the video files' text
  Color folderColor = 0;        // DirList_FontDirColor: the folders' and the parent entry's
  Color cursorColor = 0;        // DirList_CursorCol: blended half and half into the band
  std::string parentEntryText;  // DirList_ParentDir: empty lists no parent entry
  // DirList_Timeout: how long a folder's listing or a deletion may go unanswered before the
  // error prompt; a value below one second gives the default.
  std::chrono::seconds timeout{0};
  VideoExtensions fileTypes;  // DirList_Extensions: the files listed and played
  ListKeyBindings keys;       // [DirList_Key]

  // DirList_FontPlayedColor: the text of a clip played to its end, with Play_Resume on.
  Color playedColor = 0;
  // DirList_FontResumeColor: the text of a clip with a kept position, with Play_Resume on.
  Color resumeColor = 0;

  friend bool operator==(const ListSettings&, const ListSettings&) = default;
};

// The player's skip and its key bindings.
struct PlayerSettings {
  std::chrono::seconds skip{0};  // Play_FlushSec: how far a skip back or forward goes
  PlayerKeyBindings keys;        // [Play_Key]

  // Play_Resume: a clip starts again where it stopped.
  bool resume = false;
  // Play_Osd: a short indication over the video after a key.
  bool onScreenDisplay = false;
  // Play_Next: a clip that ends by itself is followed by the next video file of its folder,
  // after a short countdown.
  bool playNext = false;
  // Play_StateFile, as a full path (SharedStateFilePath): the positions file every box that
  // shows the same share keeps in step; empty keeps them in the local state folder only.
  std::string stateFile;
  // Play_HardwareDecoding, Play_AudioDevice, Play_Passthrough: how clips are decoded and
  // where their sound goes, validated as read.
  PlaybackSettings playback;
  // Play_NightMode: night mode is on at the start.
  bool nightMode = false;

  // Play_MatchRefreshRate: the monitor shows each clip in a mode of the clip's frame rate.
  bool matchRefreshRate = false;

  friend bool operator==(const PlayerSettings&, const PlayerSettings&) = default;
};

// The delete confirmation box's look and its key bindings.
struct DialogSettings {
  std::string fontName;       // Dialog_Font
  std::int32_t fontSize = 0;  // no key sets it; the box gets size 0 (the face's default)
  Color fontColor = 0;        // Dialog_FontColor
  Color backColor = 0;        // Dialog_BackColor: the box's fill
  Color borderColor = 0;      // Dialog_BorderColor
  std::int32_t margin = 0;    // Dialog_Margin: between the text and the box's edge
  DialogKeyBindings keys;     // [Dialog_Key]

  friend bool operator==(const DialogSettings&, const DialogSettings&) = default;
};

// The web remote: off while port is 0.
struct RemoteSettings {
  std::uint16_t port = 0;  // Remote_Port
  std::string address;     // Remote_Address: the one address listened on; empty: every one

  friend bool operator==(const RemoteSettings&, const RemoteSettings&) = default;
};

// What CANCEL in the list does (ExitMode): 1 ends the session, 2 powers the machine off, any
// other number (or none) quits the program.
enum class ExitAction { Quit, EndSession, PowerOff };
ExitAction ExitActionFromMode(std::int32_t mode);

// Every setting, one field per configuration key that something reads, and the three windows'
// key bindings, which it owns. Filled once at start-up and read-only afterwards (only monitor
// is corrected by the list). DirList_Height is accepted in the file and read by nothing, so it
// has no field.
struct Config {
  std::int32_t monitor = 0;                  // Monitor: the one the windows cover
  std::string rootFolder;                    // DirRoot: the list never goes above it
  ExitAction exitAction = ExitAction::Quit;  // ExitMode
  std::string backgroundFile;                // BackGround: a BMP in the program's folder
  // Language: the built-in texts' and the default faces' ("ja", the default, or "en").
  Language language = Language::Japanese;
  // Remote_Devices: the names of the input devices read as remote controls besides the
  // IR receivers and CEC adapters, as patterns (SplitDevicePatterns).
  std::vector<std::string> remoteDevices;
  ListSettings list;
  PlayerSettings player;
  DialogSettings dialog;
  RemoteSettings remote;
  // Cec, Cec_ActiveSource, Cec_StandbyOnPowerOff: Korvalen on the TV's HDMI-CEC bus.
  CecSettings cec;

  friend bool operator==(const Config&, const Config&) = default;
};

// Where Play_StateFile puts the shared positions file: a relative path below the root folder
// (every box that shows the share finds the same file), an absolute one as it is, both made
// full textually; an empty setting gives "" (no shared file).
std::string SharedStateFilePath(std::string_view setting, std::string_view rootFolder);

// Reads the section "Config" into c, every key with its default, and builds the three windows'
// key bindings from the sections "DirList_Key", "Play_Key" and "Dialog_Key" (replacing what c
// held).
void LoadConfig(Config& c, const IniFile& p);

// LoadConfig from the file at iniPath; a missing file gives every default and no bindings.
void LoadConfigFile(Config& c, const std::string& iniPath);

}  // namespace kv
