// Clips on a share (the test share, tests/share_fs) that stops answering while they play.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/common/scope_exit.h"
#include "platform/framework/application.h"
#include "platform/media/media_session.h"
#include "tests/fixtures/clips.h"
#include "tests/fixtures/share_mount.h"
#include "tests/unit/media/support.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

class MediaOnShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kv_media_share_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    const std::string source = dir_ + "/source";
    mount_ = dir_ + "/share";
    ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(mount_.c_str(), 0755), 0);
    ASSERT_TRUE(test::MakeLongClip(source + "/clip.avi"));
    // Every call answers in up to 40 ms, at random: jittery, but fast enough for the clip.
    ASSERT_EQ(share_.Start(source, mount_, {"--latency", "0:40"}), "");
    session_.onEnded = [this] { ++ends_; };
    session_.Start();
  }
  void TearDown() override {
    // Closing the file asks the share: it must answer again first.
    share_.Command("release");
    session_.Shutdown();
    share_.Stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  double Position() {
    const std::optional<std::chrono::microseconds> position = session_.Position();
    return position ? std::chrono::duration<double>(*position).count() : -1;
  }

  std::string dir_;
  std::string mount_;
  test::ShareMount share_;
  MediaSession session_;
  int ends_ = 0;
};

TEST_F(MediaOnShareTest, AClipPlaysOnFromWhatWasReadAheadWhileTheShareStalls) {
  session_.Open(mount_ + "/clip.avi");
  session_.Play();
  ASSERT_TRUE(test::PumpUntil([&] { return Position() >= 2; }, 20));
  // The share stops answering for 4 s. The clip plays on from memory; a player that read
  // only a second or so ahead would stand still after that second.
  ASSERT_EQ(share_.Command("stall"), "ok");
  const double stalledAt = Position();
  test::PumpFor(4);
  const double playedThrough = Position() - stalledAt;
  ASSERT_EQ(share_.Command("release"), "ok");
  EXPECT_GE(playedThrough, 2.5) << "playback stood still while the share did not answer";
  EXPECT_TRUE(test::PumpUntil([&] { return ends_ > 0; }, 30));
}

// A share whose disk fails under the clip's second half: the clip plays what could be read,
// then fails, once, and is not reported as played to its end. Reads of the whole file first
// succeed, so what fails is a read in the middle of playback, not the opening.
TEST_F(MediaOnShareTest, AReadThatFailsMidClipIsAFailureNotAnEnd) {
  // The message loop hands the session's failure to the application's error handling.
  std::vector<std::string> errors;
  Application::Current()->onErrorBox = [&](const std::string&, const std::string& text) {
    errors.push_back(text);
  };
  const ScopeExit quiet([] { Application::Current()->onErrorBox = nullptr; });
  const std::string clip = mount_ + "/clip.avi";
  const auto size = std::filesystem::file_size(clip);
  ASSERT_EQ(share_.Command("eio-after " + std::to_string(size / 2)), "ok");
  session_.Open(clip);
  session_.Play();
  ASSERT_TRUE(test::PumpUntil([&] { return !errors.empty() || ends_ > 0; }, 30));
  EXPECT_EQ(ends_, 0) << "a clip cut short by the share passed for one played to its end";
  EXPECT_EQ(errors, std::vector<std::string>{"loading failed ($FFFFFFF3)."});
  EXPECT_FALSE(session_.Loaded());
  test::PumpFor(0.5);
  EXPECT_EQ(errors.size(), 1U) << "the failure is reported once";

  // The share mended, the same clip plays to its end as before.
  ASSERT_EQ(share_.Command("eio-after off"), "ok");
  session_.Open(clip);
  session_.Play();
  EXPECT_TRUE(test::PumpUntil([&] { return ends_ > 0; }, 30));
  EXPECT_EQ(errors.size(), 1U);
}

}  // namespace
}  // namespace kv
