// share_fs: a FUSE file system that passes a source folder through and stands in tests for a
// network share that answers slowly, stops answering, keeps no entry kinds or fails reads.
//
//   share_fs --source DIR --control SOCKET [--latency MS[:JITTER_MS]] [--stall]
//            [--unknown-types] [--eio-after BYTES] [--ignore-interrupts] MOUNTPOINT
//
// It mounts MOUNTPOINT, then listens on the UNIX socket SOCKET (made outside the mount, so it
// answers while the file system is stalled). The socket exists only once the mount is made.
// One command a line, each answered by one line, "ok ..." once it has taken effect or
// "error <why>":
//   latency MS [JITTER_MS]    every call waits MS ms, plus up to JITTER_MS more drawn at random
//   stall                     every call from now on blocks until release (but closing a
//                             file opened for reading, which real shares answer locally)
//   release                   ends the stall and wakes every blocked call
//   unknown-types on|off      folder listings report every entry's kind as unknown (DT_UNKNOWN)
//   eio-after BYTES|off       reads of a file's bytes at or past BYTES fail with EIO
//   interrupts ignore|honour  whether a stalled call gives way when its caller is interrupted
//                             (honoured by default, as NFS and SMB do); ignored, as sshfs,
//                             rclone's mount and gvfs do, a stalled call holds its caller in
//                             the kernel, beyond the reach of even SIGKILL, until release.
//                             Reads give way either way: on those shares a file's bytes come
//                             through the page cache, whose waits a fatal signal ends, where
//                             this share reads them directly
//   status                    "ok blocked=N calls=N in_flight=N peak=N": calls blocked by the
//                             stall now, calls so far, calls being answered now, and the most
//                             answered at once since the start or the last reset-peak
//   reset-peak                starts counting the peak again from the calls in flight now
//
// Every call meets the switches: the kernel keeps no names, attributes, folder listings or file
// contents between calls (timeouts 0, direct I/O), so a stat or a read made twice asks twice.
// Calls are answered many at once (a thread each), with one exception the library imposes:
// libfuse 3.14 leaves parallel lookups out of its answer to the kernel's INIT, so the kernel
// looks up names in one folder that it has never seen one at a time. A name it has seen once
// is asked about again (revalidated) at every call, and those calls do run at once.
// Runs until unmounted (fusermount3 -u) or ended by SIGTERM/SIGINT; a stall must be released
// first for a clean end (killing the process aborts the connection instead).
#define FUSE_USE_VERSION 312

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// The switches every call meets, set at start and changed through the control socket.
class Switches {
 public:
  // Counts a call in flight from Enter until it is destroyed, when the call has answered.
  class Call {
   public:
    Call(Switches& switches, bool interrupted) : switches_(switches), interrupted_(interrupted) {}
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    ~Call() { switches_.inFlight_.fetch_sub(1, std::memory_order_relaxed); }
    // The caller was interrupted while the call was stalled: it answers EINTR at once.
    bool Interrupted() const { return interrupted_; }

   private:
    Switches& switches_;
    bool interrupted_;
  };

  // What every call does first: waits the latency, then blocks while the share is stalled.
  // `read`: a read of a file's bytes, which gives way to an interrupt even when they are
  // ignored.
  [[nodiscard]] Call Enter(bool read = false) {
    calls_.fetch_add(1, std::memory_order_relaxed);
    const int now = inFlight_.fetch_add(1, std::memory_order_relaxed) + 1;
    for (int peak = peak_.load(std::memory_order_relaxed);
         now > peak && !peak_.compare_exchange_weak(peak, now, std::memory_order_relaxed);) {
    }
    const int latency = latencyMs_.load(std::memory_order_relaxed);
    const int jitter = jitterMs_.load(std::memory_order_relaxed);
    if (latency > 0 || jitter > 0) {
      thread_local std::minstd_rand random(
          static_cast<unsigned>(std::hash<std::thread::id>{}(std::this_thread::get_id())));
      const int64_t ms =
          latency + (jitter > 0 ? std::uniform_int_distribution<int>(0, jitter)(random) : 0);
      timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
      while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
      }
    }
    // A stalled call gives way when its caller is interrupted (the kernel passes a fatal
    // signal on as an interrupt), as the killable waits of NFS and SMB do: a program can
    // still end while a share does not answer it (unless interrupts are ignored, as some
    // shares do). Looked at every 20 ms.
    bool interrupted = false;
    const bool givesWay = read || !ignoreInterrupts_.load(std::memory_order_relaxed);
    pthread_mutex_lock(&lock_);
    // The loop's worker threads are cancelled when the file system ends: one cancelled while
    // blocked here must not leave the lock held for the others.
    pthread_cleanup_push(Unlock, &lock_);
    while (stalled_ && !interrupted) {
      ++blocked_;
      timespec until{};
      clock_gettime(CLOCK_REALTIME, &until);
      until.tv_nsec += 20000000L;
      if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
      }
      pthread_cond_timedwait(&released_, &lock_, &until);
      --blocked_;
      interrupted = stalled_ && givesWay && fuse_interrupted() != 0;
    }
    pthread_cleanup_pop(1);
    return Call(*this, interrupted);
  }

  void SetStalled(bool stalled) {
    pthread_mutex_lock(&lock_);
    stalled_ = stalled;
    if (!stalled) pthread_cond_broadcast(&released_);
    pthread_mutex_unlock(&lock_);
  }
  int Blocked() {
    pthread_mutex_lock(&lock_);
    const int n = blocked_;
    pthread_mutex_unlock(&lock_);
    return n;
  }
  uint64_t Calls() const { return calls_.load(); }
  int InFlight() const { return inFlight_.load(); }
  // The most calls in flight at once since the start or the last reset.
  int Peak() const { return peak_.load(); }
  void ResetPeak() { peak_ = inFlight_.load(); }

  void SetLatency(int ms, int jitterMs) {
    latencyMs_ = ms;
    jitterMs_ = jitterMs;
  }
  void SetUnknownTypes(bool on) { unknownTypes_ = on; }
  void SetIgnoreInterrupts(bool on) { ignoreInterrupts_ = on; }
  bool UnknownTypes() const { return unknownTypes_.load(); }
  // Negative: reads never fail.
  void SetEioAfter(int64_t offset) { eioAfter_ = offset; }
  int64_t EioAfter() const { return eioAfter_.load(); }

 private:
  static void Unlock(void* lock) { pthread_mutex_unlock(static_cast<pthread_mutex_t*>(lock)); }

  pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t released_ = PTHREAD_COND_INITIALIZER;
  bool stalled_ = false;
  int blocked_ = 0;
  std::atomic<uint64_t> calls_{0};
  std::atomic<int> inFlight_{0};
  std::atomic<int> peak_{0};
  std::atomic<int> latencyMs_{0};
  std::atomic<int> jitterMs_{0};
  std::atomic<bool> unknownTypes_{false};
  std::atomic<bool> ignoreInterrupts_{false};
  std::atomic<int64_t> eioAfter_{-1};
};

Switches switches;
std::string source;  // the source folder, no trailing '/'

// The source's path for a path of the mount (which always begins with '/').
std::string Source(const char* path) {
  return source + path;
}

int Errno() {
  return -errno;
}

int DoGetattr(const char* path, struct stat* st, fuse_file_info* /*fi*/) {
  const auto call = switches.Enter();
  if (call.Interrupted()) return -EINTR;
  return lstat(Source(path).c_str(), st) == 0 ? 0 : Errno();
}

int DoReadlink(const char* path, char* buffer, size_t size) {
  const auto call = switches.Enter();
  if (call.Interrupted()) return -EINTR;
  if (size == 0) return -EINVAL;
  const ssize_t n = readlink(Source(path).c_str(), buffer, size - 1);
  if (n < 0) return Errno();
  buffer[n] = '\0';
  return 0;
}

int DoMknod(const char* path, mode_t mode, dev_t dev) {
  const auto call = switches.Enter();
  if (call.Interrupted()) return -EINTR;
  const std::string p = Source(path);
  const int r = S_ISFIFO(mode) ? mkfifo(p.c_str(), mode) : mknod(p.c_str(), mode, dev);
  return r == 0 ? 0 : Errno();
}

int DoMkdir(const char* path, mode_t mode) {
  const auto call = switches.Enter();
  if (call.Interrupted()) return -EINTR;
  return mkdir(Source(path).c_str(), mode) == 0 ? 0 : Errno();
}

int DoUnlink(const char* path) {
  const auto call = switches.Enter();
  if (call.Interrupted()) return -EINTR;
  return unlink(Source(path).c_str()) == 0 ? 0 : Errno();
}

int DoRmdir(const char* path) {
  const auto call = switches.Enter();
  if (call.Interrupted()) return -EINTR;
  return rmdir(Source(path).c_str()) == 0 ? 0 : Errno();
}

int DoSymlink(const char* target, const char* path) {
  const auto call = switches.Enter();
  if (call.Interrupted()) return -EINTR;
  return symlink(target, Source(path).c_str()) == 0 ? 0 : Errno();
}

int DoRename(const char* from, const char* to, unsigned int flags) {
  const auto call = switches.Enter();
  if (call.Interrupted()) return -EINTR;
  if (flags != 0) return -EINVAL;
  return rename(Source(from).c_str(), Source(to).c_str()) == 0 ? 0 : Errno();
}

int DoChmod(const char* path, mode_t mode, fuse_file_info* /*fi*/) {
  const auto call = switches.Enter();
  if (call.Interrupted()) return -EINTR;
  return chmod(Source(path).c_str(), mode) == 0 ? 0 : Errno();
}

int DoChown(const char* path, uid_t uid, gid_t gid, fuse_file_info* /*fi*/) {
  const auto call = switches.Enter();
  if (call.Interrupted()) return -EINTR;
  return lchown(Source(path).c_str(), uid, gid) == 0 ? 0 : Errno();
}

int DoTruncate(const char* path, off_t size, fuse_file_info* fi) {
  const auto call = switches.Enter();
  if (call.Interrupted()) return -EINTR;
  const int r = fi != nullptr ? ftruncate(static_cast<int>(fi->fh), size)
                              : truncate(Source(path).c_str(), size);
  return r == 0 ? 0 : Errno();
}

int DoUtimens(const char* path, const timespec times[2], fuse_file_info* /*fi*/) {
  const auto call = switches.Enter();
  if (call.Interrupted()) return -EINTR;
  return utimensat(AT_FDCWD, Source(path).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : Errno();
}

int DoOpen(const char* path, fuse_file_info* fi) {
  const auto call = switches.Enter();
  if (call.Interrupted()) return -EINTR;
  const int fd = open(Source(path).c_str(), fi->flags | O_CLOEXEC);
  if (fd < 0) return Errno();
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int DoCreate(const char* path, mode_t mode, fuse_file_info* fi) {
  const auto call = switches.Enter();
  if (call.Interrupted()) return -EINTR;
  const int fd = open(Source(path).c_str(), fi->flags | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) return Errno();
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int DoRead(const char* /*path*/, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  const auto call = switches.Enter(/*read=*/true);
  if (call.Interrupted()) return -EINTR;
  const int64_t eioAfter = switches.EioAfter();
  if (eioAfter >= 0 && offset + static_cast<int64_t>(size) > eioAfter) {
    // The bytes before the offset still read (direct I/O hands a short read over as it is).
    if (offset >= eioAfter) return -EIO;
    size = static_cast<size_t>(eioAfter - offset);
  }
  const ssize_t n = pread(static_cast<int>(fi->fh), buffer, size, offset);
  return n >= 0 ? static_cast<int>(n) : Errno();
}

int DoWrite(const char* /*path*/, const char* buffer, size_t size, off_t offset,
            fuse_file_info* fi) {
  const auto call = switches.Enter();
  if (call.Interrupted()) return -EINTR;
  const ssize_t n = pwrite(static_cast<int>(fi->fh), buffer, size, offset);
  return n >= 0 ? static_cast<int>(n) : Errno();
}

int DoStatfs(const char* path, struct statvfs* st) {
  const auto call = switches.Enter();
  if (call.Interrupted()) return -EINTR;
  return statvfs(Source(path).c_str(), st) == 0 ? 0 : Errno();
}

// Closing a file opened only for reading asks nothing of the server on NFS, SMB or sshfs, so
// its flush is answered here at once, stalled or not. The kernel waits for a close's flush
// without giving way even to a fatal signal, so a share that stalled it would hold any
// program's end, which no real share does.
int DoFlush(const char* /*path*/, fuse_file_info* fi) {
  const int mode = fcntl(static_cast<int>(fi->fh), F_GETFL);
  if (mode >= 0 && (mode & O_ACCMODE) == O_RDONLY) return 0;
  const auto call = switches.Enter();
  if (call.Interrupted()) return -EINTR;
  return 0;
}

int DoRelease(const char* /*path*/, fuse_file_info* fi) {
  const auto call = switches.Enter();
  close(static_cast<int>(fi->fh));
  return 0;
}

int DoFsync(const char* /*path*/, int dataOnly, fuse_file_info* fi) {
  const auto call = switches.Enter();
  if (call.Interrupted()) return -EINTR;
  const int fd = static_cast<int>(fi->fh);
  return (dataOnly ? fdatasync(fd) : fsync(fd)) == 0 ? 0 : Errno();
}

int DoOpendir(const char* path, fuse_file_info* /*fi*/) {
  const auto call = switches.Enter();
  if (call.Interrupted()) return -EINTR;
  return access(Source(path).c_str(), R_OK | X_OK) == 0 ? 0 : Errno();
}

// The whole listing in one go (offsets 0): the library keeps it and pages it to the kernel.
int DoReaddir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t /*offset*/,
              fuse_file_info* /*fi*/, fuse_readdir_flags /*flags*/) {
  const auto call = switches.Enter();
  if (call.Interrupted()) return -EINTR;
  DIR* dir = opendir(Source(path).c_str());
  if (dir == nullptr) return Errno();
  const bool unknown = switches.UnknownTypes();
  while (const dirent* e = readdir(dir)) {
    // The library hands the kind over as the mode's type bits; none means DT_UNKNOWN.
    struct stat st {};
    st.st_mode = unknown ? 0 : DTTOIF(e->d_type);
    if (fill(buffer, e->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  closedir(dir);
  return 0;
}

int DoReleasedir(const char* /*path*/, fuse_file_info* /*fi*/) {
  const auto call = switches.Enter();
  return 0;
}

int DoAccess(const char* path, int mask) {
  const auto call = switches.Enter();
  if (call.Interrupted()) return -EINTR;
  return access(Source(path).c_str(), mask) == 0 ? 0 : Errno();
}

void* DoInit(fuse_conn_info* conn, fuse_config* cfg) {
  // Nothing cached in the kernel: every call reaches the switches.
  cfg->entry_timeout = 0;
  cfg->attr_timeout = 0;
  cfg->negative_timeout = 0;
  cfg->direct_io = 1;
  cfg->use_ino = 0;
  cfg->readdir_ino = 0;
  // An unlinked file is gone at once, even while open (no hidden renamed copy).
  cfg->hard_remove = 1;
  // Plain READDIR: its entry kinds are the ones given to the filler, so DT_UNKNOWN reaches
  // the caller; READDIRPLUS would hand the kernel full attributes.
  conn->want &= ~(FUSE_CAP_READDIRPLUS | FUSE_CAP_READDIRPLUS_AUTO);
  return nullptr;
}

constexpr fuse_operations kOperations = [] {
  fuse_operations ops{};
  ops.getattr = DoGetattr;
  ops.readlink = DoReadlink;
  ops.mknod = DoMknod;
  ops.mkdir = DoMkdir;
  ops.unlink = DoUnlink;
  ops.rmdir = DoRmdir;
  ops.symlink = DoSymlink;
  ops.rename = DoRename;
  ops.chmod = DoChmod;
  ops.chown = DoChown;
  ops.truncate = DoTruncate;
  ops.open = DoOpen;
  ops.read = DoRead;
  ops.write = DoWrite;
  ops.statfs = DoStatfs;
  ops.flush = DoFlush;
  ops.release = DoRelease;
  ops.fsync = DoFsync;
  ops.opendir = DoOpendir;
  ops.readdir = DoReaddir;
  ops.releasedir = DoReleasedir;
  ops.init = DoInit;
  ops.access = DoAccess;
  ops.create = DoCreate;
  ops.utimens = DoUtimens;
  return ops;
}();

std::optional<int64_t> ParseNumber(std::string_view text) {
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// "MS" or "MS:JITTER" (also "MS JITTER" from the socket); false when it is neither.
bool ApplyLatency(std::string_view ms, std::string_view jitter) {
  const auto latency = ParseNumber(ms);
  const auto spread = jitter.empty() ? std::optional<int64_t>(0) : ParseNumber(jitter);
  if (!latency || !spread || *latency > 600000 || *spread > 600000) return false;
  switches.SetLatency(static_cast<int>(*latency), static_cast<int>(*spread));
  return true;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    const size_t start = line.find_first_not_of(" \t\r", at);
    if (start == std::string_view::npos) break;
    const size_t end = std::min(line.find_first_of(" \t\r", start), line.size());
    words.push_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

std::string Command(std::string_view line) {
  const auto w = Words(line);
  if (w.empty()) return "error empty command";
  const std::string_view name = w[0];
  if (name == "latency" && (w.size() == 2 || w.size() == 3)) {
    return ApplyLatency(w[1], w.size() == 3 ? w[2] : std::string_view()) ? "ok"
                                                                         : "error bad latency";
  }
  if (name == "stall" && w.size() == 1) {
    switches.SetStalled(true);
    return "ok";
  }
  if (name == "release" && w.size() == 1) {
    switches.SetStalled(false);
    return "ok";
  }
  if (name == "unknown-types" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
    switches.SetUnknownTypes(w[1] == "on");
    return "ok";
  }
  if (name == "interrupts" && w.size() == 2 && (w[1] == "ignore" || w[1] == "honour")) {
    switches.SetIgnoreInterrupts(w[1] == "ignore");
    return "ok";
  }
  if (name == "eio-after" && w.size() == 2) {
    if (w[1] == "off") {
      switches.SetEioAfter(-1);
      return "ok";
    }
    const auto offset = ParseNumber(w[1]);
    if (!offset) return "error bad offset";
    switches.SetEioAfter(*offset);
    return "ok";
  }
  if (name == "status" && w.size() == 1) {
    return "ok blocked=" + std::to_string(switches.Blocked()) +
           " calls=" + std::to_string(switches.Calls()) +
           " in_flight=" + std::to_string(switches.InFlight()) +
           " peak=" + std::to_string(switches.Peak());
  }
  if (name == "reset-peak" && w.size() == 1) {
    switches.ResetPeak();
    return "ok";
  }
  return "error unknown command";
}

// One client of the control socket: answers its commands until it hangs up.
void Serve(int client) {
  std::string pending;
  char chunk[512];
  for (;;) {
    const ssize_t got = read(client, chunk, sizeof chunk);
    if (got <= 0) break;
    pending.append(chunk, static_cast<size_t>(got));
    size_t newline;
    while ((newline = pending.find('\n')) != std::string::npos) {
      const std::string answer = Command(std::string_view(pending).substr(0, newline)) + "\n";
      pending.erase(0, newline + 1);
      if (write(client, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) {
        close(client);
        return;
      }
    }
    if (pending.size() > 4096) break;  // no line that long is a command
  }
  close(client);
}

int Listen(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    fprintf(stderr, "share_fs: control socket path too long\n");
    return -1;
  }
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  unlink(path.c_str());
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 8) != 0) {
    perror("share_fs: control socket");
    close(fd);
    return -1;
  }
  return fd;
}

[[noreturn]] void Usage() {
  fprintf(stderr,
          "usage: share_fs --source DIR --control SOCKET [--latency MS[:JITTER_MS]] [--stall]\n"
          "                [--unknown-types] [--eio-after BYTES] [--ignore-interrupts]\n"
          "                MOUNTPOINT\n");
  exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  std::string control;
  std::string mountPoint;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--source" && hasValue) {
      source = argv[++i];
    } else if (arg == "--control" && hasValue) {
      control = argv[++i];
    } else if (arg == "--latency" && hasValue) {
      const std::string_view value = argv[++i];
      const size_t colon = value.find(':');
      const bool ok = colon == std::string_view::npos
                          ? ApplyLatency(value, {})
                          : ApplyLatency(value.substr(0, colon), value.substr(colon + 1));
      if (!ok) Usage();
    } else if (arg == "--stall") {
      switches.SetStalled(true);
    } else if (arg == "--unknown-types") {
      switches.SetUnknownTypes(true);
    } else if (arg == "--ignore-interrupts") {
      switches.SetIgnoreInterrupts(true);
    } else if (arg == "--eio-after" && hasValue) {
      const auto offset = ParseNumber(argv[++i]);
      if (!offset) Usage();
      switches.SetEioAfter(*offset);
    } else if (!arg.starts_with("-") && mountPoint.empty()) {
      mountPoint = arg;
    } else {
      Usage();
    }
  }
  if (source.empty() || control.empty() || mountPoint.empty()) Usage();
  while (source.size() > 1 && source.back() == '/') source.pop_back();
  if (source == "/") source.clear();

  // As root the mount is open to every user (a test may run a program as another), with the
  // kernel checking permissions by the files' modes.
  std::vector<const char*> options = {argv[0], "-o", "fsname=share_fs,subtype=share_fs"};
  if (geteuid() == 0) options.insert(options.end(), {"-o", "allow_other,default_permissions"});
  fuse_args args =
      FUSE_ARGS_INIT(static_cast<int>(options.size()), const_cast<char**>(options.data()));
  fuse* fs = fuse_new(&args, &kOperations, sizeof kOperations, nullptr);
  if (fs == nullptr) return 1;
  if (fuse_mount(fs, mountPoint.c_str()) != 0) {
    fuse_destroy(fs);
    return 1;
  }
  const int listener = Listen(control);
  if (listener < 0 || fuse_set_signal_handlers(fuse_get_session(fs)) != 0) {
    fuse_unmount(fs);
    fuse_destroy(fs);
    return 1;
  }
  std::thread([listener] {
    for (;;) {
      const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      std::thread(Serve, client).detach();
    }
  }).detach();

  // Enough threads that many calls from a pool of callers are served at once, as a share
  // answers them: the calls of one caller after another would hide the pool's gain.
  fuse_loop_config* loop = fuse_loop_cfg_create();
  fuse_loop_cfg_set_max_threads(loop, 128);
  fuse_loop_cfg_set_idle_threads(loop, 64);
  const int result = fuse_loop_mt(fs, loop);
  fuse_loop_cfg_destroy(loop);
  switches.SetStalled(false);
  unlink(control.c_str());
  fuse_remove_signal_handlers(fuse_get_session(fs));
  fuse_unmount(fs);
  fuse_destroy(fs);
  return result == 0 ? 0 : 1;
}
