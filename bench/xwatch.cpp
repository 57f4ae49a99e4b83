// xwatch: the whole-process benchmark's stopwatch. It starts programs, types keys through
// XTest and times how long the X server takes to show a picture, judged by a few pixels of
// the root window. It wakes on the server's damage events, so waiting costs no polling.
//
// Commands, one a line on stdin; one answer a line on stdout:
//   exec TIMEOUT_MS COND... -- PROGRAM ARG...   -> "ok MS PID" or "timeout MS PID"
//   key KEYSYM TIMEOUT_MS COND...               -> "ok MS" or "timeout MS"
//   wait TIMEOUT_MS COND...                     -> "ok MS" or "timeout MS"
//   post PORT COOKIE BODY TIMEOUT_MS COND...     -> "ok MS" or "timeout MS"
//     (a web remote's command: BODY POSTed to 127.0.0.1:PORT/command with the cookie, over a
//     connection kept from one command to the next, as a phone's browser keeps one)
//   remote NAME                                 -> "ok 0" once a uinput device of that name
//                                                  with the arrow keys exists, else "failed 0"
//   rkey CODE TIMEOUT_MS COND...                -> "ok MS" or "timeout MS": the kernel key
//                                                  CODE pressed and let go on that device
//   reap PID                                    -> "cpu SECONDS" (user + system, waits for exit)
//   quit
// A condition is X,Y,RRGGBB,TOL: the pixel at X,Y lies within TOL of that colour in each
// channel; !X,Y,RRGGBB,TOL asks for the opposite; "damage" asks for anything drawn at all.
// All conditions of a command must hold.
// Times run from just before the program is started, the key is pressed or the request sent.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <linux/uinput.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Cond {
  bool damage = false;
  int x = 0, y = 0;
  unsigned rgb = 0;
  int tol = 0;
  bool negate = false;
};

Display* display = nullptr;
Window rootWindow = 0;
int damageEventBase = 0;

double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// A remote control made through uinput, as the kernel's drivers make a USB remote's.
int MakeRemote(const std::string& name) {
  const int fd = open("/dev/uinput", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  uinput_setup setup{};
  setup.id.bustype = BUS_USB;
  std::strncpy(setup.name, name.c_str(), UINPUT_MAX_NAME_SIZE - 1);
  if (ioctl(fd, UI_SET_EVBIT, EV_KEY) < 0 || ioctl(fd, UI_SET_KEYBIT, KEY_UP) < 0 ||
      ioctl(fd, UI_SET_KEYBIT, KEY_DOWN) < 0 || ioctl(fd, UI_DEV_SETUP, &setup) < 0 ||
      ioctl(fd, UI_DEV_CREATE) < 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void Emit(int fd, int code, int value) {
  input_event events[2]{};
  events[0].type = EV_KEY;
  events[0].code = static_cast<__u16>(code);
  events[0].value = value;
  events[1].type = EV_SYN;
  events[1].code = SYN_REPORT;
  [[maybe_unused]] const auto written = write(fd, events, sizeof events);
}

bool ParseCond(const std::string& s, Cond& c) {
  if (s == "damage") {
    c.damage = true;
    return true;
  }
  const char* p = s.c_str();
  if (*p == '!') {
    c.negate = true;
    ++p;
  }
  return std::sscanf(p, "%d,%d,%x,%d", &c.x, &c.y, &c.rgb, &c.tol) == 4;
}

bool Holds(const Cond& c) {
  XImage* img = XGetImage(display, rootWindow, c.x, c.y, 1, 1, AllPlanes, ZPixmap);
  if (img == nullptr) return false;
  const unsigned long px = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  bool near = true;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int a = static_cast<int>((px >> shift) & 0xFF);
    const int b = static_cast<int>((c.rgb >> shift) & 0xFF);
    if (std::abs(a - b) > c.tol) near = false;
  }
  return near != c.negate;
}

bool AllHold(const std::vector<Cond>& conds, bool damaged) {
  for (const Cond& c : conds)
    if (c.damage ? !damaged : !Holds(c)) return false;
  return true;
}

// Waits until every condition holds: looks now, then again after each damage report.
bool WaitFor(const std::vector<Cond>& conds, double start, int timeoutMs) {
  bool damaged = false;
  for (;;) {
    while (XPending(display) > 0) {
      XEvent ev;
      XNextEvent(display, &ev);
      if (ev.type == damageEventBase + XDamageNotify) damaged = true;
    }
    if (AllHold(conds, damaged)) return true;
    // A report read while the last pixel was fetched is already queued: look again first.
    if (XEventsQueued(display, QueuedAlready) > 0) continue;
    const double left = start + timeoutMs - NowMs();
    if (left <= 0) return false;
    pollfd pfd{ConnectionNumber(display), POLLIN, 0};
    poll(&pfd, 1, static_cast<int>(left) + 1);
  }
}

void Answer(bool ok, double start, const std::string& extra = "") {
  std::printf("%s %.3f%s\n", ok ? "ok" : "timeout", NowMs() - start, extra.c_str());
  std::fflush(stdout);
}

// A connection to the web remote on loopback; -1 when it cannot be made.
int ConnectLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The connection to the web remote, kept from one command to the next as a phone's browser
// keeps it; -1 before the first and after a failure.
int webConnection = -1;
int webPort = 0;

// Sends the command and waits for the screen; the answer is read after, off the clock.
bool PostAndWait(int port, const std::string& cookie, const std::string& body,
                 const std::vector<Cond>& conds, int timeoutMs, double& start) {
  // A connection the server closed (the program ended) reads as ready at once.
  pollfd closed{webConnection, POLLIN, 0};
  if (webConnection >= 0 && poll(&closed, 1, 0) > 0) {
    close(webConnection);
    webConnection = -1;
  }
  if (webConnection < 0 || webPort != port) {
    if (webConnection >= 0) close(webConnection);
    webConnection = ConnectLoopback(port);
    webPort = port;
    // The server takes a connection on a thread of its own; a phone's was taken long before.
    usleep(5000);
  }
  start = NowMs();
  if (webConnection < 0) return false;
  const std::string host = "127.0.0.1:" + std::to_string(port);
  const std::string request = "POST /command HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" +
                              host + "\r\nCookie: " + cookie +
                              "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                              "Content-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
  start = NowMs();
  const bool sent =
      write(webConnection, request.data(), request.size()) == static_cast<ssize_t>(request.size());
  const bool ok = sent && WaitFor(conds, start, timeoutMs);
  // A 204 has no body: its header is the whole answer.
  std::string answer;
  char chunk[512];
  while (answer.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = read(webConnection, chunk, sizeof chunk);
    if (n <= 0) break;
    answer.append(chunk, static_cast<std::size_t>(n));
  }
  const bool answered = answer.size() > 12 && answer.compare(9, 3, "204") == 0;
  if (!answered) {
    close(webConnection);
    webConnection = -1;
  }
  return ok && answered;
}

}  // namespace

int main() {
  // A write to a connection the web remote closed fails instead of ending the stopwatch.
  signal(SIGPIPE, SIG_IGN);
  display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "xwatch: cannot open the display\n");
    return 1;
  }
  rootWindow = DefaultRootWindow(display);
  int damageError = 0, a = 0, b = 0, c = 0, d = 0;
  if (!XDamageQueryExtension(display, &damageEventBase, &damageError) ||
      !XTestQueryExtension(display, &a, &b, &c, &d)) {
    std::fprintf(stderr, "xwatch: the server lacks DAMAGE or XTEST\n");
    return 1;
  }
  // Reported whenever anything is drawn on the screen; each report is taken at once, so
  // the next drawing reports again.
  XDamageCreate(display, rootWindow, XDamageReportRawRectangles);
  XSync(display, False);

  int remote = -1;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    std::vector<Cond> conds;
    auto readConds = [&](std::istringstream& s, int& timeoutMs, bool stopAtDashes) {
      s >> timeoutMs;
      std::string word;
      while (s >> word) {
        if (stopAtDashes && word == "--") break;
        Cond cond;
        if (ParseCond(word, cond)) conds.push_back(cond);
      }
    };
    if (cmd == "exec") {
      int timeoutMs = 0;
      readConds(in, timeoutMs, true);
      std::vector<std::string> args;
      std::string word;
      while (in >> word) args.push_back(word);
      std::vector<char*> argv;
      for (std::string& s : args) argv.push_back(s.data());
      argv.push_back(nullptr);
      const double start = NowMs();
      const pid_t pid = fork();
      if (pid == 0) {
        close(ConnectionNumber(display));
        // The programs' chatter (a machine without sound says so) stays out of the table.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
      }
      const bool ok = WaitFor(conds, start, timeoutMs);
      Answer(ok, start, " " + std::to_string(pid));
    } else if (cmd == "key") {
      std::string keysym;
      in >> keysym;
      int timeoutMs = 0;
      readConds(in, timeoutMs, false);
      const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keysym.c_str()));
      // Whatever was drawn before the key does not count.
      XSync(display, False);
      while (XPending(display) > 0) {
        XEvent ev;
        XNextEvent(display, &ev);
      }
      const double start = NowMs();
      XTestFakeKeyEvent(display, code, True, CurrentTime);
      XTestFakeKeyEvent(display, code, False, CurrentTime);
      XFlush(display);
      Answer(WaitFor(conds, start, timeoutMs), start);
    } else if (cmd == "post") {
      int port = 0, timeoutMs = 0;
      std::string cookie, body;
      in >> port >> cookie >> body;
      readConds(in, timeoutMs, false);
      XSync(display, False);
      while (XPending(display) > 0) {
        XEvent ev;
        XNextEvent(display, &ev);
      }
      double start = 0;
      const bool ok = PostAndWait(port, cookie, body, conds, timeoutMs, start);
      Answer(ok, start);
    } else if (cmd == "remote") {
      std::string name;
      std::getline(in >> std::ws, name);
      if (remote < 0) remote = MakeRemote(name);
      std::printf("%s 0\n", remote >= 0 ? "ok" : "failed");
      std::fflush(stdout);
    } else if (cmd == "rkey") {
      int code = 0;
      in >> code;
      int timeoutMs = 0;
      readConds(in, timeoutMs, false);
      XSync(display, False);
      while (XPending(display) > 0) {
        XEvent ev;
        XNextEvent(display, &ev);
      }
      const double start = NowMs();
      Emit(remote, code, 1);
      Emit(remote, code, 0);
      Answer(WaitFor(conds, start, timeoutMs), start);
    } else if (cmd == "wait") {
      int timeoutMs = 0;
      readConds(in, timeoutMs, false);
      const double start = NowMs();
      Answer(WaitFor(conds, start, timeoutMs), start);
    } else if (cmd == "reap") {
      int pid = 0;
      in >> pid;
      int status = 0;
      rusage ru{};
      wait4(pid, &status, 0, &ru);
      const double cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec +
                         ru.ru_stime.tv_usec / 1e6;
      std::printf("cpu %.3f\n", cpu);
      std::fflush(stdout);
    } else if (cmd == "quit") {
      break;
    }
  }
  if (remote >= 0) close(remote);
  XCloseDisplay(display);
  return 0;
}
