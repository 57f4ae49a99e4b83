// The configuration record and its loading from the configuration file. Loading never fails:
// a missing file, section or key, or a malformed number, gives the default.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "keys/keys.h"
#include "platform/common/types.h"
#include "platform/os/profile.h"

namespace kv {

// Converts a configuration integer: a text longer than two characters that starts with "0x"
// or "0X" has that prefix replaced by "$"; then leading blanks, an optional sign, and either a
// hexadecimal number ("$", "x", "X", "0x" or "0X" and at most 8 significant digits, taken as
// signed 32 bits, a "-" negating it with wrap-around) or a decimal one within the 32-bit signed
// range. Anything else, an empty text included, fails and leaves out unchanged.
bool StrToIntConfig(std::string_view text, std::int32_t& out);

// The key read as a string and converted; def when it is missing or does not convert.
std::int32_t ReadConfigInt(const TProfile& profile, std::string_view section, std::string_view key,
                           std::int32_t def);

// Every setting, one field per configuration key, and the three key maps, which it owns.
// Filled once at start-up and read-only afterwards (only Monitor is corrected by the selector).
struct TConfig {
  std::int32_t Monitor = 0;
  std::string DirRoot;
  std::int32_t ExitMode = 0;
  std::string BackGround;
  std::int32_t DirList_Top = 0;
  std::int32_t DirList_Left = 0;
  std::int32_t DirList_Width = 0;
  std::int32_t DirList_Height = 0;  // read but used by nothing
  std::int32_t DirList_Margin = 0;
  std::int32_t DirList_Lines = 0;
  std::int32_t DirList_LineHeight = 0;
  std::string DirList_Font;
  std::int32_t DirList_FontSize = 0;
  TColor DirList_FontColor = 0;
  TColor DirList_FontDirColor = 0;
  TColor DirList_CursorCol = 0;
  std::string DirList_ParentDir;
  std::string Dialog_Font;
  std::int32_t DialogFontSize = 0;  // no key sets it; the dialog gets size 0 (the face default)
  TColor Dialog_FontColor = 0;
  TColor Dialog_BackColor = 0;
  TColor Dialog_BorderColor = 0;
  std::int32_t Dialog_Margin = 0;
  TKeyMap DirList_Key;
  std::int32_t Play_FlushSec = 0;
  TKeyMap Play_Key;
  TKeyMap Dialog_Key;
};

// Reads the section "Config" into c, every key with its default, and builds the three key maps
// from the sections "DirList_Key", "Play_Key" and "Dialog_Key" (replacing what c held).
void LoadConfig(TConfig& c, const TProfile& p);

// LoadConfig from the file at iniPath; a missing file gives every default and empty maps.
void LoadConfigFile(TConfig& c, const std::string& iniPath);

}  // namespace kv
