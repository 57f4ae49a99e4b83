// The outputs' modes as sway reports them over its IPC, and the commands that change them.
#include <array>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/framework/sway_ipc.h"

namespace kv::sway {
namespace {

using Json = nlohmann::json;

// The rates a film or a broadcast comes in (and their doubles), for an output that takes any.
constexpr std::array<int, 10> kVideoRates{23976, 24000, 25000, 29970, 30000,
                                          47952, 48000, 50000, 59940, 60000};

// Fields read only as the type sway gives them: anything else counts as missing, so no answer
// throws past the readers (nlohmann's own getters would throw on a field of another type).
// Sizes, places and rates stay far from int's limits, so sums of them cannot overflow.
constexpr std::int64_t kLargestNumber = 1 << 24;

int IntOf(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) return 0;
  const auto value = found->get<std::int64_t>();
  return value >= -kLargestNumber && value <= kLargestNumber ? static_cast<int>(value) : 0;
}

bool FlagOf(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

std::string TextOf(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

DisplayMode ModeOf(const Json& mode) {
  return {IntOf(mode, "width"), IntOf(mode, "height"), IntOf(mode, "refresh")};
}

Output OutputOf(const Json& o) {
  Output output;
  output.name = TextOf(o, "name");
  if (const auto rect = o.find("rect"); rect != o.end() && rect->is_object()) {
    const int x = IntOf(*rect, "x"), y = IntOf(*rect, "y");
    output.rect = {x, y, x + IntOf(*rect, "width"), y + IntOf(*rect, "height")};
  }
  if (const auto current = o.find("current_mode"); current != o.end() && current->is_object())
    output.current = ModeOf(*current);
  if (const auto modes = o.find("modes"); modes != o.end() && modes->is_array())
    for (const Json& m : *modes)
      if (m.is_object()) output.modes.push_back(ModeOf(m));
  return output;
}

bool Contains(const Rect& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// A mode as sway's output command reads it: 1920x1080@23.976Hz.
std::string ModeText(const DisplayMode& mode) {
  char text[64];
  std::snprintf(text, sizeof text, "%dx%d@%d.%03dHz", mode.width, mode.height,
                mode.millihertz / 1000, mode.millihertz % 1000);
  return text;
}

std::vector<Output> AskOutputs(IpcClient& sway) {
  return ParseOutputs(sway.Ask(IpcType::GetOutputs, ""));
}

bool SetMode(IpcClient& sway, const Output& output, const DisplayMode& mode) {
  return CommandsSucceeded(sway.Ask(IpcType::RunCommand, ModeCommand(output, mode)));
}

}  // namespace

std::vector<Output> ParseOutputs(std::string_view json) {
  const Json answer = Json::parse(json, nullptr, false);
  if (!answer.is_array()) throw Error("sway's outputs are not a list");
  std::vector<Output> outputs;
  for (const Json& o : answer) {
    if (!o.is_object() || !FlagOf(o, "active")) continue;
    Output output = OutputOf(o);
    if (!output.name.empty()) outputs.push_back(std::move(output));
  }
  return outputs;
}

bool CommandsSucceeded(std::string_view json) {
  const Json answer = Json::parse(json, nullptr, false);
  if (!answer.is_array() || answer.empty()) return false;
  for (const Json& result : answer)
    if (!result.is_object() || !FlagOf(result, "success")) return false;
  return true;
}

const Output* OutputShowing(const std::vector<Output>& outputs, const Rect& monitor) {
  for (const Output& o : outputs)
    if (o.rect == monitor) return &o;
  const int cx = (monitor.left + monitor.right) / 2, cy = (monitor.top + monitor.bottom) / 2;
  for (const Output& o : outputs)
    if (Contains(o.rect, cx, cy)) return &o;
  return nullptr;
}

std::vector<DisplayMode> OfferedModes(const Output& output) {
  if (!output.modes.empty()) return output.modes;
  std::vector<DisplayMode> offered;
  for (const int rate : kVideoRates)
    offered.push_back({output.current.width, output.current.height, rate});
  return offered;
}

std::string ModeCommand(const Output& output, const DisplayMode& mode) {
  // An output's name is the connector's (HDMI-A-1) or a virtual one's; quoted, and a quote
  // or a backslash in it escaped, it is one word of the command.
  std::string name;
  for (const char c : output.name) {
    if (c == '"' || c == '\\') name += '\\';
    name += c;
  }
  return "output \"" + name + "\" mode " + (output.modes.empty() ? "--custom " : "") +
         ModeText(mode);
}

std::function<void()> SwitchMode(const std::string& socketPath, const Rect& monitor,
                                 const DisplayModeChoice& choose) {
  IpcClient sway(socketPath);  // throws when no sway is there
  try {
    const std::vector<Output> outputs = AskOutputs(sway);
    const Output* shown = OutputShowing(outputs, monitor);
    if (shown == nullptr) return {};
    const std::vector<DisplayMode> offered = OfferedModes(*shown);
    const std::optional<DisplayMode> chosen = choose(shown->current, offered);
    if (!chosen || *chosen == shown->current || !SetMode(sway, *shown, *chosen)) return {};
    return [socketPath, output = *shown, to = *chosen] {
      try {
        IpcClient again(socketPath);
        for (const Output& o : AskOutputs(again))
          if (o.name == output.name && o.current == to) SetMode(again, output, output.current);
      } catch (const Error&) {
        // sway is gone, and its outputs with it.
      }
    };
  } catch (const Error&) {
    return {};  // sway did not answer: the output keeps its mode
  }
}

}  // namespace kv::sway
