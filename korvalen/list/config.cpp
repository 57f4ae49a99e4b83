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
  if (i == s.size()) return false;  // no digit at all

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
    if (value > (limit - d) / 10) return false;
    value = value * 10 + d;
  }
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

std::string SharedStateFilePath(std::string_view setting, std::string_view rootFolder) {
  if (setting.empty()) return {};
  if (setting.front() == '/') return AbsolutePath(setting, "/");
  return AbsolutePath(setting, AbsolutePath(rootFolder));
}

void LoadConfig(Config& c, const IniFile& p) {
  const auto readInt = [&p](std::string_view key, std::int32_t def) {
    return ReadConfigInt(p, "Config", key, def);
  };
  const auto readString = [&p](std::string_view key, std::string_view def) {
    return p.Value("Config", key, def);
  };

  // The language first: it chooses the faces' defaults.
  c.language = LanguageFromCode(readString("Language", "ja"));
  const std::string_view defaultFace = TableFor(c.language).defaultFace;
  c.monitor = readInt("Monitor", 0);
  c.rootFolder = readString("DirRoot", "/");
  c.exitAction = ExitActionFromMode(readInt("ExitMode", 0));
  c.backgroundFile = readString("BackGround", "");
  c.list.top = readInt("DirList_Top", 0);
  c.list.left = readInt("DirList_Left", 0);
  c.list.width = readInt("DirList_Width", 640);
  c.list.margin = readInt("DirList_Margin", 10);
  c.list.rows = readInt("DirList_Lines", 48);
  c.list.rowHeight = readInt("DirList_LineHeight", 10);
  c.list.fontName = readString("DirList_Font", defaultFace);
  c.list.fontSize = readInt("DirList_FontSize", 9);
  c.list.fileColor = ReadColor(p, "DirList_FontColor", 0xFFFFFF);
  c.list.folderColor = ReadColor(p, "DirList_FontDirColor", 0x00FFFF);
  c.list.cursorColor = ReadColor(p, "DirList_CursorCol", 0x00FF00);
  c.list.parentEntryText = readString("DirList_ParentDir", "");
  c.list.fileTypes = VideoExtensions::Parse(readString("DirList_Extensions", ""));
  constexpr std::int32_t kDefaultTimeout = 15;
  const std::int32_t timeout = readInt("DirList_Timeout", kDefaultTimeout);
  c.list.timeout = std::chrono::seconds(timeout >= 1 ? timeout : kDefaultTimeout);
  c.player.skip = std::chrono::seconds(readInt("Play_FlushSec", 15));
  c.dialog.fontName = readString("Dialog_Font", defaultFace);
  c.dialog.fontColor = ReadColor(p, "Dialog_FontColor", 0xFFFFFF);
  c.dialog.backColor = ReadColor(p, "Dialog_BackColor", 0x660000);
  c.dialog.borderColor = ReadColor(p, "Dialog_BorderColor", 0xFFFFFF);
  c.dialog.margin = readInt("Dialog_Margin", 32);
  // Keys added later; their defaults keep the behaviour of a configuration without them.
  // Any number but 0 turns a switch on.
  c.player.resume = readInt("Play_Resume", 0) != 0;
  c.player.onScreenDisplay = readInt("Play_Osd", 0) != 0;
  c.list.playedColor = ReadColor(p, "DirList_FontPlayedColor", c.list.fileColor);
  c.list.resumeColor = ReadColor(p, "DirList_FontResumeColor", c.list.fileColor);
  c.player.playNext = readInt("Play_Next", 0) != 0;
  c.player.stateFile = SharedStateFilePath(readString("Play_StateFile", ""), c.rootFolder);
  // Words a libmpv option takes: only the known ones pass, anything else gives the default.
  c.player.playback.hardwareDecoding =
      HardwareDecodingFrom(readString("Play_HardwareDecoding", ""));
  c.player.playback.audioDevice = AudioDeviceFrom(readString("Play_AudioDevice", ""));
  c.player.playback.passthrough = PassthroughFrom(readString("Play_Passthrough", ""));
  c.player.nightMode = readInt("Play_NightMode", 0) != 0;
  c.remoteDevices = SplitDevicePatterns(readString("Remote_Devices", ""));
  // The web remote listens only on a port given (1 to 65535).
  const std::int32_t port = readInt("Remote_Port", 0);
  c.remote.port = port >= 1 && port <= 65535 ? static_cast<std::uint16_t>(port) : 0;
  c.remote.address = readString("Remote_Address", "");
  // HDMI-CEC, on unless turned off.
  c.cec.enabled = readInt("Cec", 1) != 0;
  c.cec.announceActiveSource = readInt("Cec_ActiveSource", 1) != 0;
  c.cec.standbyOnPowerOff = readInt("Cec_StandbyOnPowerOff", 1) != 0;

  c.player.matchRefreshRate = readInt("Play_MatchRefreshRate", 0) != 0;

  c.list.keys = ListKeyBindings(p.Entries("DirList_Key"), kListCommandWords);
  c.player.keys = PlayerKeyBindings(p.Entries("Play_Key"), kPlayerCommandWords);
  c.dialog.keys = DialogKeyBindings(p.Entries("Dialog_Key"), kDialogCommandWords);
}

void LoadConfigFile(Config& c, const std::string& iniPath) {
  LoadConfig(c, IniFile::Load(iniPath));
}

}  // namespace kv
