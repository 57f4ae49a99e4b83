// MprisRemote: the desktop's media controls (MPRIS on the session bus: playerctl, a panel's
// media applet, KDE Connect's phone app, Bluetooth's media keys through mpris-proxy) as a
// remote of the program. It shows the remote state as MPRIS's and hands MPRIS's requests to
// the window shown as its command words, exactly as that window's keys would be.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "korvalen/remote/remote_control.h"
#include "platform/mpris/mpris_service.h"

namespace kv {

class MprisRemote {
 public:
  // On the user-interface thread, with the application running; `remote` must outlive it.
  // Without a session bus it does nothing.
  explicit MprisRemote(RemoteControl& remote);
  ~MprisRemote();
  MprisRemote(const MprisRemote&) = delete;
  MprisRemote& operator=(const MprisRemote&) = delete;

  // The bus name held (empty before the bus granted it, and without a bus).
  std::string BusName() const { return service_->BusName(); }

 private:
  void Show(const RemoteState& state);
  void Carry(const MprisRequest& request);

  RemoteControl& remote_;
  std::uint64_t clips_ = 0;  // clips shown so far; the last one's number names it
  std::string clipUrl_;      // the clip shown, empty while none is
  MprisState shown_;
  std::unique_ptr<MprisService> service_;
  int listener_ = 0;
};

}  // namespace kv
