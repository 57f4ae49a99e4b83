// KorvalenRemote: the program's windows as remotes see them. It publishes the shown window's
// state into one RemoteControl and carries out the commands remotes hand it, through the
// windows' own command operations; it runs the web remote when the configuration asks for
// it, and the list's PAIR and UNPAIR.
#pragma once

#include <memory>
#include <string>

#include "korvalen/list/list_form.h"
#include "korvalen/remote/remote_control.h"
#include "platform/framework/timer.h"

namespace kv {

class PairingBox;
class WebRemote;

class KorvalenRemote {
 public:
  // Made once the forms are created (the list's configuration is read), on the
  // user-interface thread; it must go before them. A configured port that cannot be opened
  // is reported in the error box.
  KorvalenRemote(Application& app, const KorvalenForms& forms);
  ~KorvalenRemote();
  KorvalenRemote(const KorvalenRemote&) = delete;
  KorvalenRemote& operator=(const KorvalenRemote&) = delete;

  // Shared by every remote.
  RemoteControl& Control() { return control_; }
  // The web remote; nullptr while Remote_Port is not set.
  WebRemote* Web() { return web_.get(); }

  // How often the shown window's state is looked at for a change.
  static constexpr std::chrono::milliseconds kPollInterval{50};
  // The file the paired phones' token hashes are kept in: "remotes" in the state folder.
  static std::string TokenFilePath();

 private:
  RemoteWindow Shown() const;
  RemoteState Snapshot();
  // The window of entries for remotes, made again only when it must move, the listing
  // changed, or a clip was played (it may now be played to its end).
  std::shared_ptr<const RemoteEntries> Entries(std::int32_t& start);
  void Poll();
  void Execute(const RemoteRequest& request);
  void Pair();

  KorvalenForms forms_;
  PairingBox* pairingBox_ = nullptr;
  RemoteControl control_;
  Timer poll_;
  std::unique_ptr<WebRemote> web_;
  // The entries last made for remotes and the listing they were made of.
  std::shared_ptr<const RemoteEntries> entries_;
  const EntryList* entriesOf_ = nullptr;
  std::size_t entriesCount_ = 0;
  std::int32_t entriesStart_ = -1;
  std::string entriesFolder_;
  bool playerWasShown_ = false;
};

}  // namespace kv
