// RemoteControl: what a remote (the web page, the desktop's media keys) sees of the program
// and how it commands it. The user-interface thread publishes the shown window's state; any
// thread reads it, waits for the next one, and hands the shown window a command word, which
// the user-interface thread carries out as if its key had been pressed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class Wakeup;

// The window on top, the one that takes the keys.
enum class RemoteWindow : std::uint8_t {
  List,     // the folder list
  Player,   // the player (also while it opens its clip)
  Box,      // a box answered with SELECT or CANCEL: the confirmation box (a deletion's
            // question, an error) over the list, the next-episode box over the player
  Pairing,  // the pairing box, over the list
};

enum class RemoteEntryKind : std::uint8_t {
  Parent,      // "..", drawn in the folder colour
  Folder,      // drawn in the folder colour
  File,        // drawn in the file colour
  PlayedFile,  // a clip played to its end, drawn in the played colour
};

// One entry of the folder list as the list draws it: its whole display text (the list
// shortens it with "..." to its room; a remote has its own room) and its kind.
struct RemoteEntry {
  std::string text;
  RemoteEntryKind kind = RemoteEntryKind::File;

  friend bool operator==(const RemoteEntry&, const RemoteEntry&) = default;
};

// A video file of the clip's folder beside it: the one before or the one after.
enum class RemoteNeighbour : std::uint8_t { Previous, Next };

// With Play_Next on: whether the clip's folder has a video file before and after it.
struct RemoteNeighbours {
  bool previous = false;
  bool next = false;

  friend bool operator==(const RemoteNeighbours&, const RemoteNeighbours&) = default;
};

// The clip the player shows.
struct RemoteClip {
  std::string title;  // the file's name without its folder
  std::string url;    // file:// URL of its full path, percent-encoded
  std::optional<std::chrono::microseconds> position;  // none until the clip is open
  std::optional<std::chrono::microseconds> duration;
  bool paused = false;  // paused by PLAY
  double volumeDb = 0;  // 0 is full volume, -100 the quietest
  // Its neighbours, which a remote may play; none while Play_Next is off.
  std::optional<RemoteNeighbours> neighbours;

  friend bool operator==(const RemoteClip&, const RemoteClip&) = default;
};

using RemoteEntries = std::vector<RemoteEntry>;

// The most entries a state carries: a folder of 300 000 entries is not copied for remotes,
// nor sent to a phone at each key.
constexpr std::int32_t kRemoteEntryWindow = 1000;

// The shown window's state, one consistent picture of it.
struct RemoteState {
  // Rises by one at every published change; 0 before the first.
  std::uint64_t generation = 0;
  RemoteWindow window = RemoteWindow::List;
  // The list (also while a box shows over it): the current folder as a path below the root
  // folder without slashes around it ("" at the root); how many entries it lists; a window
  // of them (never null; shared between states while it is the same) that holds the page the
  // list shows, at most kRemoteEntryWindow entries from entry entriesStart on; the cursor's
  // entry and the first row's (indices in the whole listing), how many rows a page holds,
  // and whether a listing or deletion is under way.
  std::string folder;
  std::int32_t entryCount = 0;
  std::int32_t entriesStart = 0;
  std::shared_ptr<const RemoteEntries> entries = std::make_shared<const RemoteEntries>();
  std::int32_t cursor = 0;
  std::int32_t topIndex = 0;
  std::int32_t rows = 0;
  bool busy = false;
  // window == Player: the clip.
  RemoteClip clip;
  // window == Box or Pairing: the box's text (for pairing, the code and where to open).
  std::string prompt;

  // Equal states ignore the generation; entries compare by identity, then by value.
  bool SameAs(const RemoteState& other) const;
};

// How a command handed over was taken.
enum class RemoteAnswer : std::uint8_t {
  Accepted,  // queued for the user-interface thread
  NotShown,  // not a command of the window shown now (or no such entry); nothing happens
  Refused,   // never taken from a remote: CANCEL in the list (ending the program or the
             // session), PAIR and UNPAIR (only the TV's own keys pair or forget phones)
};

// A command the user-interface thread carries out: a command word of `window` (upper case)
// or, when index >= 0, putting the cursor on the list's entry `index` and selecting it.
// With `seekTo` set (and no word), window is Player: seeking the clip to that position;
// with `play` set, ending the clip's show to play that neighbour.
struct RemoteRequest {
  RemoteWindow window = RemoteWindow::List;
  std::string word;
  std::int32_t index = -1;
  std::optional<std::chrono::microseconds> seekTo;
  std::optional<RemoteNeighbour> play;
};

// The meeting point of the user-interface thread and the remotes' threads. Thread-safe
// except where a method says "user-interface thread".
class RemoteControl {
 public:
  using Executor = std::function<void(const RemoteRequest&)>;
  using Listener = std::function<void(const RemoteState&)>;

  // Made on the user-interface thread while the application runs; `execute` is called there,
  // once per accepted request, in order, from whatever message loop turns (a modal one
  // included). It must check that request.window is still the shown one.
  explicit RemoteControl(Executor execute);
  ~RemoteControl();
  RemoteControl(const RemoteControl&) = delete;
  RemoteControl& operator=(const RemoteControl&) = delete;

  // User-interface thread: makes `state` the current one when it differs from it (its
  // generation is set here), wakes every waiter and calls every listener.
  void Publish(RemoteState state);

  // The current state; never null.
  std::shared_ptr<const RemoteState> State() const;
  // Waits until the current state's generation differs from `seen` or `timeout` passed, or
  // Stop was called; returns the current state either way.
  std::shared_ptr<const RemoteState> WaitForChange(std::uint64_t seen,
                                                   std::chrono::milliseconds timeout) const;
  // Releases every waiter at once and for good (before the remotes' threads are joined).
  void Stop();

  // A command word of the window shown now, in any ASCII letter case. Checked against the
  // current state; the user-interface thread checks again when it carries it out.
  RemoteAnswer Run(std::string_view word);
  // Puts the list's cursor on entry `index` of the current listing and selects it (enters
  // the folder or plays the clip); only while the list is shown.
  RemoteAnswer SelectEntry(std::int32_t index);
  // Seeks the clip the player shows to `position` (PlayerForm::SeekTo); only while the
  // player shows a clip of known length.
  RemoteAnswer SeekTo(std::chrono::microseconds position);
  // Plays the clip's neighbour instead of the clip (PlayerForm::PlayNeighbour); only while
  // the player shows a clip that has it.
  RemoteAnswer PlayNeighbour(RemoteNeighbour which);

  // User-interface thread: `listener` is called there after every published change, until
  // RemoveListener with the number AddListener returned.
  int AddListener(Listener listener);
  void RemoveListener(int id);

 private:
  void Hand(RemoteRequest request);
  void ExecuteQueued();

  Executor execute_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::shared_ptr<const RemoteState> state_;
  bool stopped_ = false;
  std::vector<RemoteRequest> queue_;
  std::unique_ptr<Wakeup> wakeup_;
  std::map<int, Listener> listeners_;
  int nextListener_ = 1;
};

// The first entry of the window of entries a state carries, for a listing of `count` entries
// whose page starts at topIndex with `rows` rows and the cursor on entry `cursor`: `kept`
// (the window carried so far) while it still holds the page (or, for a page larger than a
// window, the cursor's entry), else a window centred on that; 0 while the
// listing fits one window. Pure.
std::int32_t EntryWindowStart(std::int32_t kept, std::int32_t topIndex, std::int32_t rows,
                              std::int32_t cursor, std::int32_t count,
                              std::int32_t window = kRemoteEntryWindow);

// Whether `word` (upper case) is a command a remote may give `window`, and the answer
// RemoteControl::Run gives for it. Pure; the server checks with it before handing over.
RemoteAnswer CheckRemoteWord(RemoteWindow window, std::string_view word);

}  // namespace kv
