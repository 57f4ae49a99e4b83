// Korvalen: the folder list, the player and the confirmation dialog, run as one program.
#include <cstdio>
#include <exception>

#include "korvalen/list/list_form.h"
#include "platform/framework/application.h"
#include "platform/os/paths.h"
#include "platform/os/share_helper.h"

int main() {
  // Before any thread: the helper that makes the calls a share may never answer is forked.
  kv::StartShareHelper();
  try {
    kv::Application app;
    kv::CreateKorvalenForms(app, kv::ExecutablePath());
    app.Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvalen: %s\n", e.what());
    return 1;
  }
  return 0;
}
