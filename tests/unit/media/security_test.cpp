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

#include "platform/media/filtergraph.h"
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
    graph.OnGraphComplete = [this] { ++completions; };
    graph.SetActive(true);
    url = "http://127.0.0.1:" + std::to_string(listener.Port()) + "/x.avi";
  }
  void TearDown() override { graph.SetActive(false); }

  // Renders `path`; it must fail, play nothing, and contact no one.
  void ExpectRefused(const std::string& path) {
    EXPECT_THROW(graph.RenderFile(path), EMediaError);
    EXPECT_FALSE(graph.Loaded());
    graph.Run();  // even a resumed player has nothing to go on to
    test::PumpFor(0.4);
    EXPECT_FALSE(graph.Loaded());
    EXPECT_FALSE(listener.Contacted()) << "the player connected to " << url;
    EXPECT_EQ(completions, 0);
  }

  Listener listener;
  TFilterGraph graph;
  std::string url;
  int completions = 0;
};

TEST_F(SecurityTest, ListenerNoticesAConnection) {
  // The probe itself must see a contact, or the tests below prove nothing.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(listener.Port()));
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_TRUE(listener.Contacted());
  close(fd);
}

TEST_F(SecurityTest, DisguisedPlaylistsAndUrlFilesAreRefused) {
  const std::string local = Clip("clip.avi");
  struct Row {
    const char* name;
    std::string text;
  } rows[] = {
      {"m3u-local-first.avi", "#EXTM3U\n#EXTINF:2,a\n" + local + "\n#EXTINF:2,b\n" + url + "\n"},
      {"m3u-url-first.avi", "#EXTM3U\n" + url + "\n" + local + "\n"},
      {"m3u-bare.avi", local + "\n" + url + "\n"},
      {"pls.avi", "[playlist]\nFile1=" + url + "\nFile2=" + local + "\nNumberOfEntries=2\n"},
      {"url-only.avi", url + "\n"},
      {"hls.avi", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n" + url + "\n#EXTINF:2,\n" +
                      local + "\n#EXT-X-ENDLIST\n"},
      {"ffconcat.avi", "ffconcat version 1.0\nfile '" + url + "'\nfile '" + local + "'\n"},
      {"ffconcat-local.avi", "ffconcat version 1.0\nfile 'clip.avi'\n"},
      {"edl.avi", "# mpv EDL v0\n" + local + ",0,1\n" + url + ",0,1\n"},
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
  graph.SetActive(false);
  {
    const test::TMediaSwitches references(
        {{"vo", "null"}, {"ao", "null"}, {"access-references", "yes"}});
    graph.SetActive(true);
  }
  const std::string local = Clip("clip.avi");
  struct Row {
    const char* name;
    std::string text;
  } rows[] = {
      {"redirect-local.avi", "#EXTM3U\n" + local + "\n"},
      {"redirect-url.avi", "#EXTM3U\n" + url + "\n"},
      {"redirect-pls.avi", "[playlist]\nFile1=" + url + "\nNumberOfEntries=1\n"},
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
      url,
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
