// Korvalen: the selector, the player and the confirmation dialog, run as one program.
#include <cstdio>
#include <exception>

#include "korvalen/dialog/delete_dialog.h"
#include "korvalen/list/list_form.h"
#include "korvalen/player/player_form.h"
#include "platform/framework/application.h"
#include "platform/os/paths.h"

int main() {
  try {
    kv::Application app;
    app.title = "Korvalen";
    auto* mainForm = app.CreateForm<kv::ListForm>(kv::ExecutablePath());
    mainForm->videoForm = app.CreateForm<kv::PlayerForm>();
    mainForm->deleteDialog = app.CreateForm<kv::DeleteDialog>();
    app.Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvalen: %s\n", e.what());
    return 1;
  }
  return 0;
}
