// Korvalen: the folder list, the player and their boxes, with the remotes, run as one program.
#include <cstdio>
#include <exception>

#include "korvalen/list/list_form.h"
#include "korvalen/remote/korvalen_remote.h"
#include "korvalen/remote/mpris_remote.h"
#include "platform/cec/hdmi_cec.h"
#include "platform/framework/application.h"
#include "platform/input/remote_reader.h"
#include "platform/os/paths.h"
#include "platform/os/share_helper.h"

int main() {
  // Before any thread: the helper that makes the calls a share may never answer is forked.
  kv::StartShareHelper();
  try {
    kv::Application app;
    const kv::KorvalenForms forms = kv::CreateKorvalenForms(app, kv::ExecutablePath());
    // The remotes' keys reach the forms as the display server's do, whatever has the focus.
    kv::RemoteReader remotes(
        forms.list.GetState().config.remoteDevices,
        [&app](const kv::RemoteKey& key) { app.PostKey(key.code, key.action); });
    kv::KorvalenRemote remote(app, forms);
    // The desktop's media controls, on the session bus when there is one.
    const kv::MprisRemote mpris(remote.Control());
    kv::HdmiCec cec(forms.list.GetState().config.cec);
    forms.list.beforePowerOff = [&cec] { cec.MachinePowersOff(); };
    app.Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvalen: %s\n", e.what());
    return 1;
  }
  return 0;
}
