/*
 * Links the forms to the remotes in both directions. Poll takes a Snapshot of the shown window,
 * publishes it through control_ and restarts the timer; commands come back through Execute, which
 * polls again at once. Shown decides which window counts, for the published state and for incoming
 * commands alike. The web remote and its pairing box exist only when a port is configured and
 * could be opened.
 */
#include "korvalen/remote/korvalen_remote.h"

#include "korvalen/dialog/delete_dialog.h"
#include "korvalen/dialog/next_episode_box.h"
#include "korvalen/player/player_form.h"
#include "korvalen/remote/pairing_box.h"
#include "korvalen/remote/web_remote.h"
#include "platform/os/paths.h"
#include "platform/os/state_file.h"

namespace kv {

namespace {

// The array's length is deduced from the argument. The first matching word wins; an unknown word
// gives nullopt, and the callers then do nothing.
template <class Command, std::size_t n>
std::optional<Command> CommandOf(const CommandWord<Command> (&words)[n], std::string_view word) {
  for (const CommandWord<Command>& w : words)
    if (w.word == word) return w.command;
  return std::nullopt;
}

// The folder below the root, without slashes around it.
std::string FolderBelowRoot(const std::string& folder, const std::string& root) {
  // The slash at the end of both keeps root "/media/tv" from matching folder "/media/tv2". The
  // root itself gives an empty string; a folder outside it keeps its path without the outer
  // slashes.
  const std::string whole = WithTrailingSlash(folder);
  const std::string prefix = WithTrailingSlash(root);
  std::string_view rest = whole;
  if (rest.starts_with(prefix)) rest.remove_prefix(prefix.size());
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  return std::string(rest);
}

}  // namespace

KorvalenRemote::KorvalenRemote(Application& app, const KorvalenForms& forms)
    : forms_(forms),
      control_([this](const RemoteRequest& r) { Execute(r); }),
      poll_([this] { Poll(); }) {
  const Config& config = forms_.list.GetState().config;
  // A port that cannot be opened is reported; the program runs on without the web remote.
  if (config.remote.port != 0) {
    try {
      web_ = std::make_unique<WebRemote>(control_, config.remote.address, config.remote.port,
                                         TokenFilePath());
    } catch (const std::exception& e) {
      app.ShowError(e);
    }
  }
  // After a failed open web_ is still null, so the list gets no pairing callbacks. Pair and the
  // unpair callback can therefore use web_ without checking it.
  if (web_) {
    pairingBox_ = app.CreateForm<PairingBox>();
    web_->onPairingEnded = [this] { pairingBox_->Done(ModalResult::Ok); };
    forms_.list.onPair = [this] { Pair(); };
    forms_.list.onUnpair = [this] { web_->Unpair(); };
  }
  // Publishes the first state and starts the timer, which each later Poll starts again.
  Poll();
}

KorvalenRemote::~KorvalenRemote() {
  // The callbacks capture this, and the forms outlive it, so they are cleared first. The web
  // remote was given control_ and goes before control_ is stopped.
  forms_.list.onPair = nullptr;
  forms_.list.onUnpair = nullptr;
  web_.reset();
  control_.Stop();
}

std::string KorvalenRemote::TokenFilePath() {
  const std::string folder = StateFolder("korvalen");
  return folder.empty() ? std::string() : folder + "remotes";
}

RemoteWindow KorvalenRemote::Shown() const {
  // The windows are tested from the top down: a box over the player must win, though the player is
  // still showing beneath it.
  if (pairingBox_ != nullptr && pairingBox_->Visible()) return RemoteWindow::Pairing;
  if (forms_.deleteDialog.Visible() || forms_.nextEpisodeBox.Visible()) return RemoteWindow::Box;
  if (forms_.player.Showing()) return RemoteWindow::Player;
  return RemoteWindow::List;
}

std::shared_ptr<const RemoteEntries> KorvalenRemote::Entries(std::int32_t& start) {
  const ListForm::State list = forms_.list.GetState();
  const std::size_t count = list.entries != nullptr ? list.entries->size() : 0;
  const bool playerShown = forms_.player.Showing();
  // True for just the first call after the player closes, as playerWasShown_ is updated on the
  // next line. That one call rebuilds the entries, because PlayedToEnd may now answer differently.
  const bool clipEnded = playerWasShown_ && !playerShown;
  playerWasShown_ = playerShown;
  // The pointer alone would miss a list refilled in place, so the count and folder are compared as
  // well.
  const bool sameListing = entries_ && entriesOf_ == list.entries && entriesCount_ == count &&
                           entriesFolder_ == list.folder && !clipEnded;
  // The previous start means nothing for another listing, so -1 is passed instead.
  start =
      EntryWindowStart(sameListing ? entriesStart_ : -1, list.cursor.topIndex,
                       list.config.list.rows, list.cursor.cursor, static_cast<std::int32_t>(count));
  if (sameListing && start == entriesStart_) return entries_;
  const auto end = std::min(count, static_cast<std::size_t>(start) + kRemoteEntryWindow);
  // A new object is made instead of changing the old one, which states already published may still
  // share.
  auto entries = std::make_shared<RemoteEntries>();
  entries->reserve(end - static_cast<std::size_t>(start));
  for (auto i = static_cast<std::size_t>(start); i < end; ++i) {
    const EntryList& e = *list.entries;
    RemoteEntryKind kind = RemoteEntryKind::File;
    // Only a ".." in first place is the way up; any other directory is an ordinary folder.
    if (e.IsDir(i))
      kind = i == 0 && e.Name(i) == ".." ? RemoteEntryKind::Parent : RemoteEntryKind::Folder;
    else if (forms_.list.PlayedToEnd(i))
      kind = RemoteEntryKind::PlayedFile;
    entries->push_back({std::string(e.Text(i)), kind});
  }
  // The entries and the values they were made from must be stored together, or the next
  // sameListing test would compare against the wrong listing.
  entries_ = std::move(entries);
  entriesOf_ = list.entries;
  entriesCount_ = count;
  entriesFolder_ = list.folder;
  entriesStart_ = start;
  return entries_;
}

RemoteState KorvalenRemote::Snapshot() {
  const ListForm::State list = forms_.list.GetState();
  RemoteState s;
  s.window = Shown();
  s.folder = FolderBelowRoot(list.folder, list.config.rootFolder);
  s.entryCount = list.entries != nullptr ? static_cast<std::int32_t>(list.entries->size()) : 0;
  // Entries also sets entriesStart, through its reference parameter.
  s.entries = Entries(s.entriesStart);
  s.cursor = list.cursor.cursor;
  s.topIndex = list.cursor.topIndex;
  s.rows = list.config.list.rows;
  s.busy = list.busy;
  // Tests the player itself, not s.window, so the clip is filled in under a box too. The MPRIS
  // rules use its url to tell a box over the player from one over the list.
  if (forms_.player.Showing()) {
    const PlayerForm::Playback playback = forms_.player.GetPlayback();
    s.clip.title = LastComponent(forms_.player.clipPath);
    s.clip.url = FileUrl(forms_.player.clipPath);
    // Whole seconds: a remote shows no more, and a state a second is enough to follow.
    using std::chrono::duration_cast;
    using std::chrono::seconds;
    // The cast truncates, so 61.9 seconds are published as 61.
    if (playback.position) s.clip.position = duration_cast<seconds>(*playback.position);
    s.clip.duration = playback.duration;
    s.clip.paused = forms_.player.PausedByPlay();
    s.clip.volumeDb = playback.volume.Value();
    // The player's neighbours are known only with Play_Next on.
    if (list.config.player.playNext)
      s.clip.neighbours =
          RemoteNeighbours{forms_.player.neighbours.previous, forms_.player.neighbours.next};
  }
  if (s.window == RemoteWindow::Box)
    s.prompt =
        forms_.nextEpisodeBox.Visible() ? forms_.nextEpisodeBox.prompt : forms_.deleteDialog.prompt;
  // Shown returns Pairing only when pairingBox_ is set, so it needs no check here.
  if (s.window == RemoteWindow::Pairing) s.prompt = pairingBox_->Prompt();
  return s;
}

void KorvalenRemote::Poll() {
  control_.Publish(Snapshot());
  poll_.Start(kPollInterval);
}

void KorvalenRemote::Execute(const RemoteRequest& request) {
  // A request names the window it was meant for. If another has come up since, it is dropped, so
  // that a word for the player does not answer a box.
  if (request.window != Shown()) return;
  switch (request.window) {
    case RemoteWindow::List:
      // The list takes commands only while no other window is modal over it.
      if (!forms_.list.Enabled()) return;
      // An index of zero or more picks an entry and the word is ignored; a negative one means the
      // word counts.
      if (request.index >= 0) {
        forms_.list.SelectEntry(request.index);
      } else if (const auto command = CommandOf(kListCommandWords, request.word)) {
        forms_.list.DoCommand(*command);
      }
      break;
    case RemoteWindow::Player:
      // Nor the player while the error box is modal over it.
      if (!forms_.player.Enabled()) return;
      // At most one action is carried out: a seek goes before a neighbour, and a neighbour before
      // a word.
      if (request.seekTo)
        forms_.player.SeekTo(*request.seekTo);
      else if (request.play)
        forms_.player.PlayNeighbour(*request.play == RemoteNeighbour::Next
                                        ? PlayerForm::Follow::Next
                                        : PlayerForm::Follow::Previous);
      else if (const auto command = CommandOf(kPlayerCommandWords, request.word))
        forms_.player.RunCommand(*command);
      break;
    case RemoteWindow::Box:
      if (const auto command = CommandOf(kDialogCommandWords, request.word)) {
        // The next-episode box is asked first, as in Snapshot, so the answer goes to the box whose
        // prompt was published.
        if (forms_.nextEpisodeBox.Visible())
          forms_.nextEpisodeBox.Answer(*command == DialogCommand::Confirm);
        else
          forms_.deleteDialog.RunCommand(*command);
      }
      break;
    case RemoteWindow::Pairing:
      break;
  }
  // Remotes see the result now, not up to 50 ms later. Requests refused above return without this.
  Poll();
}

void KorvalenRemote::Pair() {
  const Config& config = forms_.list.GetState().config;
  // Pairing is opened first because the box shows the offer's url and code. ShowModal returns once
  // the box is closed, by the user or by onPairingEnded, and pairing is closed either way.
  const WebRemote::PairingOffer offer = web_->OpenPairing();
  PairingBox& box = *pairingBox_;
  box.keyBindings = &config.dialog.keys;
  box.url = offer.url;
  box.code = offer.code;
  box.lifetime = kPairingLifetime;
  box.fontName = config.dialog.fontName;
  box.fontColor = config.dialog.fontColor;
  box.backColor = config.dialog.backColor;
  box.borderColor = config.dialog.borderColor;
  box.monitor = config.monitor;
  box.margin = config.dialog.margin;
  box.ShowModal();
  web_->ClosePairing();
}

}  // namespace kv
