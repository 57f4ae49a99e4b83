// sway's IPC (the i3 window manager's protocol) over its Unix socket, and what the program
// asks of it: the outputs and their modes. Internal to the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/display_mode.h"

namespace kv::sway {

// The message types the program sends; an answer carries its question's type.
enum class IpcType : std::uint32_t { RunCommand = 0, GetOutputs = 3 };

// Every message, either way: the magic "i3-ipc", the payload's length and the message's type
// (32 bits each, in the machine's own byte order), then the payload.
inline constexpr std::string_view kIpcMagic = "i3-ipc";
inline constexpr std::size_t kIpcHeaderSize = kIpcMagic.size() + 8;

struct IpcHeader {
  std::uint32_t length = 0;
  std::uint32_t type = 0;
};

std::string IpcMessage(IpcType type, std::string_view payload);
// The header at the start of `bytes`; none when they are too few or lack the magic.
std::optional<IpcHeader> ParseIpcHeader(std::string_view bytes);

// One connection to sway's socket; each question waits for its answer (2 s at most).
class IpcClient {
 public:
  // Throws Error when the socket does not take the connection.
  explicit IpcClient(const std::string& socketPath);
  ~IpcClient();
  IpcClient(const IpcClient&) = delete;
  IpcClient& operator=(const IpcClient&) = delete;

  // The answer's payload. Throws Error when the socket fails, the answer is late or is not
  // one to this question.
  std::string Ask(IpcType type, std::string_view payload);

 private:
  int fd_;
};

// One output as GET_OUTPUTS reports it.
struct Output {
  std::string name;
  Rect rect;  // in the layout's (logical) pixels, as the toolkit sees the monitors
  DisplayMode current;
  std::vector<DisplayMode> modes;  // empty for an output that takes any mode
};

// The active outputs in sway's answer to GET_OUTPUTS. Throws Error when it is not such an
// answer.
std::vector<Output> ParseOutputs(std::string_view json);
// Whether every command of a RUN_COMMAND's answer succeeded.
bool CommandsSucceeded(std::string_view json);
// The output showing the monitor: the one with its bounds, else the one holding its centre.
const Output* OutputShowing(const std::vector<Output>& outputs, const Rect& monitor);
// The output's own list, or, for an output that lists none, its size at the usual video rates.
std::vector<DisplayMode> OfferedModes(const Output& output);
// The command that gives the output the mode: a custom one on an output that lists none.
std::string ModeCommand(const Output& output, const DisplayMode& mode);

// As x11::SwitchMode, through the sway at `socketPath`. Throws Error when no sway takes the
// connection there (a variable left from a session that is gone).
std::function<void()> SwitchMode(const std::string& socketPath, const Rect& monitor,
                                 const DisplayModeChoice& choose);

}  // namespace kv::sway
