// The player given files it cannot play: one error, a black window that STOP closes as Failed,
// the screen saver refused all the same, and nothing opened beyond the file itself.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/fixtures/clips.h"
#include "tests/fixtures/loopback.h"
#include "tests/fixtures/share_mount.h"
#include "tests/form/player_support.h"

namespace kv::test {
namespace {

TEST_F(PlayerTest, ABrokenFileGivesOneErrorAndABlackWindowThatStopCloses) {
  for (const char* name : {"corrupt.avi", "empty.avi"}) {
    SCOPED_TRACE(name);
    errors_.clear();
    player_->clipPath = Clip(name);
    ModalScript broken;
    broken.Wait(0.3).Do([&] {
      EXPECT_TRUE(player_->Visible());
      ExpectCoversMonitorZero();
      EXPECT_FALSE(Session().Loaded());
      EXPECT_TRUE(WindowIsBlack());
      // The keys of a playing window do nothing harmful here.
      Keys(kPlay);
      Keys(kForward);
      Keys(kVolDown);
      Keys(kStop);
    });
    EXPECT_EQ(broken.Run(*player_), ModalResult::Failed);
    EXPECT_TRUE(broken.Finished());
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_TRUE(IsMediaError(errors_[0])) << errors_[0];

    // The next file plays normally, to its end.
    player_->clipPath = Clip("clip.avi");
    ModalScript next;
    next.Do([&] { EXPECT_EQ(Volume(), kFullVolume); }).Until("playback", [&] {
      return Playing(0.2);
    });
    EXPECT_EQ(next.Run(*player_), ModalResult::PlayedToEnd);
    EXPECT_TRUE(next.Finished());
    EXPECT_EQ(errors_.size(), 1u);
  }
}

TEST_F(PlayerTest, TheScreenSaverIsRefusedWhileShownAlsoWhenTheFileFails) {
  for (const char* name : {"clip.avi", "corrupt.avi"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(SDL_IsScreenSaverEnabled()) << "allowed while the player is hidden";
    player_->clipPath = Clip(name);
    bool allowedWhileShown = true;
    ModalScript script;
    script.Wait(0.3).Do([&] {
      allowedWhileShown = SDL_IsScreenSaverEnabled();
      Keys(kStop);
    });
    EXPECT_EQ(script.Run(*player_),
              std::string(name) == "clip.avi" ? ModalResult::Stopped : ModalResult::Failed);
    EXPECT_TRUE(script.Finished());
    EXPECT_FALSE(allowedWhileShown);
    EXPECT_TRUE(SDL_IsScreenSaverEnabled()) << "allowed again once the player is hidden";
  }
}

using Listener = LoopbackListener;

TEST_F(PlayerTest, AFileThatPointsElsewhereOpensNothingAndConnectsNowhere) {
  Listener listener;
  const std::string url = "http://127.0.0.1:" + std::to_string(listener.Port()) + "/x";
  // A clip of this test's own: other tests running meanwhile open the shared ones.
  const std::string other = Path("other.mpg");
  fs::copy_file(Clip("clip.mpg"), other);
  // Any open of the clip the playlist names shows up here.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, other.c_str(), IN_OPEN), 0);
  WriteFile("playlist.avi", "#EXTM3U\n#EXTINF:2,clip\n" + other + "\n#EXTINF:2,net\n" + url + "\n");
  WriteFile("url.avi", url + "\n");

  for (const char* name : {"playlist.avi", "url.avi"}) {
    SCOPED_TRACE(name);
    errors_.clear();
    player_->clipPath = Path(name);
    ModalScript script;
    script.Wait(1.5).Do([&] {
      EXPECT_FALSE(Session().Loaded());
      EXPECT_TRUE(WindowIsBlack());
      Keys(kStop);
    });
    EXPECT_EQ(script.Run(*player_), ModalResult::Failed);
    EXPECT_TRUE(script.Finished());
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_TRUE(IsMediaError(errors_[0])) << errors_[0];
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_FALSE(listener.Contacted()) << "the player connected to " << url;
  char events[4096];
  EXPECT_LT(read(watch, events, sizeof events), 0) << "the player opened " << other;
  close(watch);
}

// A clip on the test share whose second half cannot be read: it plays what could be read, then
// fails (one error, the window stays until STOP), and STOP ends the show as Failed, not as a
// clip played to its end.
class PlayerOnShareTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    const std::string source = Path("source");
    mount_ = Path("share");
    MakeDir("source");
    MakeDir("share");
    ASSERT_TRUE(MakeLongClip(source + "/clip.avi"));
    ASSERT_EQ(share_.Start(source, mount_, {}), "");
  }
  void TearDown() override {
    // The player's session goes with the application; the share answers until then.
    share_.Command("release");
    PlayerTest::TearDown();
    share_.Stop();
  }

  std::string mount_;
  ShareMount share_;
};

TEST_F(PlayerOnShareTest, AClipThatFailsWhilePlayingEndsAsFailedOnStop) {
  player_->clipPath = mount_ + "/clip.avi";
  const auto size = fs::file_size(player_->clipPath);
  ASSERT_EQ(share_.Command("eio-after " + std::to_string(size / 2)), "ok");
  ModalScript script;
  script.Until("playback", [&] { return Playing(0.2); })
      .Until("the failure", [&] { return !errors_.empty(); })
      .Do([&] {
        EXPECT_TRUE(player_->Visible()) << "a failure does not close the player by itself";
        Keys(kStop);
      });
  EXPECT_EQ(script.Run(*player_, 40), ModalResult::Failed);
  EXPECT_TRUE(script.Finished());
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_TRUE(IsMediaError(errors_[0])) << errors_[0];
}

}  // namespace
}  // namespace kv::test
