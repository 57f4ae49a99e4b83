#include "platform/os/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/common/scope_exit.h"
#include "platform/os/share_calls.h"

namespace kv {
namespace {

// What an entry is, as far as listing cares.
enum class EntryKind : uint8_t { Skipped, Folder, File, Unknown };

EntryKind KindOfRecord(unsigned char type) {
  switch (type) {
    case DT_DIR:
      return EntryKind::Folder;
    case DT_REG:
      return EntryKind::File;
    case DT_LNK:
    case DT_UNKNOWN:
      // The entry does not say what it is (or points elsewhere): the file it names must.
      return EntryKind::Unknown;
    default:
      return EntryKind::Skipped;  // FIFO, socket, device: opening one could hang or harm
  }
}

// Asks the file an entry names what it is (following links).
EntryKind KindOfFile(int folder, const char* name) {
  struct stat st;
  if (fstatat(folder, name, &st, 0) != 0) return EntryKind::Skipped;  // broken link or gone
  if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
  if (S_ISREG(st.st_mode)) return EntryKind::File;
  return EntryKind::Skipped;
}

// Stats in flight at once, at most. A share answering each in milliseconds (NFS, SMB, sshfs)
// lists many times faster; a local disk gains little more from a larger pool.
constexpr size_t kStatsInFlight = 32;

// Asks entries what they are, up to kStatsInFlight at a time: the calling thread and helper
// threads started at the first batch large enough to want them, kept for the listing's later
// batches and joined when the pool goes. The calling thread always takes part, so a pool whose
// threads cannot be started still answers, one stat after another.
class StatPool {
 public:
  explicit StatPool(int folder) : folder_(folder) {}
  StatPool(const StatPool&) = delete;
  StatPool& operator=(const StatPool&) = delete;
  ~StatPool() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    batchReady_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
  }

  // Sets kinds[i] to what names[i] is, for every i < count; returns when all are known.
  void Ask(const char* const* names, EntryKind* kinds, size_t count) {
    names_ = names;
    kinds_ = kinds;
    count_ = count;
    next_.store(0, std::memory_order_relaxed);
    Grow(count);
    {
      const std::lock_guard lock(mutex_);
      ++batch_;
      working_ = helpers_.size();
    }
    batchReady_.notify_all();
    Take();
    std::unique_lock lock(mutex_);
    batchDone_.wait(lock, [this] { return working_ == 0; });
  }

 private:
  // Up to one helper an entry of the batch beyond the caller's own, within the bound.
  void Grow(size_t count) {
    const size_t wanted = std::min(count, kStatsInFlight) - 1;
    while (helpers_.size() < wanted) {
      try {
        helpers_.emplace_back([this, seen = batch_]() mutable { Help(seen); });
      } catch (const std::system_error&) {
        return;  // no more threads: the ones there are (and the caller) do the rest
      }
    }
  }

  // Takes entries of the current batch until none is left.
  void Take() {
    for (size_t i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < count_;) {
      kinds_[i] = KindOfFile(folder_, names_[i]);
    }
  }

  void Help(uint64_t seen) {
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        batchReady_.wait(lock, [&] { return stopping_ || batch_ != seen; });
        if (stopping_) return;
        seen = batch_;
      }
      Take();
      bool last;
      {
        const std::lock_guard lock(mutex_);
        last = --working_ == 0;
      }
      if (last) batchDone_.notify_one();
    }
  }

  const int folder_;
  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable batchReady_;
  std::condition_variable batchDone_;
  uint64_t batch_ = 0;  // counts batches; a helper that sees it change takes part
  size_t working_ = 0;  // helpers still taking part in the current batch
  bool stopping_ = false;
  // The current batch, written by the caller before the helpers see the new batch_.
  const char* const* names_ = nullptr;
  EntryKind* kinds_ = nullptr;
  size_t count_ = 0;
  std::atomic<size_t> next_{0};
};

}  // namespace

void ListFolder(const std::string& folder,
                FunctionRef<bool(std::string_view name, bool isDir)> wanted,
                FunctionRef<void(const FolderEntry&)> add) {
  if (!share::ListThroughHelper(folder, wanted, add)) share::ListFolderHere(folder, wanted, add);
}

void share::ListFolderHere(const std::string& folder, WantedEntry wanted, AddEntry add) {
  const int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  // Closed on every path, the callbacks' exceptions included (after the pool's threads end:
  // the pool is declared below, so it goes first).
  const ScopeExit closeFolder([dfd] { close(dfd); });
  // The entries are read with getdents64 itself: readdir costs a locked call per entry, some
  // 3 ms on a folder of 300 000, 5% of the file system's own walk. The buffer is readdir's
  // size; a larger one saves nothing measurable.
  alignas(dirent64) char buffer[32768];
  // The entries of one buffer that do not say what they are, and the answers: made at the
  // first such entry, so a folder whose entries all say what they are costs nothing more.
  std::vector<const char*> askedNames;
  std::vector<EntryKind> answers;
  std::optional<StatPool> pool;
  for (;;) {
    const ssize_t got = getdents64(dfd, buffer, sizeof buffer);
    if (got <= 0) break;
    size_t answered = 0;  // answers used so far in this buffer
    askedNames.clear();
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
      at += e->d_reclen;
      if (e->d_name[0] == '.') continue;
      EntryKind kind = KindOfRecord(e->d_type);
      if (kind == EntryKind::Unknown) {
        if (askedNames.empty()) {
          // The first of the buffer: ask it and every later one that does not say, all at
          // once, in the buffer's order; the entries are then handed over in that order too.
          for (ssize_t rest = at - e->d_reclen; rest < got;) {
            const auto* r = reinterpret_cast<const dirent64*>(buffer + rest);
            rest += r->d_reclen;
            if (r->d_name[0] != '.' && KindOfRecord(r->d_type) == EntryKind::Unknown)
              askedNames.push_back(r->d_name);
          }
          answers.resize(askedNames.size());
          if (!pool) pool.emplace(dfd);
          pool->Ask(askedNames.data(), answers.data(), askedNames.size());
        }
        kind = answers[answered++];
      }
      if (kind == EntryKind::Skipped) continue;
      const bool isDir = kind == EntryKind::Folder;
      const std::string_view name(e->d_name);
      if (!wanted(name, isDir)) continue;
      add(FolderEntry{name, isDir});
    }
  }
}

}  // namespace kv
