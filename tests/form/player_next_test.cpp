// The player's side of the next episode: at the end of a clip with a next one it asks over
// the clip's last picture, still shown and loaded, and ends as the answer says; a remote's
// Next and Previous end the show for a neighbour only where there is one.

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
