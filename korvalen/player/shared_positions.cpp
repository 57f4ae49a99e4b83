#include "korvalen/player/shared_positions.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "korvalen/player/resume_store.h"
#include "platform/os/share_helper.h"
#include "platform/os/share_session.h"

namespace kv {
namespace {

// A regular file's stamp; none when missing or no regular file.
std::optional<FileStamp> StampOf(const std::string& path) {
  const std::optional<FileStatus> status = StatFile(path);
  if (!status || !status->IsRegular()) return std::nullopt;
  return FileStamp{status->size, status->modifiedNs, status->inode};
}

struct FileText {
  bool read = false;  // false: the share failed the read
  std::string text;
  ParsedState parsed;
};

// The file's text and what it is; a missing file is an empty one, one too large not ours. A
// file there that cannot be looked at now is a failed read, never an empty file to write over.
FileText ReadShared(ShareSession& session, const std::string& path) {
  FileText file;
  ShareFileRead found = session.ReadFile(path, kMaxStateBytes);
  using Outcome = ShareFileRead::Outcome;
  file.read = found.outcome != Outcome::Failed;
  if (found.outcome == Outcome::TooLarge) file.parsed.origin = StateOrigin::Foreign;
  if (found.outcome != Outcome::Read) return file;
  file.text = std::move(found.bytes);
  file.parsed = ParseState(file.text);
  return file;
}

SharedRead ReadOnly(const SyncRequest& request) {
  SharedRead out;
  out.stamp = StampOf(request.path);
  if (out.stamp && out.stamp == request.lastStamp) {
    out.reached = true;
    return out;
  }
  ShareSession session;
  FileText file = ReadShared(session, request.path);
  out.reached = file.read;
  if (!file.read) return out;
  if (file.parsed.origin == StateOrigin::Foreign) {
    out.notOurs = true;
    return out;
  }
  out.table = std::move(file.parsed.table);
  return out;
}

constexpr std::chrono::milliseconds kUnlockedSettle{200};

SharedRead MergeAndWrite(const SyncRequest& request) {
  SharedRead out;
  // One helper makes every call of the exchange, holding the lock throughout. Where the
  // share offers no lock (or another box holds it past the timeout) the merge and the read
  // back below still keep every box's entries.
  ShareSession session;
  const FileLock::State lock = session.Lock(request.path + ".lock", request.lockTimeout);
  for (int attempt = 0; attempt < 4; ++attempt) {
    const FileText file = ReadShared(session, request.path);
    if (!file.read) return out;
    if (file.parsed.origin == StateOrigin::Foreign && session.KeepAside(request.path).empty())
      return out;
    StateTable merged = file.parsed.table;
    MergeState(merged, *request.ours);
    PruneState(merged, request.nowNs, request.capacity);
    const std::string text = StateText(merged);
    const bool write = file.parsed.origin != StateOrigin::Ours || text != file.text;
    if (write && !session.WriteFile(request.path, text)) return out;
    out.wroteUnlocked = write && lock != FileLock::State::Held;
    // Unlocked, a box whose read came before our rename may still rename its copy over
    // ours: it does so within moments, and the read back after them sees it.
    if (out.wroteUnlocked) std::this_thread::sleep_for(kUnlockedSettle);
    FileText back = ReadShared(session, request.path);
    if (!back.read) return out;
    if (back.parsed.origin == StateOrigin::Ours && Covers(back.parsed.table, merged)) {
      out.reached = true;
      out.table = std::move(back.parsed.table);
      out.stamp = StampOf(request.path);
      return out;
    }
    // Another box renamed its copy over ours in between: merge with that one.
  }
  return out;
}

// Runs work on a thread of its own and waits for it `limit` at most; a work that takes
// longer finishes alone and its result is thrown away.
std::shared_ptr<SharedRead> WithinOrNone(std::chrono::milliseconds limit,
                                         std::function<SharedRead()> work) {
  struct Slot {
    std::mutex mutex;
    std::condition_variable arrived;
    std::shared_ptr<SharedRead> result;
  };
  const auto slot = std::make_shared<Slot>();
  std::thread([slot, work = std::move(work)] {
    auto result = std::make_shared<SharedRead>(work());
    const std::lock_guard lock(slot->mutex);
    slot->result = std::move(result);
    slot->arrived.notify_all();
  }).detach();
  std::unique_lock lock(slot->mutex);
  slot->arrived.wait_for(lock, limit, [&] { return slot->result != nullptr; });
  return slot->result;
}

}  // namespace

SharedRead SyncSharedFile(const SyncRequest& request) {
  try {
    return request.ours ? MergeAndWrite(request) : ReadOnly(request);
  } catch (...) {
    return {};  // out of memory, say: the share counts as away, the local state keeps all
  }
}

SharedPositions::SharedPositions(ResumeStore& store, std::string path,
                                 std::chrono::milliseconds timeout)
    : store_(store), path_(std::move(path)), timeout_(timeout), retry_([this] { Push(); }) {
  Start();
}

SharedPositions::~SharedPositions() {
  retry_.Stop();
  const auto until = std::chrono::steady_clock::now() + kEndWait;
  while (call_ && pushing_ && !call_->Finished() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void SharedPositions::Push() {
  pushWanted_ = true;
  Start();
}

void SharedPositions::Refresh() {
  refreshWanted_ = true;
  Start();
}

void SharedPositions::Start() {
  // One call at a time: what is wanted meanwhile starts when it is back.
  if (call_ || (!pushWanted_ && !refreshWanted_)) return;
  SyncRequest request{path_,    std::nullopt,   stamp_,
                      timeout_, store_.NowNs(), ResumeStore::kCapacity};
  pushing_ = pushWanted_;
  if (pushing_) {
    retry_.Stop();
    request.ours = store_.Table();
  }
  pushWanted_ = false;
  refreshWanted_ = false;
  call_ = std::make_unique<BackgroundCall<SharedRead>>(
      [request = std::move(request)] { return SyncSharedFile(request); },
      [this](SharedRead& read) { Arrived(read); });
}

void SharedPositions::Arrived(SharedRead& read) {
  const bool pushed = pushing_;
  pushing_ = false;
  Absorb(read);
  if (pushed && !read.reached) {
    // The next save or listing tries again, and the timer if none comes.
    pushWanted_ = true;
    retry_.Start(kRetry);
  } else if (pushed && read.wroteUnlocked) {
    // A box slower than the read back may still have hidden our entries: one more merge a
    // little later brings them back (and writes nothing when all is there).
    retry_.Start(kUnlockedRecheck);
  }
  call_.reset();  // its result stays until this returns
  if (!retry_.Running()) Start();
}

std::function<std::shared_ptr<SharedRead>()> SharedPositions::ReadWork() const {
  return [path = path_, stamp = stamp_] {
    return WithinOrNone(kLookupWait, [path, stamp] {
      return SyncSharedFile({path, std::nullopt, stamp, {}, 0, 0});
    });
  };
}

void SharedPositions::Absorb(SharedRead& read) {
  if (read.notOurs) pushWanted_ = true;  // a write keeps it beside and starts anew
  if (!read.reached) return;
  if (read.stamp) stamp_ = read.stamp;
  if (read.table) store_.Merge(*read.table);
}

}  // namespace kv
