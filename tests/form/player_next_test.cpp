// The player's side of the next episode: at the end of a clip with a next one it asks over
// the clip's last picture, still shown and loaded, and ends as the answer says; a remote's
// Next and Previous end the show for a neighbour only where there is one, and reach it
// through the remote state.

#include <string>
#include <vector>

#include "korvalen/list/list_form.h"
#include "korvalen/remote/korvalen_remote.h"
#include "tests/form/player_support.h"

namespace kv::test {
namespace {

TEST_F(PlayerTest, AtTheEndWithANextClipItAsksOverTheLastPictureAndFollowsTheAnswer) {
  struct Row {
    const char* what;
    bool answer;
    ModalResult result;
    PlayerForm::Follow follow;
  } rows[] = {
      {"the next plays", true, ModalResult::PlayedToEnd, PlayerForm::Follow::Next},
      {"back to the list", false, ModalResult::Stopped, PlayerForm::Follow::None},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    player_->clipPath = Clip("clip.avi");
    player_->neighbours = {false, true};
    int asked = 0;
    bool heldLoaded = false, shown = false;
    double at = 0;
    player_->askPlayNext = [&] {
      ++asked;
      shown = player_->Visible();
      heldLoaded = Session().Loaded();
      at = Pos();
      return r.answer;
    };
    ModalScript script;
    script.Until("playback", [&] { return Playing(0.3); });
    EXPECT_EQ(script.Run(*player_), r.result);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(shown) << "the player stays beneath the question";
    EXPECT_TRUE(heldLoaded) << "its last picture is held";
    EXPECT_GT(at, 1.5) << "at the clip's end";
    EXPECT_EQ(player_->Following(), r.follow);
    EXPECT_FALSE(Session().Started());
  }
  // Without a next clip the end closes the player as it always did, asking nothing.
  player_->neighbours = {true, false};
  ModalScript script;
  script.Until("playback", [&] { return Playing(0.3); });
  EXPECT_EQ(script.Run(*player_), ModalResult::PlayedToEnd);
  EXPECT_EQ(player_->Following(), PlayerForm::Follow::None);
  EXPECT_TRUE(errors_.empty());
}

// A skip past the end is the clip's end there too: the question comes at once.
TEST_F(PlayerTest, ASkipPastTheEndAsksAsTheEndDoes) {
  player_->clipPath = Clip("clip.avi");
  player_->skipStep = std::chrono::seconds(300);
  player_->neighbours = {false, true};
  bool held = false;
  player_->askPlayNext = [&] {
    held = Session().Loaded();
    return true;
  };
  ModalScript script;
  script.Until("playback", [&] { return Playing(); }).Do([&] { Keys(kForward); });
  EXPECT_EQ(script.Run(*player_, 5), ModalResult::PlayedToEnd);
  EXPECT_TRUE(held);
  EXPECT_EQ(player_->Following(), PlayerForm::Follow::Next);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(PlayerTest, NextAndPreviousEndTheShowOnlyForANeighbourThere) {
  player_->clipPath = Clip("clip.avi");
  player_->neighbours = {true, false};
  EXPECT_FALSE(player_->PlayNeighbour(PlayerForm::Follow::Previous)) << "outside a show";
  bool nextRefused = false;
  ModalScript script;
  script.Until("playback", [&] { return Playing(); }).Do([&] {
    nextRefused = !player_->PlayNeighbour(PlayerForm::Follow::Next);
  });
  script.Wait(0.2).Do([&] { EXPECT_TRUE(player_->PlayNeighbour(PlayerForm::Follow::Previous)); });
  EXPECT_EQ(script.Run(*player_), ModalResult::Stopped);
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(nextRefused);
  EXPECT_EQ(player_->Following(), PlayerForm::Follow::Previous);
  // The next show starts following nothing.
  player_->neighbours = {};
  ModalScript stop;
  stop.Until("playback", [&] { return Playing(); }).Do([&] { Keys(kStop); });
  EXPECT_EQ(stop.Run(*player_), ModalResult::Stopped);
  EXPECT_EQ(player_->Following(), PlayerForm::Follow::None);
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// The list plays the neighbour the player asks for, each in a show of its own that is told its
// own neighbours, the list's cursor on the clip played last.
TEST_F(PlayerTest, TheListPlaysTheNeighbourAskedForAndItsCursorFollows) {
  MakeDir("root/a folder");
  for (const char* name : {"a.avi", "b.avi", "c.avi"})
    fs::copy_file(Clip("clip.avi"), Path(std::string("root/") + name));
  WriteIni("[Config]\nDirRoot=" + Path("root") +
           "\nPlay_Next=1\n[DirList_Key]\n0D=SELECT\n28=DOWN\n[Play_Key]\n1B=STOP\n");
  const KorvalenForms forms = CreateKorvalenForms(*app_, ExePath());
  ListForm& list = forms.list;
  PlayerForm& player = forms.player;
  ASSERT_TRUE(PumpUntil([&] { return !list.GetState().busy; }, 10)) << "the folder listed";
  list.DoKey(0x28);
  list.DoKey(0x28);  // on b.avi, after the folder and a.avi
  ASSERT_EQ(list.GetState().cursor.cursor, 2);
  std::vector<std::string> played;
  const auto playing = [&] { return player.Visible() && player.Result() == ModalResult::None; };
  ModalScript script;
  script.Until("b", playing).Do([&] {
    played.push_back(player.clipPath);
    EXPECT_TRUE(player.neighbours.previous);
    EXPECT_TRUE(player.neighbours.next);
    EXPECT_TRUE(player.PlayNeighbour(PlayerForm::Follow::Previous));
  });
  script.Until("a", [&] { return playing() && player.clipPath != played.back(); }).Do([&] {
    played.push_back(player.clipPath);
    EXPECT_FALSE(player.neighbours.previous) << "the folder before a is no clip";
    EXPECT_TRUE(player.neighbours.next);
    EXPECT_FALSE(player.PlayNeighbour(PlayerForm::Follow::Previous));
    player.DoKey(0x1B);
  });
  script.Drive(player, [&] { list.DoKey(0x0D); });
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(played, (std::vector<std::string>{Path("root/b.avi"), Path("root/a.avi")}));
  EXPECT_EQ(list.GetState().cursor.cursor, 1) << "on a.avi, played last";
  EXPECT_FALSE(player.Visible());
  EXPECT_TRUE(errors_.empty());
}

// A remote's Next and Previous: the published state carries the clip's neighbours, a request
// plays one, and one handed over for a show that has ended meanwhile is dropped.
TEST_F(PlayerTest, ARemotePlaysTheNeighboursItsStateCarries) {
  MakeDir("root");
  for (const char* name : {"a.avi", "b.avi"})
    fs::copy_file(Clip("clip.avi"), Path(std::string("root/") + name));
  WriteIni("[Config]\nDirRoot=" + Path("root") +
           "\nPlay_Next=1\n[DirList_Key]\n0D=SELECT\n[Play_Key]\n1B=STOP\n");
  const KorvalenForms forms = CreateKorvalenForms(*app_, ExePath());
  ListForm& list = forms.list;
  PlayerForm& player = forms.player;
  KorvalenRemote remote(*app_, forms);
  RemoteControl& control = remote.Control();
  ASSERT_TRUE(PumpUntil([&] { return !list.GetState().busy; }, 10)) << "the folder listed";
  const auto shows = [&](const char* name, RemoteNeighbours neighbours) {
    const std::shared_ptr<const RemoteState> s = control.State();
    return player.Visible() && player.Result() == ModalResult::None &&
           s->window == RemoteWindow::Player && s->clip.title == name &&
           s->clip.neighbours == neighbours;
  };
  ModalScript script;
  script.Until("a",
               [&] {
                 return shows("a.avi", {false, true});
               })
      .Do([&] {
        EXPECT_EQ(control.PlayNeighbour(RemoteNeighbour::Previous), RemoteAnswer::NotShown);
        EXPECT_EQ(control.PlayNeighbour(RemoteNeighbour::Next), RemoteAnswer::Accepted);
      });
  script.Until("b",
               [&] {
                 return shows("b.avi", {true, false});
               })
      .Do([&] {
        EXPECT_EQ(control.PlayNeighbour(RemoteNeighbour::Next), RemoteAnswer::NotShown);
        EXPECT_EQ(control.PlayNeighbour(RemoteNeighbour::Previous), RemoteAnswer::Accepted);
        player.DoKey(0x1B);  // STOP before the request is carried out
      });
  script.Drive(player, [&] { list.DoKey(0x0D); });
  EXPECT_TRUE(script.Finished());
  PumpFor(0.3);
  EXPECT_FALSE(player.Visible()) << "the dropped request played nothing";
  EXPECT_EQ(list.GetState().cursor.cursor, 1) << "on b.avi, played last";
  EXPECT_TRUE(errors_.empty());
}

}  // namespace
}  // namespace kv::test
