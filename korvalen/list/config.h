// The configuration record and its loading from the configuration file. Loading never fails:
// a missing file, section or key, or a malformed number, gives the default.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "keys/commands.h"
#include "platform/common/types.h"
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

// Every setting, one field per configuration key that something reads, and the three windows'
// key bindings, which it owns. Filled once at start-up and read-only afterwards (only monitor
// is corrected by the list). DirList_Height is accepted in the file and read by nothing, so it
// has no field.
struct Config {
  std::int32_t monitor = 0;
  std::string dirRoot;
  std::int32_t exitMode = 0;
  std::string backGround;
  std::int32_t dirListTop = 0;
  std::int32_t dirListLeft = 0;
  std::int32_t dirListWidth = 0;
  std::int32_t dirListMargin = 0;
  std::int32_t dirListLines = 0;
  std::int32_t dirListLineHeight = 0;
  std::string dirListFont;
  std::int32_t dirListFontSize = 0;
  Color dirListFontColor = 0;
  Color dirListFontDirColor = 0;
  Color dirListCursorCol = 0;
  std::string dirListParentDir;
  std::string dialogFont;
  std::int32_t dialogFontSize = 0;  // no key sets it; the dialog gets size 0 (the face default)
  Color dialogFontColor = 0;
  Color dialogBackColor = 0;
  Color dialogBorderColor = 0;
  std::int32_t dialogMargin = 0;
  ListKeyBindings listKeys;
  std::int32_t playFlushSec = 0;
  PlayerKeyBindings playerKeys;
  DialogKeyBindings dialogKeys;

  friend bool operator==(const Config&, const Config&) = default;
};

// Reads the section "Config" into c, every key with its default, and builds the three windows'
// key bindings from the sections "DirList_Key", "Play_Key" and "Dialog_Key" (replacing what c
// held).
void LoadConfig(Config& c, const IniFile& p);

// LoadConfig from the file at iniPath; a missing file gives every default and no bindings.
void LoadConfigFile(Config& c, const std::string& iniPath);

}  // namespace kv
