// Pellimor: shows the key code of whatever key, button or wheel turn it receives.
#include <cstdio>
#include <exception>

#include "pellimor/key_code_window.h"
#include "platform/framework/application.h"

int main() {
  try {
    kv::Application app;
    app.CreateForm<kv::KeyCodeWindow>();
    app.Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pellimor: %s\n", e.what());
    return 1;
  }
  return 0;
}
