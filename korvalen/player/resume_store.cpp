/*
 * Keeps a table of clip entries, each with a stop position, a played mark and a change stamp.
 * KeepStop, KeepEnd and Forget go through Put, which stamps the entry and sets changed_; Save then
 * writes the local file and asks for a push to the shared one. Entries read from the shared file
 * come in through Merge, which saves them locally without pushing. Lookups go through Find, which
 * hides tombstones.
 */
#include "korvalen/player/resume_store.h"

#include <algorithm>

#include "korvalen/player/shared_positions.h"
#include "platform/os/files.h"

namespace kv {
namespace {

std::int64_t WallClockNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::chrono::milliseconds ResumePoint(std::chrono::milliseconds position) {
  return std::max(position - kResumeRewind, std::chrono::milliseconds::zero());
}

bool StoppedNearEnd(std::chrono::milliseconds position, std::chrono::milliseconds duration) {
  // With an unknown length of zero the margin would be zero too, and any stop would count as the
  // end.
  if (duration <= std::chrono::milliseconds::zero()) return false;
  // The two limits meet at ten minutes: a 5-minute clip has a margin of 15 seconds, a 2-hour one
  // 30 seconds.
  const std::chrono::milliseconds margin =
      std::min<std::chrono::milliseconds>(duration / 20, std::chrono::seconds(30));
  return position >= duration - margin;
}

ResumeStore::ResumeStore() : clock_(WallClockNs) {}
ResumeStore::~ResumeStore() = default;
ResumeStore::ResumeStore(ResumeStore&&) noexcept = default;
ResumeStore& ResumeStore::operator=(ResumeStore&&) noexcept = default;

ResumeStore ResumeStore::Load(std::string path) {
  ResumeStore store;
  try {
    store.Read(ReadWholeFile(path, kMaxStateBytes));
  } catch (const FileError&) {
    // Missing, unreadable or not ours: the store starts empty and Save writes it anew.
  }
  store.path_ = std::move(path);
  return store;
}

void ResumeStore::Save() {
  // Read before WriteLocal, which clears changed_ on success; testing it afterwards would skip the
  // push after each good write.
  const bool changed = changed_;
  WriteLocal();
  if (changed && shared_) shared_->Push();
}

void ResumeStore::WriteLocal() {
  if (!changed_ || path_.empty()) return;
  if (WriteFileAtomically(path_, Text())) changed_ = false;
}

void ResumeStore::ShareWith(std::string sharedPath, std::chrono::milliseconds timeout) {
  // The constructor starts a sync at once with a copy of the table, so the local state has to be
  // loaded before this call.
  shared_ = std::make_unique<SharedPositions>(*this, std::move(sharedPath), timeout);
}

void ResumeStore::Refresh() {
  if (shared_) shared_->Refresh();
}

std::function<ClipLookup()> ResumeStore::LookUpWork(std::string path) const {
  // Captures copies and not the store, so the work can run while this thread changes the table.
  // Without a shared file `read` is empty and the lookup brings the identity alone.
  return [path = std::move(path),
          read = shared_ ? shared_->ReadWork() : std::function<std::shared_ptr<SharedRead>()>()] {
    // The shared file is read after the clip's stat: on a share that stalls, the stat has
    // waited already and the read gives up soon.
    ClipLookup lookup{IdentifyFile(path), nullptr};
    if (read) lookup.shared = read();
    return lookup;
  };
}

void ResumeStore::Absorb(SharedRead& read) {
  if (shared_) shared_->Absorb(read);
}

void ResumeStore::Read(std::string_view text) {
  table_ = ParseState(text).table;
  // Tombstones count here too, so the next Put is stamped later than every entry loaded.
  lastChangeNs_ = 0;
  for (const auto& [key, entry] : table_.entries)
    lastChangeNs_ = std::max(lastChangeNs_, entry.changedNs);
  Recount();
  changed_ = false;
}

std::string ResumeStore::Text() const {
  return StateText(table_);
}

bool ResumeStore::Merge(const StateTable& other) {
  if (!MergeState(table_, other)) return false;
  PruneState(table_, clock_(), kCapacity);
  Recount();
  // Set so that WriteLocal does not return early; a successful write clears it again, and a later
  // Save then has nothing to push.
  changed_ = true;
  // What came from the share is kept locally at once, never written back to it from here.
  WriteLocal();
  if (onMerged) onMerged();
  return true;
}

const StateEntry* ResumeStore::Find(const std::string& path) const {
  const auto it = table_.entries.find(ClipKey(path, root_));
  // The pointer leads into table_, so copy what is needed from it before a Put, which may replace
  // or prune the entry.
  return it == table_.entries.end() || it->second.gone ? nullptr : &it->second;
}

std::chrono::milliseconds ResumeStore::StartFor(const std::string& path,
                                                const FileIdentity& identity) const {
  const StateEntry* entry = Find(path);
  if (entry == nullptr || entry->identity != identity) return {};
  return ResumePoint(entry->position);
}

void ResumeStore::KeepStop(const std::string& path, const FileIdentity& identity,
                           std::chrono::milliseconds position, std::chrono::milliseconds duration) {
  const StateEntry* entry = Find(path);
  const bool same = entry != nullptr && entry->identity == identity;
  const bool playedBefore = same && entry->played;
  const bool nearEnd = StoppedNearEnd(position, duration);
  const std::chrono::milliseconds kept = nearEnd ? std::chrono::milliseconds::zero() : position;
  // A first stop at 3 seconds would resume at zero, so an older entry is dropped as well. A clip
  // already marked played skips this branch, because forgetting it would lose the mark.
  if (!playedBefore && !nearEnd && ResumePoint(kept) == std::chrono::milliseconds::zero()) {
    // Nothing to remember: it would start from the start anyway.
    if (entry != nullptr) Forget(path);
    return;
  }
  if (same && entry->position == kept && entry->played == (playedBefore || nearEnd))
    return;  // the same as kept (a paused clip): no write
  StateEntry next;
  next.identity = identity;
  next.position = kept;
  next.played = playedBefore || nearEnd;
  // A newer box's fields about the same file stay with it.
  if (same) next.extra = entry->extra;
  Put(path, std::move(next));
}

void ResumeStore::KeepEnd(const std::string& path, const FileIdentity& identity) {
  StateEntry next;
  next.identity = identity;
  next.played = true;
  if (const StateEntry* entry = Find(path); entry != nullptr && entry->identity == identity)
    next.extra = entry->extra;
  Put(path, std::move(next));
}

void ResumeStore::Forget(const std::string& path) {
  // An existing tombstone also ends here and keeps its stamp, so forgetting twice causes no
  // further write.
  if (Find(path) == nullptr) return;
  StateEntry tombstone;
  tombstone.gone = true;
  Put(path, std::move(tombstone));
}

bool ResumeStore::KeptPosition(const std::string& path) const {
  const StateEntry* entry = Find(path);
  // Uses the rewound position, as StartFor does: a clip kept at 4 seconds starts from zero and
  // gives false, one kept at 5 seconds gives true.
  return entry != nullptr && ResumePoint(entry->position) > std::chrono::milliseconds::zero();
}

bool ResumeStore::PlayedToEnd(const std::string& path) const {
  // Spares building a key and searching the table for each clip while nothing is marked played.
  if (playedCount_ == 0) return false;
  const StateEntry* entry = Find(path);
  return entry != nullptr && entry->played;
}

void ResumeStore::Put(const std::string& path, StateEntry entry) {
  const std::string key = ClipKey(path, root_);
  // Later than anything this store has seen, so a change made after another box's (on a clock
  // ahead of ours) still wins over it.
  std::int64_t changed = std::max(clock_(), lastChangeNs_ + 1);
  // Merge does not raise lastChangeNs_, so the entry being replaced, tombstone or not, is compared
  // as well. With the clock at 100, lastChangeNs_ at 149 and the old entry at 200, the stamp goes
  // from 150 to 201.
  if (const auto it = table_.entries.find(key); it != table_.entries.end())
    changed = std::max(changed, it->second.changedNs + 1);
  entry.changedNs = lastChangeNs_ = changed;
  table_.entries.insert_or_assign(key, std::move(entry));
  // Takes the new stamp as the present time, since the clock may lie behind it.
  PruneState(table_, changed, kCapacity);
  Recount();
  changed_ = true;
}

// Counts afresh because a merge or a prune can change many entries at once; whatever alters table_
// must call this, or PlayedToEnd could return early on a stale zero.
void ResumeStore::Recount() {
  liveCount_ = 0;
  playedCount_ = 0;
  for (const auto& [key, entry] : table_.entries) {
    if (entry.gone) continue;
    ++liveCount_;
    if (entry.played) ++playedCount_;
  }
}

}  // namespace kv
