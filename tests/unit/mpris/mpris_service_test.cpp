// The MPRIS service on a private session bus that each test starts, read and driven by an
// sd-bus client as a desktop's applet would: properties, method calls handed to the
// user-interface thread, the signals of a change, a second instance, and no bus at all.
#include "platform/mpris/mpris_service.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/framework/application.h"
#include "tests/fixtures/keep_env.h"
#include "tests/fixtures/pump.h"

// POSIX leaves it to the program to declare this. It is handed to posix_spawnp so that the bus
// daemon inherits the environment.
extern char** environ;

namespace kv {
namespace {

namespace fs = std::filesystem;
using std::chrono::microseconds;
using std::chrono::seconds;
using Kind = MprisRequest::Kind;

// The prefix is the one MPRIS prescribes; the last part is the "test" that the service is
// constructed with, so the two must change together.
constexpr const char* kName = "org.mpris.MediaPlayer2.test";
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
constexpr const char* kTrack = "/org/korvalen/clip/7";

// Sends what is still queued, closes the connection and drops the reference, so the client can be
// held in a unique_ptr.
struct BusUnref {
  void operator()(sd_bus* b) const { sd_bus_flush_close_unref(b); }
};

// The position is stamped with the moment of the call, and readers count on from there. Two calls
// differ in nothing but position and stamp, which lets the signal test publish a pure jump.
MprisState Playing(seconds position) {
  MprisState s;
  s.status = PlaybackStatus::Playing;
  s.trackId = kTrack;
  s.title = "夏の海";
  s.url = "file:///clips/summer.avi";
  s.length = seconds(60);
  s.position = position;
  s.takenAt = std::chrono::steady_clock::now();
  s.volume = 0.7;
  s.canPlay = s.canPause = s.canSeek = s.canGoNext = s.canGoPrevious = true;
  return s;
}

// One thread plays both the user-interface thread and the bus client. The client's calls block it
// without pumping messages, so the service has to answer without help from this thread; requests
// reach the callback once a test pumps.
class MprisServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // The process id keeps test processes running side by side on separate buses. Tests within one
    // process reuse the name, which works because TearDown removes the directory.
    dir_ = fs::temp_directory_path() / ("kv-mpris-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    const std::string socket = (dir_ / "bus").string();
    const std::string address = "--address=unix:path=" + socket;
    // With --nofork the daemon stays the direct child, so busPid_ is the process that TearDown has
    // to stop and reap.
    std::vector<std::string> args = {"dbus-daemon", "--session", "--nofork", address};
    // These pointers lead into the strings of args, which must stay unchanged until the spawn is
    // done. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Quiet: as another user than root it only says it cannot raise its file limit.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    // Returns an error number instead of setting errno, so zero is success. A missing dbus-daemon
    // fails the test here or at the wait for its socket.
    const int spawned = posix_spawnp(&busPid_, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    ASSERT_EQ(spawned, 0);
    // The daemon creates the socket some time after the spawn returns. The wait lasts at most
    // about 200 times 10 ms, or 2 s.
    for (int i = 0; i < 200 && !fs::exists(socket); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(socket));
    // sd_bus_open_user looks at this variable when it connects, so it must be set before the
    // client below and before any service is started.
    address_ = std::make_unique<test::KeepEnv>("DBUS_SESSION_BUS_ADDRESS",
                                               ("unix:path=" + socket).c_str());
    app_ = std::make_unique<Application>();
    sd_bus* raw = nullptr;
    ASSERT_GE(sd_bus_open_user(&raw), 0);
    client_.reset(raw);
  }

  // Runs even when SetUp failed halfway, so each step copes with things that were not made. The
  // service goes first, while the application and the bus it uses still exist, and the daemon goes
  // after its clients.
  void TearDown() override {
    service_.reset();
    client_.reset();
    app_.reset();
    address_.reset();
    // The test on the pid matters: busPid_ starts at -1, and kill(-1, ...) would signal every
    // process this user may signal. waitpid then collects the child so that no zombie stays
    // behind.
    if (busPid_ > 0) {
      kill(busPid_, SIGTERM);
      waitpid(busPid_, nullptr, 0);
    }
    fs::remove_all(dir_);
  }

  void StartService() {
    // The bus name stays empty until the service has obtained one, so waiting for it keeps a test
    // from calling a name nobody owns yet.
    service_ = std::make_unique<MprisService>("test", "Korvalen", [this](const MprisRequest& r) {
      requests_.push_back(r);
      // Once a request has arrived on another thread the flag stays false, whatever follows.
      onUiThread_ = onUiThread_ && std::this_thread::get_id() == uiThread_;
    });
    ASSERT_TRUE(test::PumpUntil([this] { return !service_->BusName().empty(); }, 5));
  }

  // Publishes `state` and waits until the bus answers from it.
  void Publish(const MprisState& state) {
    // The wait compares the status alone. It shows that a new state has arrived when the status
    // changes, as from Stopped to Playing; publishing the same status again would end it at once.
    service_->Publish(state);
    ASSERT_TRUE(test::PumpUntil(
        [&] {
          return Property<const char*>("PlaybackStatus", "s") == PlaybackStatusWord(state.status);
        },
        5));
  }

  template <class T>
  std::string Property(const char* name, const char* type, const char* iface = kPlayer) {
    // T must fit the D-Bus type that is read: int for "b", std::int64_t for "x", double for "d".
    // The value comes back as text, so numbers compare through std::to_string, and a failure gives
    // "<error>", which no test expects.
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int r =
        sd_bus_get_property(client_.get(), kName, kPath, iface, name, &error, &reply, type);
    sd_bus_error_free(&error);
    std::string text = "<error>";
    T value{};
    if (r >= 0 && sd_bus_message_read(reply, type, &value) >= 0) {
      if constexpr (std::is_same_v<T, const char*>)
        text = value;
      else
        text = std::to_string(value);
    }
    // A string read above points into the reply, so it has to be copied into text before this.
    // After a failed call the reply is null, which the unref accepts.
    sd_bus_message_unref(reply);
    return text;
  }

  // The metadata as "key=value" lines, in the order sent.
  std::vector<std::string> Metadata() {
    // The property is an array of dictionary entries, each a string key with a variant. An error
    // leaves the list empty.
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    std::vector<std::string> entries;
    if (sd_bus_get_property(client_.get(), kName, kPath, kPlayer, "Metadata", &error, &reply,
                            "a{sv}") >= 0 &&
        sd_bus_message_enter_container(reply, 'a', "{sv}") > 0) {
      // Gives zero at the end of the array, which ends the loop.
      while (sd_bus_message_enter_container(reply, 'e', "sv") > 0) {
        const char* key = nullptr;
        const char* type = nullptr;
        sd_bus_message_read(reply, "s", &key);
        // The next item is a variant, and this yields the type inside it, so that the read below
        // can name it. An "x" is read as a 64-bit number; other types are read as text, which
        // suits both strings and object paths.
        sd_bus_message_peek_type(reply, nullptr, &type);
        std::string value;
        if (std::string_view(type) == "x") {
          std::int64_t x = 0;
          sd_bus_message_read(reply, "v", "x", &x);
          value = std::to_string(x);
        } else {
          const char* s = nullptr;
          sd_bus_message_read(reply, "v", type, &s);
          value = s;
        }
        entries.push_back(std::string(key) + "=" + value);
        // The entry has to be left before the next one can be entered.
        sd_bus_message_exit_container(reply);
      }
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    return entries;
  }

  // Calls a method of the player interface; the error's name, empty on success.
  template <class... Args>
  std::string Call(const char* method, const char* signature, Args... args) {
    // The arguments go through C varargs, where the signature alone tells sd-bus their size. A
    // number for "x" must therefore be passed as std::int64_t, not as a plain int.
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int r = sd_bus_call_method(client_.get(), kName, kPath, kPlayer, method, &error, nullptr,
                                     signature, args...);
    // The name belongs to the error and is copied before the error is freed. "failed" covers an
    // error without a name, so that a failure cannot look like success.
    std::string name = r < 0 ? (error.name != nullptr ? error.name : "failed") : "";
    sd_bus_error_free(&error);
    return name;
  }

  fs::path dir_;
  pid_t busPid_ = -1;
  std::unique_ptr<test::KeepEnv> address_;
  std::unique_ptr<Application> app_;
  std::unique_ptr<sd_bus, BusUnref> client_;
  std::unique_ptr<MprisService> service_;
  std::vector<MprisRequest> requests_;
  // gtest builds the fixture on the thread that runs the test, which is also the one that pumps
  // messages.
  const std::thread::id uiThread_ = std::this_thread::get_id();
  bool onUiThread_ = true;
};

// Before anything is published the service already answers, as stopped and with the placeholder
// track id as its sole metadata. Afterwards the entries come in a fixed order, with the length in
// microseconds: 60 s is 60000000.
TEST_F(MprisServiceTest, PropertiesAnswerFromThePublishedState) {
  StartService();
  EXPECT_EQ(service_->BusName(), kName);
  EXPECT_EQ(Property<const char*>("PlaybackStatus", "s"), "Stopped");
  EXPECT_EQ(Metadata(), std::vector<std::string>{"mpris:trackid=" + std::string(kNoTrackId)});
  EXPECT_EQ(Property<int>("CanPlay", "b"), "0");
  EXPECT_EQ(Property<int>("CanControl", "b"), "1");
  const char* root = "org.mpris.MediaPlayer2";
  EXPECT_EQ(Property<const char*>("Identity", "s", root), "Korvalen");
  for (const char* no : {"CanQuit", "CanRaise", "HasTrackList"})
    EXPECT_EQ(Property<int>(no, "b", root), "0") << no;

  Publish(Playing(seconds(10)));
  EXPECT_EQ(Metadata(), (std::vector<std::string>{
                            "mpris:trackid=" + std::string(kTrack), "xesam:title=夏の海",
                            "xesam:url=file:///clips/summer.avi", "mpris:length=60000000"}));
  EXPECT_EQ(Property<double>("Volume", "d"), std::to_string(0.7));
  EXPECT_EQ(Property<double>("Rate", "d"), std::to_string(1.0));
  for (const char* yes : {"CanPlay", "CanPause", "CanSeek", "CanGoNext", "CanGoPrevious"})
    EXPECT_EQ(Property<int>(yes, "b"), "1") << yes;
  // The position goes on from the one read while the clip plays.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long long position = std::stoll(Property<std::int64_t>("Position", "x"));
  // The state was stamped before the 300 ms sleep, so at least 10.3 s must have been reached. The
  // upper bound leaves a slow machine about two seconds.
  EXPECT_GE(position, 10'300'000);
  EXPECT_LT(position, 12'000'000);
}

// An empty error name shows that a call was accepted, not that it was carried out: nothing is
// pumped until the calls have returned. Setting the Volume property joins the same queue as the
// methods, as the fourth of nine requests.
TEST_F(MprisServiceTest, CallsAreCarriedOutOnTheUserInterfaceThreadInTheirOrder) {
  StartService();
  EXPECT_EQ(Call("PlayPause", ""), "");
  EXPECT_EQ(Call("Seek", "x", std::int64_t{-5'000'000}), "");
  EXPECT_EQ(Call("SetPosition", "ox", kTrack, std::int64_t{10'000'000}), "");
  sd_bus_error error = SD_BUS_ERROR_NULL;
  EXPECT_GE(sd_bus_set_property(client_.get(), kName, kPath, kPlayer, "Volume", &error, "d", 0.4),
            0);
  sd_bus_error_free(&error);
  for (const char* m : {"Play", "Pause", "Stop", "Next", "Previous"}) EXPECT_EQ(Call(m, ""), "");
  // This has to be an assertion that stops the test, because the lines below index requests_ and
  // kinds by position.
  ASSERT_TRUE(test::PumpUntil([this] { return requests_.size() == 9; }, 5)) << requests_.size();
  EXPECT_TRUE(onUiThread_);
  const Kind kinds[] = {Kind::PlayPause, Kind::Seek, Kind::SetPosition, Kind::SetVolume, Kind::Play,
                        Kind::Pause,     Kind::Stop, Kind::Next,        Kind::Previous};
  for (std::size_t i = 0; i < requests_.size(); ++i) EXPECT_EQ(requests_[i].kind, kinds[i]) << i;
  EXPECT_EQ(requests_[1].time, microseconds(-5'000'000));
  EXPECT_EQ(requests_[2].time, seconds(10));
  EXPECT_EQ(requests_[2].trackId, kTrack);
  EXPECT_DOUBLE_EQ(requests_[3].volume, 0.4);
}

// The two are turned down differently: OpenUri answers with an error, while Quit succeeds and has
// no effect, in keeping with CanQuit being false.
TEST_F(MprisServiceTest, NothingOverTheBusOpensAFileOrEndsTheProgram) {
  StartService();
  EXPECT_EQ(Call("OpenUri", "s", "file:///etc/passwd"), SD_BUS_ERROR_NOT_SUPPORTED);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  EXPECT_GE(sd_bus_call_method(client_.get(), kName, kPath, "org.mpris.MediaPlayer2", "Quit",
                               &error, nullptr, ""),
            0);
  sd_bus_error_free(&error);
  // There is no event to wait for when nothing should happen, so this gives a request or a quit
  // message time to turn up before the checks.
  test::PumpFor(0.2);
  EXPECT_TRUE(requests_.empty());
  EXPECT_FALSE(app_->Terminated());
  EXPECT_EQ(Property<const char*>("PlaybackStatus", "s"), "Stopped");
}

// What the client's signal handler saw: the changed properties' names and the Seeked
// positions.
struct Signals {
  std::vector<std::string> changed;
  std::vector<std::int64_t> seeked;
};

// The body starts with the interface name and a dictionary of changed values. Just the names are
// kept, copied out of the message, and the variant must be skipped before its entry can be left.
// Returning 0 lets sd-bus go on with other handlers.
int OnChanged(sd_bus_message* m, void* userdata, sd_bus_error*) {
  const char* iface = nullptr;
  if (sd_bus_message_read(m, "s", &iface) < 0 || sd_bus_message_enter_container(m, 'a', "{sv}") < 0)
    return 0;
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* name = nullptr;
    sd_bus_message_read(m, "s", &name);
    static_cast<Signals*>(userdata)->changed.push_back(name);
    sd_bus_message_skip(m, "v");
    sd_bus_message_exit_container(m);
  }
  return 0;
}

int OnSeeked(sd_bus_message* m, void* userdata, sd_bus_error*) {
  std::int64_t position = 0;
  if (sd_bus_message_read(m, "x", &position) >= 0)
    static_cast<Signals*>(userdata)->seeked.push_back(position);
  return 0;
}

// Both matches are in place before the first publish, so no signal can slip by. The handlers write
// into seen, which has to live as long as the two slots.
TEST_F(MprisServiceTest, ChangesAreSignalledAsTheyArePublished) {
  StartService();
  Signals seen;
  sd_bus_slot* changedSlot = nullptr;
  sd_bus_slot* seekedSlot = nullptr;
  ASSERT_GE(
      sd_bus_match_signal(client_.get(), &changedSlot, kName, kPath,
                          "org.freedesktop.DBus.Properties", "PropertiesChanged", OnChanged, &seen),
      0);
  ASSERT_GE(sd_bus_match_signal(client_.get(), &seekedSlot, kName, kPath, kPlayer, "Seeked",
                                OnSeeked, &seen),
            0);
  // Signals reach the handlers just while the client's connection is processed, so this drives it
  // by hand. When nothing is pending it sleeps for up to 100 ms (100000 microseconds), and it
  // gives up after about 5 s.
  const auto receive = [this](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + seconds(5);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      if (sd_bus_process(client_.get(), nullptr) == 0) sd_bus_wait(client_.get(), 100'000);
    }
    return done();
  };
  service_->Publish(Playing(seconds(10)));
  ASSERT_TRUE(receive([&] { return !seen.changed.empty(); }));
  EXPECT_EQ(seen.changed,
            (std::vector<std::string>{"PlaybackStatus", "Metadata", "Volume", "CanPlay", "CanPause",
                                      "CanSeek", "CanGoNext", "CanGoPrevious"}));
  // A skip while playing: the position alone changed, and it jumped.
  seen.changed.clear();
  // Playing on from 10 s would put the clip barely past 10 s by now, so 40 s cannot be explained
  // by time passing and has to be announced as Seeked.
  service_->Publish(Playing(seconds(40)));
  ASSERT_TRUE(receive([&] { return !seen.seeked.empty(); }));
  EXPECT_GE(seen.seeked[0], 40'000'000);
  EXPECT_LT(seen.seeked[0], 41'000'000);
  // Paused where it was: a status change, no seek.
  MprisState paused = Playing(seconds(40));
  paused.status = PlaybackStatus::Paused;
  service_->Publish(paused);
  ASSERT_TRUE(receive([&] { return !seen.changed.empty(); }));
  EXPECT_EQ(seen.changed, std::vector<std::string>{"PlaybackStatus"});
  // Still the one from the skip: pausing close to where playback had got to is not a jump.
  EXPECT_EQ(seen.seeked.size(), 1u);
  sd_bus_slot_unref(changedSlot);
  sd_bus_slot_unref(seekedSlot);
}

// Both services ask for the name "test" on the same bus. The later one finds it taken and adds
// ".instance" and the process id, while the first keeps the plain name.
TEST_F(MprisServiceTest, ASecondInstanceTakesANameOfItsOwn) {
  StartService();
  MprisService second("test", "Korvalen", [](const MprisRequest&) {});
  ASSERT_TRUE(test::PumpUntil([&] { return !second.BusName().empty(); }, 5));
  EXPECT_EQ(second.BusName(), std::string(kName) + ".instance" + std::to_string(getpid()));
  EXPECT_EQ(service_->BusName(), kName);
}

TEST_F(MprisServiceTest, WithoutASessionBusThereIsNoServiceAndNoError) {
  const test::KeepEnv noAddress("DBUS_SESSION_BUS_ADDRESS", nullptr);
  const test::KeepEnv emptyRuntime("XDG_RUNTIME_DIR", dir_.c_str());  // holds no "bus"
  // With no address set, sd-bus falls back to a socket called "bus" in the runtime directory. That
  // is the very path the fixture's daemon listens on, so it has to be removed for the fallback to
  // find nothing.
  fs::remove(dir_ / "bus");
  const auto start = std::chrono::steady_clock::now();
  {
    MprisService service("test", "Korvalen", [](const MprisRequest&) {});
    service.Publish(Playing(seconds(1)));
    test::PumpFor(0.3);
    EXPECT_EQ(service.BusName(), "");
  }
  // Measured after the block so that destroying the service counts too: neither connecting nor
  // stopping may hang when there is no bus. The pumping takes 0.3 s of the allowed 2 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(2));
}

}  // namespace
}  // namespace kv
