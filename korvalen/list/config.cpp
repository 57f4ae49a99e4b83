/*
 * Turns the text of a configuration profile into the typed settings of a Config. LoadConfig reads
 * the general keys itself and passes the same profile to one loader each for the list, the player,
 * the dialog and the remotes. Numbers and colours go through ReadConfigInt, which falls back to
 * the caller's default when the text does not convert, so a bad number affects its own setting and
 * stops nothing. Some values serve later ones: the language picks the default face, and the root
 * folder anchors a relative state file.
 */
#include "korvalen/list/config.h"

#include "keys/text_rules.h"
#include "platform/input/remote_devices.h"
#include "platform/os/paths.h"

namespace kv {
namespace {

// The conversion after the "0x" -> "$" rewrite; text never starts with that rewrite's "$"
// here, it is handled like any other hex prefix.
bool ConvertInt(std::string_view s, std::int32_t& out) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  // The sign comes before any hex prefix: "-$10" is -16, while "$-10" fails because ParseHex32
  // takes digits only.
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';

  bool hex = false;
  if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    i += 1;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Catches an empty text, blanks alone, a lone sign and a bare prefix such as "$", which the
  // decimal loop below would otherwise turn into 0.
  if (i == s.size()) return false;  // no digit at all

  // Hex may use all 32 bits and wraps into the signed range: "$FFFFFFFF" gives -1, though the
  // decimal 4294967295 is refused.
  if (hex) {
    std::uint32_t value = 0;
    if (!ParseHex32(s.substr(i), value)) return false;
    if (negative) value = 0u - value;
    out = static_cast<std::int32_t>(value);
    return true;
  }

  // Decimal: the magnitude may reach 2^31 only when negative.
  const std::uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
  std::uint32_t value = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    const auto d = static_cast<std::uint32_t>(s[i] - '0');
    // Tested before multiplying, so value never overflows. For "2147483648" the last step has
    // value 214748364 and d 8: without a sign (2147483647 - 8) / 10 is 214748363, so it fails;
    // with a minus the limit is one higher, the quotient is 214748364, and it passes.
    if (value > (limit - d) / 10) return false;
    value = value * 10 + d;
  }
  // Negated while unsigned, because 2147483648 has no positive int32 form to negate.
  out = static_cast<std::int32_t>(negative ? 0u - value : value);
  return true;
}

Color ReadColor(const IniFile& p, std::string_view key, Color def) {
  return static_cast<Color>(ReadConfigInt(p, "Config", key, static_cast<std::int32_t>(def)));
}

}  // namespace

bool StrToIntConfig(std::string_view text, std::int32_t& out) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    return ConvertInt("$" + std::string(text.substr(2)), out);
  return ConvertInt(text, out);
}

// A missing key reads as empty text, which does not convert, so missing, malformed and
// out-of-range values all give def.
std::int32_t ReadConfigInt(const IniFile& profile, std::string_view section, std::string_view key,
                           std::int32_t def) {
  std::int32_t value = def;
  return StrToIntConfig(profile.Value(section, key, ""), value) ? value : def;
}

ExitAction ExitActionFromMode(std::int32_t mode) {
  switch (mode) {
    case 1:
      return ExitAction::EndSession;
    case 2:
      return ExitAction::PowerOff;
    default:
      return ExitAction::Quit;
  }
}

// An empty setting stays empty and must be tested before front(). A relative one is resolved
// against the root folder, itself made absolute first.
std::string SharedStateFilePath(std::string_view setting, std::string_view rootFolder) {
  if (setting.empty()) return {};
  if (setting.front() == '/') return AbsolutePath(setting, "/");
  return AbsolutePath(setting, AbsolutePath(rootFolder));
}

namespace {

std::int32_t ReadInt(const IniFile& p, std::string_view key, std::int32_t def) {
  return ReadConfigInt(p, "Config", key, def);
}

std::string ReadString(const IniFile& p, std::string_view key, std::string_view def) {
  return p.Value("Config", key, def);
}

void LoadListSettings(ListSettings& list, const IniFile& p, std::string_view defaultFace) {
  list.top = ReadInt(p, "DirList_Top", 0);
  list.left = ReadInt(p, "DirList_Left", 0);
  list.width = ReadInt(p, "DirList_Width", 640);
  list.margin = ReadInt(p, "DirList_Margin", 10);
  list.rows = ReadInt(p, "DirList_Lines", 48);
  list.rowHeight = ReadInt(p, "DirList_LineHeight", 10);
  list.fontName = ReadString(p, "DirList_Font", defaultFace);
  list.fontSize = ReadInt(p, "DirList_FontSize", 9);
  list.fileColor = ReadColor(p, "DirList_FontColor", 0xFFFFFF);
  list.folderColor = ReadColor(p, "DirList_FontDirColor", 0x00FFFF);
  list.cursorColor = ReadColor(p, "DirList_CursorCol", 0x00FF00);
  list.parentEntryText = ReadString(p, "DirList_ParentDir", "");
  list.fileTypes = VideoExtensions::Parse(ReadString(p, "DirList_Extensions", ""));
  constexpr std::int32_t kDefaultTimeout = 15;
  const std::int32_t timeout = ReadInt(p, "DirList_Timeout", kDefaultTimeout);
  // Zero and negative numbers also give 15, so the timeout is at least one second.
  list.timeout = std::chrono::seconds(timeout >= 1 ? timeout : kDefaultTimeout);
  // Keys added later; their defaults keep the behaviour of a configuration without them.
  list.playedColor = ReadColor(p, "DirList_FontPlayedColor", list.fileColor);
  // Falls back to the file colour as configured, so fileColor must be read earlier in this
  // function.
  list.resumeColor = ReadColor(p, "DirList_FontResumeColor", list.fileColor);
  list.keys = ListKeyBindings(p.Entries("DirList_Key"), kListCommandWords);
}

void LoadPlayerSettings(PlayerSettings& player, const IniFile& p, std::string_view rootFolder) {
  player.skip = std::chrono::seconds(ReadInt(p, "Play_FlushSec", 15));
  // Keys added later; their defaults keep the behaviour of a configuration without them.
  // Any number but 0 turns a switch on.
  player.resume = ReadInt(p, "Play_Resume", 0) != 0;
  player.onScreenDisplay = ReadInt(p, "Play_Osd", 0) != 0;
  player.playNext = ReadInt(p, "Play_Next", 0) != 0;
  player.stateFile = SharedStateFilePath(ReadString(p, "Play_StateFile", ""), rootFolder);
  // Words a libmpv option takes: only the known ones pass, anything else gives the default.
  player.playback.hardwareDecoding =
      HardwareDecodingFrom(ReadString(p, "Play_HardwareDecoding", ""));
  player.playback.audioDevice = AudioDeviceFrom(ReadString(p, "Play_AudioDevice", ""));
  player.playback.passthrough = PassthroughFrom(ReadString(p, "Play_Passthrough", ""));
  player.nightMode = ReadInt(p, "Play_NightMode", 0) != 0;
  player.matchRefreshRate = ReadInt(p, "Play_MatchRefreshRate", 0) != 0;
  player.keys = PlayerKeyBindings(p.Entries("Play_Key"), kPlayerCommandWords);
}

void LoadDialogSettings(DialogSettings& dialog, const IniFile& p, std::string_view defaultFace) {
  dialog.fontName = ReadString(p, "Dialog_Font", defaultFace);
  dialog.fontColor = ReadColor(p, "Dialog_FontColor", 0xFFFFFF);
  dialog.backColor = ReadColor(p, "Dialog_BackColor", 0x660000);
  dialog.borderColor = ReadColor(p, "Dialog_BorderColor", 0xFFFFFF);
  dialog.margin = ReadInt(p, "Dialog_Margin", 32);
  dialog.keys = DialogKeyBindings(p.Entries("Dialog_Key"), kDialogCommandWords);
}

// The remotes: the kernel's input devices, the web remote and HDMI-CEC.
void LoadRemoteSettings(Config& c, const IniFile& p) {
  c.remoteDevices = SplitDevicePatterns(ReadString(p, "Remote_Devices", ""));
  // The web remote listens only on a port given (1 to 65535).
  const std::int32_t port = ReadInt(p, "Remote_Port", 0);
  // The range is checked before narrowing: 65537 cast to 16 bits would become port 1. Anything
  // outside it gives 0.
  c.remote.port = port >= 1 && port <= 65535 ? static_cast<std::uint16_t>(port) : 0;
  c.remote.address = ReadString(p, "Remote_Address", "");
  // HDMI-CEC, on unless turned off.
  c.cec.enabled = ReadInt(p, "Cec", 1) != 0;
  c.cec.announceActiveSource = ReadInt(p, "Cec_ActiveSource", 1) != 0;
  c.cec.standbyOnPowerOff = ReadInt(p, "Cec_StandbyOnPowerOff", 1) != 0;
}

}  // namespace

// Assigns every setting it reads even when the key is missing, so loading into a used Config
// replaces earlier values with defaults. c.rootFolder must be set before LoadPlayerSettings, which
// receives it.
void LoadConfig(Config& c, const IniFile& p) {
  // The language first: it chooses the faces' defaults.
  c.language = LanguageFromCode(ReadString(p, "Language", "ja"));
  const std::string_view defaultFace = TableFor(c.language).defaultFace;
  c.monitor = ReadInt(p, "Monitor", 0);
  c.rootFolder = ReadString(p, "DirRoot", "/");
  c.exitAction = ExitActionFromMode(ReadInt(p, "ExitMode", 0));
  c.backgroundFile = ReadString(p, "BackGround", "");
  LoadListSettings(c.list, p, defaultFace);
  LoadPlayerSettings(c.player, p, c.rootFolder);
  LoadDialogSettings(c.dialog, p, defaultFace);
  LoadRemoteSettings(c, p);
}

// The loaded profile is a temporary that ends with this call, so nothing stored in c may be a view
// into its text.
void LoadConfigFile(Config& c, const std::string& iniPath) {
  LoadConfig(c, IniFile::Load(iniPath));
}

}  // namespace kv
