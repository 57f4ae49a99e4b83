// The program as an MPRIS media player on the session bus (org.mpris.MediaPlayer2.<name>):
// desktops, phones through KDE Connect, playerctl and Bluetooth's media keys read what it
// plays and send it play, pause, seek and volume.
//
// Threads: the bus is served by a thread of the service's own, which answers every property
// read from the last state published, at once, whatever the user-interface thread is doing
// (a nested loop waiting on a share included). A method call is answered at once too and
// handed to the user-interface thread through a Wakeup, where onRequest carries it out; the
// bus thread waits for nothing of the user-interface thread. Without a session bus (no
// address and none at the standard place) there is no service and no error; no bus is ever
// started for it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/mpris/mpris_state.h"

namespace kv {

class MprisService {
 public:
  // `name` ends the bus name (another instance already holding it makes this one take
  // "<name>.instance<pid>", as MPRIS asks); `identity` is the player's name for people.
  // `onRequest` runs on the user-interface thread, one request at a time, in the order they
  // came. Must be made on the user-interface thread with the application running.
  MprisService(std::string name, std::string identity,
               std::function<void(const MprisRequest&)> onRequest);
  ~MprisService();  // leaves the bus; requests not yet carried out are dropped
  MprisService(const MprisService&) = delete;
  MprisService& operator=(const MprisService&) = delete;

  // The state from now on; the bus thread sends what changed (PropertiesChanged, Seeked).
  // Called on the user-interface thread.
  void Publish(const MprisState& state);

  // The bus name held, once the bus granted it; empty before and without a bus (tests).
  std::string BusName() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace kv
