// The share helpers (share_helper.h): the spawner, the helpers it forks and the program's side.
#include "platform/os/share_helper.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/share_calls.h"

namespace kv {
namespace {

using std::chrono::milliseconds;

// Idle helpers kept for the next calls; one more (a stuck helper that answered at last) ends.
constexpr std::size_t kIdleKept = 2;
// How long the spawner, once the program is gone, waits for the helpers it left idle to end,
// so that it reaps them itself; a helper still stuck on a share is left to end on its own.
constexpr milliseconds kSpawnerReapWait{100};
// How long the program's end waits for the spawner to go (it never touches a share).
constexpr milliseconds kSpawnerEndWait{400};

// The program's side: the spawner's socket and the helpers ready for a call. Never freed: a
// call abandoned on a stuck helper may come back to it until the process ends.
struct Helpers {
  std::mutex mutex;
  int spawner = -1;
  pid_t spawnerPid = -1;
  std::vector<int> idle;
};

Helpers* helpers = nullptr;

// The process gets SIGKILL when its parent goes; false when the parent has gone already.
bool DieWithParent(pid_t parent) {
  return prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && getppid() == parent;
}

// Keeps nothing of the program's but socket (made descriptor 3) and stderr, where the
// sanitizers report; stdin and stdout read and write nothing, so no helper holds a pipe.
int KeepOnly(int socket) {
  const int kept = fcntl(socket, F_DUPFD_CLOEXEC, 64);
  const int null = open("/dev/null", O_RDWR);
  if (kept < 0 || null < 0) _exit(1);
  dup2(null, 0);
  dup2(null, 1);
  dup2(kept, 3);
  close_range(4, ~0U, 0);
  fcntl(3, F_SETFD, FD_CLOEXEC);
  return 3;
}

// Whether a helper of this spawner is still alive (those that ended are reaped by the kernel).
bool HelpersLeft() {
  return !(waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD);
}

// A fresh helper's socket, forked from this single-threaded spawner; -1 when it cannot be had.
int ForkHelper(int spawnerSocket) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return -1;
  const pid_t spawner = getpid();
  const pid_t helper = fork();
  if (helper == 0) {
    close(spawnerSocket);
    close(pair[0]);
    if (DieWithParent(spawner)) share::ServeCalls(pair[1]);
    _exit(0);
  }
  close(pair[1]);
  if (helper < 0) {
    close(pair[0]);
    return -1;
  }
  return pair[0];
}

// The spawner: one helper forked for each byte the program sends, its socket sent back, until
// the program closes its end or ends.
[[noreturn]] void RunSpawner(int socket) {
  // A helper that ends is reaped at once by the kernel: none waits as a zombie for the spawner.
  signal(SIGCHLD, SIG_IGN);
  for (;;) {
    char request;
    const ssize_t got = recv(socket, &request, 1, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    const int helper = ForkHelper(socket);
    const bool sent = share::SendSocket(socket, helper);
    if (helper >= 0) close(helper);
    if (!sent) break;
  }
  // The helpers the program left idle end now (their sockets read their end); they are waited
  // for a little, so that none is left to another process to reap.
  const auto until = std::chrono::steady_clock::now() + kSpawnerReapWait;
  while (HelpersLeft() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(milliseconds(2));
  _exit(0);
}

// At the program's normal end: the idle helpers end (their sockets close), then the spawner,
// which is reaped here so that it is left to nobody.
void EndHelpers() {
  const std::unique_lock lock(helpers->mutex, std::try_to_lock);
  if (!lock.owns_lock()) return;  // a call is asking the spawner: the kernel closes it all
  for (const int s : helpers->idle) close(s);
  helpers->idle.clear();
  if (helpers->spawner >= 0) close(helpers->spawner);
  helpers->spawner = -1;
  const auto until = std::chrono::steady_clock::now() + kSpawnerEndWait;
  while (waitpid(helpers->spawnerPid, nullptr, WNOHANG) == 0 &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(milliseconds(1));
}

}  // namespace

// An idle helper, else a fresh one from the spawner; -1 when neither can be had.
int share::TakeHelper() {
  if (helpers == nullptr) return -1;
  const std::lock_guard lock(helpers->mutex);
  if (!helpers->idle.empty()) {
    const int socket = helpers->idle.back();
    helpers->idle.pop_back();
    return socket;
  }
  if (helpers->spawner < 0) return -1;
  const char request = 'W';
  int socket = -1;
  if (send(helpers->spawner, &request, 1, MSG_NOSIGNAL) != 1 ||
      !share::ReceiveSocket(helpers->spawner, socket)) {
    // The spawner is gone (killed): no more helpers. It is reaped at the program's end.
    close(helpers->spawner);
    helpers->spawner = -1;
  }
  return socket;
}

void share::GiveBack(int socket, bool answered) {
  const std::lock_guard lock(helpers->mutex);
  if (answered && helpers->spawner >= 0 && helpers->idle.size() < kIdleKept) {
    helpers->idle.push_back(socket);
  } else {
    close(socket);  // the helper reads its end and ends
  }
}

namespace {

// Runs exchange(socket) with a helper; false when none could be had or its answer failed,
// when (or when exchange throws) that helper is ended.
template <class Exchange>
bool CallHelper(Exchange exchange) {
  const int socket = share::TakeHelper();
  if (socket < 0) return false;
  bool answered = false;
  struct Return {
    int socket;
    const bool& answered;
    ~Return() { share::GiveBack(socket, answered); }
  } const giveBack{socket, answered};
  answered = exchange(socket);
  return answered;
}

}  // namespace

void StartShareHelper() {
  if (helpers != nullptr) return;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return;
  const pid_t program = getpid();
  const pid_t spawner = fork();
  if (spawner == 0) {
    close(pair[0]);
    if (!DieWithParent(program)) _exit(0);
    RunSpawner(KeepOnly(pair[1]));
  }
  close(pair[1]);
  if (spawner < 0) {
    close(pair[0]);
    return;
  }
  helpers = new Helpers;
  helpers->spawner = pair[0];
  helpers->spawnerPid = spawner;
  std::atexit(EndHelpers);
}

bool ShareHelperStarted() {
  return helpers != nullptr;
}

std::optional<FileStatus> StatFile(const std::string& path) {
  if (helpers == nullptr) return share::StatHere(path);
  std::optional<FileStatus> status;
  CallHelper([&](int socket) {
    return share::SendRequest(socket, share::Op::Stat, path) &&
           share::ReceiveStatus(socket, status);
  });
  return status;
}

std::optional<OpenedFile> OpenFileForReading(const std::string& path) {
  if (helpers == nullptr) return share::OpenHere(path);
  std::optional<OpenedFile> opened;
  CallHelper([&](int socket) {
    return share::SendRequest(socket, share::Op::Open, path) &&
           share::ReceiveOpened(socket, opened);
  });
  return opened;
}

namespace share {

bool ListThroughHelper(const std::string& folder, WantedEntry wanted, AddEntry add) {
  if (helpers == nullptr) return false;
  CallHelper([&](int socket) {
    return SendRequest(socket, Op::List, folder) && ReceiveListing(socket, wanted, add);
  });
  return true;
}

std::optional<DeleteResult> DeleteThroughHelper(const std::string& path) {
  if (helpers == nullptr) return std::nullopt;
  DeleteResult result = DeleteResult::Refused;
  CallHelper([&](int socket) {
    return SendRequest(socket, Op::Delete, path) && ReceiveDeletion(socket, result);
  });
  return result;
}

}  // namespace share
}  // namespace kv
