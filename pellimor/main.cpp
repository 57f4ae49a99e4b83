// Pellimor: shows the key code of whatever key, button or wheel turn it receives.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "pellimor/key_code_window.h"
#include "platform/framework/application.h"
#include "platform/input/remote_devices.h"
#include "platform/input/remote_reader.h"

int main() {
  try {
    kv::Application app;
    app.CreateForm<kv::KeyCodeWindow>();
    // Pellimor has no configuration file: besides the IR receivers and CEC adapters, the
    // remotes named in the environment, written as Korvalen's Remote_Devices.
    const char* named = std::getenv("PELLIMOR_REMOTE_DEVICES");
    kv::RemoteReader remotes(
        kv::SplitDevicePatterns(named != nullptr ? named : ""),
        [&app](const kv::RemoteKey& key) { app.PostKey(key.code, key.action); });
    app.Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pellimor: %s\n", e.what());
    return 1;
  }
  return 0;
}
