// Korvalen: the selector, the player and the confirmation dialog, run as one program.
#include <cstdio>
#include <exception>

#include "dialog/delete_dialog.h"
#include "platform/framework/forms.h"
#include "platform/os/paths.h"
#include "player/video_form.h"
#include "selector/main_form.h"

int main() {
  try {
    kv::TApplication app;
    app.Title = "Korvalen";
    auto* mainForm = app.CreateForm<kv::TMainForm>(kv::ExecutablePath());
    mainForm->VideoForm = app.CreateForm<kv::TVideoForm>();
    mainForm->DeleteDialog = app.CreateForm<kv::TDeleteDialog>();
    app.Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvalen: %s\n", e.what());
    return 1;
  }
  return 0;
}
