/*
 * Carries state from the user-interface thread to other threads, and commands back the other way.
 * Publish swaps in an immutable snapshot under the mutex, then wakes waiters and calls listeners;
 * readers take a shared pointer and go on without the lock. Run, SelectEntry, SeekTo and
 * PlayNeighbour check a request against the current snapshot and queue it, and a posted wakeup has
 * ExecuteQueued work through the queue. Accepted therefore means queued, and the window may have
 * changed by the time a request runs.
 */
#include "korvalen/remote/remote_control.h"

#include <algorithm>
#include <utility>

#include "keys/commands.h"
#include "keys/text_rules.h"
#include "platform/framework/wakeup.h"

namespace kv {

namespace {

template <class Command, std::size_t n>
bool IsWordOf(const CommandWord<Command> (&words)[n], std::string_view word) {
  for (const CommandWord<Command>& w : words)
    if (w.word == word) return true;
  return false;
}

}  // namespace

bool RemoteState::SameAs(const RemoteState& other) const {
  // Comparing pointers first spares the walk through the entries when the list is shared;
  // otherwise both are dereferenced, so neither may be null.
  const bool sameEntries = entries == other.entries || *entries == *other.entries;
  return window == other.window && folder == other.folder && entryCount == other.entryCount &&
         entriesStart == other.entriesStart && sameEntries && cursor == other.cursor &&
         topIndex == other.topIndex && rows == other.rows && busy == other.busy &&
         clip == other.clip && prompt == other.prompt;
}

// For 5000 entries, a window of 1000 and a page of 20 rows at 2000, a kept start of 0 ends at 1000
// and misses the page, so the result is 2010 - 500 = 1510. Scrolling to 2100 then keeps 1510, as
// 2120 is within 2510.
std::int32_t EntryWindowStart(std::int32_t kept, std::int32_t topIndex, std::int32_t rows,
                              std::int32_t cursor, std::int32_t count, std::int32_t window) {
  if (count <= window) return 0;
  // The part that must show: the page, or of a page larger than a window the cursor's entry.
  std::int64_t lo = std::clamp<std::int64_t>(topIndex, 0, count);
  std::int64_t hi = std::min<std::int64_t>(count, lo + std::max<std::int64_t>(rows, 1));
  if (hi - lo > window) {
    lo = std::clamp<std::int64_t>(cursor, 0, count - 1);
    hi = lo + 1;
  }
  // The last test drops a kept start whose window would run past the end, as after the listing
  // shrank.
  if (kept >= 0 && kept <= lo && hi <= std::int64_t{kept} + window && kept <= count - window)
    return kept;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>((lo + hi) / 2 - window / 2, 0, count - window));
}

RemoteAnswer CheckRemoteWord(RemoteWindow window, std::string_view word) {
  switch (window) {
    case RemoteWindow::List:
      // Tested ahead of the table, so these words get Refused whatever the table holds.
      if (word == "CANCEL" || word == "PAIR" || word == "UNPAIR") return RemoteAnswer::Refused;
      return IsWordOf(kListCommandWords, word) ? RemoteAnswer::Accepted : RemoteAnswer::NotShown;
    case RemoteWindow::Player:
      return IsWordOf(kPlayerCommandWords, word) ? RemoteAnswer::Accepted : RemoteAnswer::NotShown;
    case RemoteWindow::Box:
      return IsWordOf(kDialogCommandWords, word) ? RemoteAnswer::Accepted : RemoteAnswer::NotShown;
    case RemoteWindow::Pairing:
      // The pairing box is closed from the TV only: a phone is paired by its code.
      return RemoteAnswer::NotShown;
  }
  return RemoteAnswer::NotShown;
}

RemoteControl::RemoteControl(Executor execute)
    : execute_(std::move(execute)),
      state_(std::make_shared<const RemoteState>()),
      wakeup_(std::make_unique<Wakeup>([this] { ExecuteQueued(); })) {}

// Stop wakes the waiters but does not wait for them; their threads must have left WaitForChange
// before the mutex is destroyed.
RemoteControl::~RemoteControl() {
  Stop();
}

void RemoteControl::Publish(RemoteState state) {
  std::shared_ptr<const RemoteState> published;
  {
    std::lock_guard lock(mutex_);
    // Generation 0 is the initial empty state, so the first publish goes through even when it
    // equals that.
    if (state_->generation != 0 && state.SameAs(*state_)) return;
    state.generation = state_->generation + 1;
    published = std::make_shared<const RemoteState>(std::move(state));
    state_ = published;
  }
  // The lock is released by now: a listener may call State, which takes the same non-recursive
  // mutex.
  changed_.notify_all();
  // A listener may add or remove listeners; it is called from a copy.
  for (const auto& [id, listener] : std::map<int, Listener>(listeners_)) listener(*published);
}

std::shared_ptr<const RemoteState> RemoteControl::State() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::shared_ptr<const RemoteState> RemoteControl::WaitForChange(
    std::uint64_t seen, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Any different generation counts, not just a higher one; on a timeout the caller gets back the
  // generation it already had.
  changed_.wait_for(lock, timeout, [&] { return stopped_ || state_->generation != seen; });
  return state_;
}

void RemoteControl::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

RemoteAnswer RemoteControl::Run(std::string_view word) {
  std::string upper(word);
  for (char& c : upper) c = AsciiUpper(c);
  const RemoteWindow window = State()->window;
  const RemoteAnswer answer = CheckRemoteWord(window, upper);
  if (answer == RemoteAnswer::Accepted) Hand({window, upper, -1, std::nullopt, std::nullopt});
  return answer;
}

RemoteAnswer RemoteControl::SelectEntry(std::int32_t index) {
  const std::shared_ptr<const RemoteState> state = State();
  // The bound is the whole listing, not the window of entries carried: with entriesStart 1510,
  // entry 3 is still valid.
  if (state->window != RemoteWindow::List || state->busy || index < 0 || index >= state->entryCount)
    return RemoteAnswer::NotShown;
  Hand({RemoteWindow::List, {}, index, std::nullopt, std::nullopt});
  return RemoteAnswer::Accepted;
}

RemoteAnswer RemoteControl::SeekTo(std::chrono::microseconds position) {
  const std::shared_ptr<const RemoteState> state = State();
  if (state->window != RemoteWindow::Player || !state->clip.duration) return RemoteAnswer::NotShown;
  Hand({RemoteWindow::Player, {}, -1, position, std::nullopt});
  return RemoteAnswer::Accepted;
}

RemoteAnswer RemoteControl::PlayNeighbour(RemoteNeighbour which) {
  const std::shared_ptr<const RemoteState> state = State();
  const std::optional<RemoteNeighbours>& neighbours = state->clip.neighbours;
  const bool exists =
      neighbours && (which == RemoteNeighbour::Next ? neighbours->next : neighbours->previous);
  if (state->window != RemoteWindow::Player || !exists) return RemoteAnswer::NotShown;
  Hand({RemoteWindow::Player, {}, -1, std::nullopt, which});
  return RemoteAnswer::Accepted;
}

void RemoteControl::Hand(RemoteRequest request) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(request));
  }
  // Posted after the push, so the wakeup finds the request in the queue.
  wakeup_->Post();
}

void RemoteControl::ExecuteQueued() {
  // One at a time, taken before it runs: a request may open a modal loop (playing a clip),
  // from which the next ones are carried out.
  for (;;) {
    RemoteRequest request;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return;
      request = std::move(queue_.front());
      queue_.erase(queue_.begin());
    }
    // Runs without the lock, since the request may publish a state or queue another request, and
    // both take the mutex.
    execute_(request);
  }
}

int RemoteControl::AddListener(Listener listener) {
  // Numbers count upwards and are not reused, so removing an old one cannot drop a later listener.
  listeners_[nextListener_] = std::move(listener);
  return nextListener_++;
}

void RemoteControl::RemoveListener(int id) {
  listeners_.erase(id);
}

}  // namespace kv
