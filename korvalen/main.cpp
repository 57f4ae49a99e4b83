// Korvalen: the folder list, the player and the confirmation dialog, run as one program.
#include <cstdio>
#include <exception>

#include "korvalen/list/list_form.h"
#include "platform/cec/hdmi_cec.h"
#include "platform/framework/application.h"
#include "platform/os/paths.h"

int main() {
  try {
    kv::Application app;
    const kv::KorvalenForms forms = kv::CreateKorvalenForms(app, kv::ExecutablePath());
    kv::HdmiCec cec(forms.list.GetState().config.cec);
    forms.list.beforePowerOff = [&cec] { cec.MachinePowersOff(); };
    app.Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvalen: %s\n", e.what());
    return 1;
  }
  return 0;
}
