// EndSession and PowerOffMachine against python-dbusmock's logind template on a private system bus
// that each test starts and stops itself.
#include "platform/os/session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/fixtures/keep_env.h"

// Checks ending the session and powering off from the caller's side and from the calls logind
// received. The fixture first starts a private bus and points DBUS_SYSTEM_BUS_ADDRESS at it. A
// test then starts the mock, may reshape its answers with a short Python script, and calls the
// function under test. Results are judged by the return value and by the mock's call log, read
// back as text. The environment is the shared state: child processes inherit it through environ,
// so the bus address must be set before any of them starts.
extern char** environ;

namespace kv {
namespace {

// A path with a slash is not searched for in PATH, so another python3 earlier in PATH is not
// picked up.
constexpr const char* kPython = "/usr/bin/python3";

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

// Starts argv with stdout (and stderr) sent to the given files; returns the child's pid.
pid_t Spawn(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
  std::vector<char*> argv;
  // The pointers lead into args, which outlives the spawn call, so no copies are needed.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Gives the exit status 0 to 255, or -1 when the wait failed or a signal ended the child, so 0
// means a normal, successful exit.
int WaitFor(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Ends the child, reaps it and resets the caller's pid to -1, so a second call, such as TearDown's
// after a test's own, does nothing.
void Stop(pid_t& pid) {
  // Needed for more than tidiness: kill with -1 would signal every process this user may signal,
  // and with 0 the whole process group.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  WaitFor(pid);
  pid = -1;
}

// A file that does not exist yet reads as empty, which lets SetUp poll for the address without a
// separate check.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class LogindMock : public testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    char tmpl[] = "/tmp/kv_logind_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The unnamed stream is closed at the end of this statement, so the configuration is on disk
    // before the daemon reads it.
    std::ofstream(dir_ + "/bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>system</type><listen>unix:dir="
        << dir_
        << "</listen><policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
           "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n";
    // With --nofork the spawned pid stays the daemon's own, so Stop reaches it. The address is
    // printed to descriptor 1, which Spawn sends to the address file.
    busPid_ = Spawn(
        {"dbus-daemon", "--nofork", "--config-file=" + dir_ + "/bus.conf", "--print-address=1"},
        dir_ + "/address", dir_ + "/bus.err");
    ASSERT_GT(busPid_, 0);
    std::string address;
    // Up to 200 waits of 25 ms, about 5 seconds. Only text up to a newline counts, so a
    // half-written address is not used.
    for (int i = 0; i < 200 && address.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      const std::string text = ReadAll(dir_ + "/address");
      if (text.find('\n') != std::string::npos) address = text.substr(0, text.find('\n'));
    }
    ASSERT_FALSE(address.empty()) << ReadAll(dir_ + "/bus.err");
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    // A session id inherited from the desktop running the tests would otherwise reach EndSession.
    unsetenv("XDG_SESSION_ID");
  }

  // Runs after a skipped or failed SetUp too, so both pids may still be -1 and the folder name
  // empty. The mock goes first, while its bus is still there.
  void TearDown() override {
    Stop(mockPid_);
    Stop(busPid_);
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

  // Starts the logind template with the given JSON parameters and waits until it owns its name.
  void StartMock(const std::string& parameters = "{}") {
    mockPid_ =
        Spawn({kPython, "-m", "dbusmock", "--template", "logind", "-l", Log(), "-p", parameters},
              dir_ + "/mock.out", dir_ + "/mock.err");
    ASSERT_GT(mockPid_, 0);
    // Owning the name is tested by a ping from dbus-send, which exits with 0 only when a reply
    // came. With 25 ms between up to 400 tries, it waits at least 10 seconds before failing.
    for (int i = 0; i < 400; ++i) {
      const pid_t probe =
          Spawn({"dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.login1",
                 "/org/freedesktop/login1", "org.freedesktop.DBus.Peer.Ping"},
                "/dev/null", "/dev/null");
      if (WaitFor(probe) == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    FAIL() << "the logind mock did not come up: " << ReadAll(dir_ + "/mock.err");
  }

  // Runs Python with `bus` (the test's system bus) and `mock` (the mock's control interface).
  void Configure(const std::string& code) {
    const std::string script =
        "import dbus\n"
        "bus = dbus.SystemBus()\n"
        "main = bus.get_object('org.freedesktop.login1', '/org/freedesktop/login1')\n"
        "mock = dbus.Interface(main, 'org.freedesktop.DBus.Mock')\n" +
        code;
    const pid_t pid = Spawn({kPython, "-c", script}, dir_ + "/py.out", dir_ + "/py.err");
    ASSERT_EQ(WaitFor(pid), 0) << ReadAll(dir_ + "/py.err");
  }

  std::string Log() const { return dir_ + "/calls.log"; }
  std::string Calls() const { return ReadAll(Log()); }

  // Built with the fixture, before SetUp changes either variable, and destroyed after TearDown.
  test::KeepEnv keepBus_{"DBUS_SYSTEM_BUS_ADDRESS"};
  test::KeepEnv keepSession_{"XDG_SESSION_ID"};
  std::string dir_;
  pid_t busPid_ = -1;
  pid_t mockPid_ = -1;
};

TEST_F(LogindMock, PowerOffWhenLogindSaysYes) {
  StartMock();
  EXPECT_TRUE(PowerOffMachine());
  EXPECT_NE(Calls().find(" PowerOff False\n"), std::string::npos) << Calls();
}

TEST_F(LogindMock, PowerOffOnlyAfterYes) {
  for (const char* answer : {"no", "challenge", "na"}) {
    SCOPED_TRACE(answer);
    StartMock(std::string("{\"CanPowerOff\": \"") + answer + "\"}");
    EXPECT_FALSE(PowerOffMachine());
    const std::string calls = Calls();
    EXPECT_NE(calls.find(" CanPowerOff"), std::string::npos) << calls;
    // The leading space matters: in "CanPowerOff" the word follows an "n", so the question itself
    // does not match.
    EXPECT_EQ(calls.find(" PowerOff "), std::string::npos) << calls;
    // Frees the bus name and the pid field for the next round; otherwise the next ping could be
    // answered by the old mock with the old answer.
    Stop(mockPid_);
  }
}

TEST_F(LogindMock, PowerOffRefusedByLogindIsFalse) {
  StartMock();
  // Replaces the mock's PowerOff with one that raises an error. The log check below shows that the
  // call was made and refused, not skipped.
  Configure(
      "mock.AddMethod('org.freedesktop.login1.Manager', 'PowerOff', 'b', '', "
      "'raise dbus.exceptions.DBusException(\"no\", "
      "name=\"org.freedesktop.DBus.Error.AccessDenied\")')\n");
  EXPECT_FALSE(PowerOffMachine());
  EXPECT_NE(Calls().find(" PowerOff False"), std::string::npos) << Calls();
}

TEST_F(LogindMock, NothingWorksWithoutLogind) {
  EXPECT_FALSE(PowerOffMachine());
  // With a session id given, EndSession has something to end and must still fail, since nobody
  // owns logind's name on this bus.
  setenv("XDG_SESSION_ID", "c1", 1);
  EXPECT_FALSE(EndSession());
}

TEST_F(LogindMock, EndSessionTerminatesTheProcessSession) {
  const std::optional<std::string> own = ProcessSessionId();
  if (!own) GTEST_SKIP() << "this process is in no logind session";
  // A wrong id on purpose: the log must show the process's own session, so the variable may not
  // win over it.
  setenv("XDG_SESSION_ID", "not-this-one", 1);
  StartMock();
  EXPECT_TRUE(EndSession());
  EXPECT_NE(Calls().find(" TerminateSession \"" + *own + "\""), std::string::npos) << Calls();
}

TEST_F(LogindMock, EndSessionTerminatesTheXdgSession) {
  if (ProcessSessionId()) GTEST_SKIP() << "the process's own session takes precedence";
  setenv("XDG_SESSION_ID", "c7", 1);
  StartMock();
  EXPECT_TRUE(EndSession());
  EXPECT_NE(Calls().find(" TerminateSession \"c7\""), std::string::npos) << Calls();
}

TEST_F(LogindMock, EndSessionAsksLogindForTheSessionOfThisProcess) {
  if (ProcessSessionId()) GTEST_SKIP() << "the process's own session takes precedence";
  StartMock();
  // The session c9 is reachable only through GetSessionByPID here, as XDG_SESSION_ID is unset. The
  // log must show both this process's pid in the question and c9 in the termination.
  Configure(
      "mock.AddSession('c9', 'seat0', dbus.UInt32(1000), 'viewer', True)\n"
      "mock.AddMethod('org.freedesktop.login1.Manager', 'GetSessionByPID', 'u', 'o', "
      "'ret = dbus.ObjectPath(\"/org/freedesktop/login1/session/c9\")')\n");
  EXPECT_TRUE(EndSession());
  const std::string calls = Calls();
  EXPECT_NE(calls.find(" GetSessionByPID " + std::to_string(getpid())), std::string::npos) << calls;
  EXPECT_NE(calls.find(" TerminateSession \"c9\""), std::string::npos) << calls;
}

TEST_F(LogindMock, EndSessionFallsBackToTheUsersDisplaySession) {
  if (ProcessSessionId()) GTEST_SKIP() << "the process's own session takes precedence";
  StartMock();
  const std::string uid = std::to_string(getuid());
  // GetUser answers with a path built from its argument, so uid 1000 gives
  // /org/freedesktop/login1/user/1000. That user's Display property is then set to the pair of
  // session id and object path, which leads to c4.
  Configure("mock.AddSession('c4', 'seat0', dbus.UInt32(" + uid +
            "), 'viewer', True)\n"
            "mock.AddMethod('org.freedesktop.login1.Manager', 'GetUser', 'u', 'o', "
            "'ret = dbus.ObjectPath(\"/org/freedesktop/login1/user/%d\" % args[0])')\n"
            "user = bus.get_object('org.freedesktop.login1', '/org/freedesktop/login1/user/" +
            uid +
            "')\n"
            "user.Set('org.freedesktop.login1.User', 'Display', dbus.Struct(('c4', "
            "dbus.ObjectPath('/org/freedesktop/login1/session/c4')), signature='so'), "
            "dbus_interface='org.freedesktop.DBus.Properties')\n");
  EXPECT_TRUE(EndSession());
  EXPECT_NE(Calls().find(" TerminateSession \"c4\""), std::string::npos) << Calls();
}

TEST_F(LogindMock, EndSessionWithoutAnySessionIsFalse) {
  if (ProcessSessionId()) GTEST_SKIP() << "the process's own session takes precedence";
  StartMock();
  EXPECT_FALSE(EndSession());
  // Searched without a leading space or an id, so a termination call with any argument would be
  // found.
  EXPECT_EQ(Calls().find("TerminateSession"), std::string::npos) << Calls();
}

// Uses no fixture and so runs without dbus-daemon too. The socket path does not exist, so
// connecting itself fails, unlike a bus that lacks logind.
TEST(Session, NoBusIsFalse) {
  test::KeepEnv keep("DBUS_SYSTEM_BUS_ADDRESS");
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kv-test-bus", 1);
  EXPECT_FALSE(PowerOffMachine());
  EXPECT_FALSE(EndSession());
}

}  // namespace
}  // namespace kv
