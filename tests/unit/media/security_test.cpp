// A file may never lead the player to another resource: playlists disguised as clips, files
// holding a URL, and paths that are no plain absolute file path all fail, and a loopback
// listener sees no connection.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "platform/media/media_session.h"
#include "tests/fixtures/loopback.h"
#include "tests/fixtures/media_switches.h"
#include "tests/unit/media/support.h"

namespace kv {
namespace {

using test::Clip;

using Listener = test::LoopbackListener;

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class SecurityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_.onEnded = [this] { ++ends_; };
    session_.Start();
    url_ = "http://127.0.0.1:" + std::to_string(listener_.Port()) + "/x.avi";
  }
  void TearDown() override { session_.Shutdown(); }

  // Opens `path`; it must fail, play nothing, and contact no one.
  void ExpectRefused(const std::string& path) {
    EXPECT_THROW(session_.Open(path), MediaError);
    EXPECT_FALSE(session_.Loaded());
    session_.Play();  // even a resumed player has nothing to go on to
    test::PumpFor(0.4);
    EXPECT_FALSE(session_.Loaded());
    EXPECT_FALSE(listener_.Contacted()) << "the player connected to " << url_;
    EXPECT_EQ(ends_, 0);
  }

  Listener listener_;
  MediaSession session_;
  std::string url_;
  int ends_ = 0;
};

TEST_F(SecurityTest, ListenerNoticesAConnection) {
  // The probe itself must see a contact, or the tests below prove nothing.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(listener_.Port()));
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_TRUE(listener_.Contacted());
  close(fd);
}

TEST_F(SecurityTest, DisguisedPlaylistsAndUrlFilesAreRefused) {
  const std::string local = Clip("clip.avi");
  struct Row {
    const char* name;
    std::string text;
  } rows[] = {
      {"m3u-local-first.avi", "#EXTM3U\n#EXTINF:2,a\n" + local + "\n#EXTINF:2,b\n" + url_ + "\n"},
      {"m3u-url-first.avi", "#EXTM3U\n" + url_ + "\n" + local + "\n"},
      {"m3u-bare.avi", local + "\n" + url_ + "\n"},
      {"pls.avi", "[playlist]\nFile1=" + url_ + "\nFile2=" + local + "\nNumberOfEntries=2\n"},
      {"url-only.avi", url_ + "\n"},
      {"hls.avi", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n" + url_ + "\n#EXTINF:2,\n" +
                      local + "\n#EXT-X-ENDLIST\n"},
      {"ffconcat.avi", "ffconcat version 1.0\nfile '" + url_ + "'\nfile '" + local + "'\n"},
      {"ffconcat-local.avi", "ffconcat version 1.0\nfile 'clip.avi'\n"},
      {"edl.avi", "# mpv EDL v0\n" + local + ",0,1\n" + url_ + ",0,1\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string path = test::ClipDir() + "/" + r.name;
    WriteFile(path, r.text);
    ExpectRefused(path);
  }
}

TEST_F(SecurityTest, RedirectsAreRefusedEvenWhenTheDemuxerFollowsThem) {
  // The second line of defence: with playlist parsing allowed again, every entry the
  // playlist leads to is still refused before it is opened.
  session_.Shutdown();
  {
    const test::MediaSwitches references(
        {{"vo", "null"}, {"ao", "null"}, {"access-references", "yes"}});
    session_.Start();
  }
  const std::string local = Clip("clip.avi");
  struct Row {
    const char* name;
    std::string text;
  } rows[] = {
      {"redirect-local.avi", "#EXTM3U\n" + local + "\n"},
      {"redirect-url.avi", "#EXTM3U\n" + url_ + "\n"},
      {"redirect-pls.avi", "[playlist]\nFile1=" + url_ + "\nNumberOfEntries=1\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string path = test::ClipDir() + "/" + r.name;
    WriteFile(path, r.text);
    ExpectRefused(path);
  }
}

TEST_F(SecurityTest, OnlyPlainAbsoluteFilePathsAreOpened) {
  const std::string rows[] = {
      url_,
      "clip.avi",
      "-",
      "file://" + Clip("clip.avi"),
      "edl://" + Clip("clip.avi"),
      "",
      test::ClipDir(),  // a folder would be listed as a playlist
  };
  for (const std::string& path : rows) {
    SCOPED_TRACE(path);
    ExpectRefused(path);
  }
}

}  // namespace
}  // namespace kv
