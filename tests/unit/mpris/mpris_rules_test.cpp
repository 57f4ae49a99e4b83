// How the program shows itself to MPRIS and obeys it: the volume's scale and steps, the
// state shown for each window, the words each request gives, the neighbours Next and
// Previous play with Play_Next on, and where a seek lands.
#include "korvalen/remote/mpris_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

using std::chrono::microseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;
using Kind = MprisRequest::Kind;
using Words = std::vector<std::string>;

// A fixed instant handed in as the time of reading, so the expected positions do not depend on the
// real clock. The seek cases ask again at kT0 + 2 s.
const Clock::time_point kT0 = Clock::time_point() + seconds(1000);

// The scale is linear in decibels, 1 + dB/100: -10 dB gives 0.9 and -90 dB gives 0.1. Values
// outside -100..0 dB are clamped, so 5 dB still reads 1.0 and -130 dB reads 0.0.
TEST(MprisVolumeTest, TheTenDecibelStepsAreTenthsOfTheScale) {
  const struct {
    double db, mpris;
  } cases[] = {{0, 1.0}, {-10, 0.9}, {-50, 0.5}, {-90, 0.1}, {-100, 0.0}, {5, 1.0}, {-130, 0.0}};
  for (const auto& c : cases) EXPECT_NEAR(MprisVolume(c.db), c.mpris, 1e-9) << c.db << " dB";
}

// The result is a signed count of 10 dB steps from the current volume to the tenth nearest the one
// asked for. From 0 dB, 0.46 rounds to 0.5 and takes five steps down, while 0.44 rounds to 0.4 and
// takes six. Requests off the scale are clamped first: from -30 dB (0.7), 2.0 counts as 1.0, three
// up, and -1.0 as 0.0, seven down.
TEST(MprisVolumeTest, SettingMovesToTheNearestStep) {
  const struct {
    double db, asked;
    int steps;
  } cases[] = {
      {0, 1.0, 0},     {0, 0.5, -5},    {0, 0.46, -5}, {0, 0.44, -6}, {-100, 1.0, 10},
      {-100, 0.04, 0}, {-100, 0.06, 1}, {-30, 0.7, 0}, {-30, 2.0, 3}, {-30, -1.0, -7},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VolumeStepsTo(c.db, c.asked), c.steps) << c.db << " dB to " << c.asked;
}

// The base state for most tests below, whose expected values follow from it: 12 s into a 60 s clip
// at -20 dB, which is 0.8 on the MPRIS scale. Passing no duration stands for a clip that is still
// opening.
RemoteState Player(bool paused, std::optional<microseconds> duration = seconds(60)) {
  RemoteState s;
  s.window = RemoteWindow::Player;
  // Two dots in the name, so the title test can tell dropping the last extension from cutting at
  // the first dot.
  s.clip.title = "夏の海.part1.avi";
  s.clip.url = "file:///clips/%E5%A4%8F.part1.avi";
  s.clip.position = seconds(12);
  s.clip.duration = duration;
  s.clip.paused = paused;
  s.clip.volumeDb = -20;
  return s;
}

// The clip keeps its default values here, unlike in the test of a box over the player. The track
// id handed in must not come back, since there is no clip for it to name.
TEST(MprisStateTest, TheListAndItsBoxesAreStopped) {
  for (const RemoteWindow window : {RemoteWindow::List, RemoteWindow::Box, RemoteWindow::Pairing}) {
    RemoteState list;
    list.window = window;
    const MprisState s = MprisStateOf(list, "/org/korvalen/clip/1", kT0);
    EXPECT_EQ(s.status, PlaybackStatus::Stopped);
    EXPECT_EQ(s.trackId, "");
    EXPECT_FALSE(s.canPlay || s.canPause || s.canSeek || s.canGoNext || s.canGoPrevious);
  }
}

// Volume and times are converted from the values in Player(): -20 dB becomes 0.8, and the position
// stays 12 s with takenAt telling when it held, so that a reader can work out later positions from
// the pair.
TEST(MprisStateTest, ThePlayerShowsItsClip) {
  const MprisState s = MprisStateOf(Player(false), "/org/korvalen/clip/3", kT0);
  EXPECT_EQ(s.status, PlaybackStatus::Playing);
  EXPECT_EQ(s.trackId, "/org/korvalen/clip/3");
  EXPECT_EQ(s.title, "夏の海.part1");
  EXPECT_EQ(s.url, "file:///clips/%E5%A4%8F.part1.avi");
  EXPECT_EQ(s.length, seconds(60));
  EXPECT_EQ(s.position, seconds(12));
  EXPECT_EQ(s.takenAt, kT0);
  EXPECT_DOUBLE_EQ(s.volume, 0.8);
  EXPECT_TRUE(s.canPlay && s.canPause && s.canSeek && s.canGoNext && s.canGoPrevious);
  EXPECT_EQ(MprisStateOf(Player(true), "", kT0).status, PlaybackStatus::Paused);
  // Opening: no length yet, so nothing to seek or skip in.
  const MprisState opening = MprisStateOf(Player(false, std::nullopt), "", kT0);
  EXPECT_TRUE(opening.canPause);
  EXPECT_FALSE(opening.canSeek || opening.canGoNext || opening.canGoPrevious);
}

// The clip survives the change of window, so status and track id still come from it: Paused
// because the clip is paused. Just the abilities go, because they depend on the player being the
// window in front.
TEST(MprisStateTest, ABoxOverThePlayerKeepsTheClipButTakesTheCommands) {
  RemoteState box = Player(true);
  box.window = RemoteWindow::Box;
  const MprisState s = MprisStateOf(box, "/org/korvalen/clip/2", kT0);
  EXPECT_EQ(s.status, PlaybackStatus::Paused);
  EXPECT_EQ(s.trackId, "/org/korvalen/clip/2");
  EXPECT_FALSE(s.canPlay || s.canPause || s.canSeek || s.canGoNext || s.canGoPrevious);
}

// The volume matters to SetVolume alone. The time and track id stay at their defaults, and the
// seek test fills them in itself.
MprisRequest Request(Kind kind, double volume = 0) {
  MprisRequest r;
  r.kind = kind;
  r.volume = volume;
  return r;
}

// PLAY is a toggle, so Play and Pause have to look at the paused flag and give no word when the
// clip is already in the wanted state; otherwise Play would pause a playing clip. Volume starts at
// 0.8: 1.0 is two steps up, 0.7 one step down, and 0.79 rounds back to 0.8. Seek and SetPosition
// give no words because their target comes from SeekTargetFor.
TEST(MprisWordsTest, EachRequestIsThePlayersOwnCommand) {
  const struct {
    const char* what;
    Kind kind;
    bool paused;
    double volume;
    Words words;
  } cases[] = {
      {"play-pause playing", Kind::PlayPause, false, 0, {"PLAY"}},
      {"play-pause paused", Kind::PlayPause, true, 0, {"PLAY"}},
      {"play when paused", Kind::Play, true, 0, {"PLAY"}},
      {"play when playing", Kind::Play, false, 0, {}},
      {"pause when playing", Kind::Pause, false, 0, {"PLAY"}},
      {"pause when paused", Kind::Pause, true, 0, {}},
      {"stop", Kind::Stop, false, 0, {"STOP"}},
      {"next", Kind::Next, false, 0, {"FLUSHFF"}},
      {"previous", Kind::Previous, false, 0, {"FLUSHRW"}},
      {"volume up two steps", Kind::SetVolume, false, 1.0, {"VOLUP", "VOLUP"}},
      {"volume down one step", Kind::SetVolume, false, 0.7, {"VOLDOWN"}},
      {"volume where it is", Kind::SetVolume, false, 0.79, {}},
      {"seek", Kind::Seek, false, 0, {}},
      {"set position", Kind::SetPosition, false, 0, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WordsFor(Request(c.kind, c.volume), Player(c.paused)), c.words) << c.what;
}

// An absent optional means Play_Next is off; a present one with both flags false means it is on
// but the folder holds no other file. The flags stand in the order previous, next, so {true,
// false} is the last file.
TEST(MprisNeighbourTest, WithPlayNextOnNextAndPreviousPlayTheFolderNeighbours) {
  const std::optional<RemoteNeighbours> off;
  const struct {
    const char* what;
    std::optional<RemoteNeighbours> neighbours;
    Kind kind;
    std::optional<RemoteNeighbour> plays;
    Words words;
  } cases[] = {
      {"off: next skips", off, Kind::Next, std::nullopt, {"FLUSHFF"}},
      {"off: previous skips", off, Kind::Previous, std::nullopt, {"FLUSHRW"}},
      {"on: next", RemoteNeighbours{true, true}, Kind::Next, RemoteNeighbour::Next, {}},
      {"on: previous", RemoteNeighbours{true, true}, Kind::Previous, RemoteNeighbour::Previous, {}},
      {"on, the last file: next does nothing",
       RemoteNeighbours{true, false},
       Kind::Next,
       std::nullopt,
       {}},
      {"on, the first file: previous does nothing",
       RemoteNeighbours{false, true},
       Kind::Previous,
       std::nullopt,
       {}},
      {"on, the only file: next does nothing", RemoteNeighbours{}, Kind::Next, std::nullopt, {}},
      {"on: stop is still stop", RemoteNeighbours{true, true}, Kind::Stop, std::nullopt, {"STOP"}},
  };
  for (const auto& c : cases) {
    RemoteState s = Player(false);
    s.clip.neighbours = c.neighbours;
    // The two functions share out the request: in each row at most one of them answers. With
    // neighbours present, Next and Previous must give no skip words even where there is no file to
    // go to.
    EXPECT_EQ(NeighbourFor(Request(c.kind), s), c.plays) << c.what;
    EXPECT_EQ(WordsFor(Request(c.kind), s), c.words) << c.what;
    // Nor over a box: only the player takes them.
    s.window = RemoteWindow::Box;
    EXPECT_EQ(NeighbourFor(Request(c.kind), s), std::nullopt) << c.what;
  }
}

// With Play_Next off, Next and Previous skip inside the clip and so need its length. With it on
// they depend on the neighbour flags alone, which is why an opening clip without a length can
// still offer both.
TEST(MprisNeighbourTest, CanGoNextAndPreviousSayWhetherThereIsSuchAFile) {
  const struct {
    const char* what;
    std::optional<RemoteNeighbours> neighbours;
    std::optional<microseconds> duration;
    bool canGoNext, canGoPrevious;
  } cases[] = {
      {"off: a clip of known length skips", std::nullopt, seconds(60), true, true},
      {"off: an opening clip does not", std::nullopt, std::nullopt, false, false},
      {"on: both", RemoteNeighbours{true, true}, seconds(60), true, true},
      {"on: the first file", RemoteNeighbours{false, true}, seconds(60), true, false},
      {"on: the last file", RemoteNeighbours{true, false}, seconds(60), false, true},
      {"on: the only file", RemoteNeighbours{}, seconds(60), false, false},
      {"on: an opening clip has its neighbours", RemoteNeighbours{true, true}, std::nullopt, true,
       true},
  };
  for (const auto& c : cases) {
    RemoteState s = Player(false, c.duration);
    s.clip.neighbours = c.neighbours;
    const MprisState shown = MprisStateOf(s, "/org/korvalen/clip/1", kT0);
    EXPECT_EQ(shown.canGoNext, c.canGoNext) << c.what;
    EXPECT_EQ(shown.canGoPrevious, c.canGoPrevious) << c.what;
    s.window = RemoteWindow::Box;
    const MprisState boxed = MprisStateOf(s, "/org/korvalen/clip/1", kT0);
    EXPECT_FALSE(boxed.canGoNext || boxed.canGoPrevious) << c.what << ", under a box";
  }
}

// The state is one in which the player would act: paused, so Play would give PLAY, and at 0.8, so
// a volume of 1.0 would give two VOLUP. Empty words therefore come from the window. Seek and
// SetPosition are left out because they give no words even in the player.
TEST(MprisWordsTest, NoWindowButThePlayerTakesAny) {
  for (const RemoteWindow window : {RemoteWindow::List, RemoteWindow::Box, RemoteWindow::Pairing}) {
    RemoteState s = Player(true);
    s.window = window;
    for (const Kind kind : {Kind::PlayPause, Kind::Play, Kind::Pause, Kind::Stop, Kind::Next,
                            Kind::Previous, Kind::SetVolume})
      EXPECT_EQ(WordsFor(Request(kind, 1.0), s), Words{}) << static_cast<int>(kind);
  }
}

// The states are taken at kT0 and the seeks arrive 2 s later. While playing, 12 s has become 14 s,
// so +10 s lands at 24 s; paused, it is still 12 s, so -5 s lands at 7 s. A relative seek stops at
// zero but may pass the end: 12 + 100 gives 112 s.
TEST(MprisSeekTest, SeeksLandWhereMprisSays) {
  const std::string track = "/org/korvalen/clip/4";
  const MprisState playing = MprisStateOf(Player(false), track, kT0);
  const MprisState paused = MprisStateOf(Player(true), track, kT0);
  const MprisState list = MprisStateOf(RemoteState(), track, kT0);
  const auto seek = [](microseconds offset) {
    MprisRequest r = Request(Kind::Seek);
    r.time = offset;
    return r;
  };
  // An absolute position is taken just for the clip named by the track id and within 0 to 60 s,
  // both ends included. Outside that it gives no target at all, where a relative seek before the
  // start is clamped to zero.
  const auto setPosition = [](const std::string& id, microseconds position) {
    MprisRequest r = Request(Kind::SetPosition);
    r.trackId = id;
    r.time = position;
    return r;
  };
  const struct {
    const char* what;
    MprisRequest request;
    // A reference to one of the three states above, which therefore have to outlive the table.
    const MprisState& shown;
    std::optional<microseconds> target;
  } cases[] = {
      {"forward while playing, from where it is now", seek(seconds(10)), playing, seconds(24)},
      {"back while paused", seek(-seconds(5)), paused, seconds(7)},
      {"back before the start", seek(-seconds(30)), paused, seconds(0)},
      {"forward past the end is passed on", seek(seconds(100)), paused, seconds(112)},
      {"in the list", seek(seconds(10)), list, std::nullopt},
      {"set position", setPosition(track, seconds(10)), playing, seconds(10)},
      {"set position to the end", setPosition(track, seconds(60)), playing, seconds(60)},
      {"set position past the end", setPosition(track, seconds(61)), playing, std::nullopt},
      {"set position before the start", setPosition(track, -seconds(1)), playing, std::nullopt},
      {"set position of another clip", setPosition("/org/korvalen/clip/3", seconds(10)), playing,
       std::nullopt},
      {"not a seek", Request(Kind::Play), paused, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SeekTargetFor(c.request, c.shown, kT0 + seconds(2)), c.target) << c.what;
}

// 2 and 12 share their last digit, so a path made from part of the number would collide here.
TEST(MprisTrackTest, EachClipHasAnObjectPathOfItsOwn) {
  EXPECT_EQ(TrackIdFor(1), "/org/korvalen/clip/1");
  EXPECT_NE(TrackIdFor(2), TrackIdFor(12));
}

}  // namespace
}  // namespace kv
