// What Korvalen's remote readers make of the guest's devices, for the in-guest tests: runs the
// HDMI-CEC adapters' owner (so the TV's remote reaches the adapter's input device) and the
// remote reader with the patterns given, and prints each key as "<code in hex> <change>",
// one a line, as it comes. Ends at the end of standard input, giving back what it claimed.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/cec/hdmi_cec.h"
#include "platform/input/remote_reader.h"

int main(int argc, char** argv) {
  const std::vector<std::string> patterns(argv + 1, argv + argc);
  kv::HdmiCec cec(kv::CecSettings{});
  kv::RemoteReader reader(patterns, [](const kv::RemoteKey& key) {
    std::printf("%04X %s\n", static_cast<unsigned>(key.code),
                key.action == kv::KeyAction::Press ? "press" : "release");
    std::fflush(stdout);
  });
  std::printf("ready\n");
  std::fflush(stdout);
  for (std::string line; std::getline(std::cin, line);) {
  }
  return 0;
}
