// The next-episode box on its own: its keys (the player's PLAY and STOP, the confirmation
// box's SELECT and CANCEL) and its countdown, each second a new prompt, the end playing on.

#include "korvalen/dialog/next_episode_box.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/framework/timer.h"
#include "tests/fixtures/watchdog.h"
#include "tests/form/form_support.h"

namespace kv::test {
namespace {

// The fixture makes the box with a player's and a confirmation box's key bindings, records the
// prompts it paints and runs it modally under a watchdog. CreateBox() must come before Show(),
// which uses the box it stored. Show() returns only when the box closes, so the keys are queued
// beforehand or pushed from an onShow or timer callback. A key closes the box with Ok or Cancel,
// and a countdown that runs out closes it with Ok.
class NextEpisodeBoxTest : public FormTest {
 protected:
  NextEpisodeBox& CreateBox() {
    box_ = app_->CreateForm<NextEpisodeBox>();
    box_->playerKeys = &playerKeys_;
    box_->dialogKeys = &dialogKeys_;
    box_->nextText = "第2話";
    // The box's own handler is kept and called first, so it still paints. A repaint with an
    // unchanged prompt adds no entry, which leaves one entry per step of the count.
    box_->onPaint = [this, paint = box_->onPaint] {
      paint();
      if (prompts_.empty() || prompts_.back() != box_->prompt) prompts_.push_back(box_->prompt);
    };
    return *box_;
  }
  ModalResult Show() {
    // A box that never closes would hang the test, so the watchdog ends the application after 12
    // seconds, well beyond the default count of 5, and the check below reports it.
    Watchdog guard(12, Watchdog::TerminateApplication);
    const ModalResult r = box_->ShowModal();
    EXPECT_FALSE(app_->Terminated()) << "the box did not close by itself";
    return r;
  }

  // Up is VOLUP for the player and SELECT for the box: the player's binding wins.
  PlayerKeyBindings playerKeys_{
      {{"0020", "PLAY"}, {"001B", "STOP"}, {"0026", "VOLUP"}, {"1001", "play"}},
      kPlayerCommandWords};
  DialogKeyBindings dialogKeys_{
      {{"000D", "SELECT"}, {"001B", "CANCEL"}, {"0008", "cancel"}, {"0026", "SELECT"}},
      kDialogCommandWords};
  NextEpisodeBox* box_ = nullptr;
  std::vector<std::string> prompts_;
};

TEST_F(NextEpisodeBoxTest, PlayOrSelectPlaysAtOnceStopOrCancelReturns) {
  struct Row {
    const char* what;
    std::vector<SDL_Scancode> keys;
    ModalResult result;
  } rows[] = {
      {"PLAY", {SDL_SCANCODE_SPACE}, ModalResult::Ok},
      {"SELECT", {SDL_SCANCODE_RETURN}, ModalResult::Ok},
      {"STOP, also CANCEL", {SDL_SCANCODE_ESCAPE}, ModalResult::Cancel},
      {"CANCEL", {SDL_SCANCODE_BACKSPACE}, ModalResult::Cancel},
      {"the player's VOLUP over SELECT, then STOP",
       {SDL_SCANCODE_UP, SDL_SCANCODE_ESCAPE},
       ModalResult::Cancel},
      {"an unbound key, then SELECT", {SDL_SCANCODE_A, SDL_SCANCODE_RETURN}, ModalResult::Ok},
  };
  NextEpisodeBox& box = CreateBox();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Queued before the box is shown; the last key of each row is the one that closes it.
    for (const SDL_Scancode key : r.keys) PushKey(key);
    const auto shown = std::chrono::steady_clock::now();
    EXPECT_EQ(Show(), r.result);
    // Answered by the key, long before the countdown's first second.
    EXPECT_LT(std::chrono::steady_clock::now() - shown, std::chrono::milliseconds(900));
    // The same box serves every row, so this also shows that each show starts again from 5.
    EXPECT_EQ(box.SecondsLeft(), 5);
    EXPECT_FALSE(box.Visible());
  }
  EXPECT_EQ(prompts_.front(), "次は 第2話  5");
}

TEST_F(NextEpisodeBoxTest, CountsDownASecondAtATimeAndPlaysOnAtZero) {
  NextEpisodeBox& box = CreateBox();
  box.countdown = 3;
  box.step = std::chrono::milliseconds(150);
  const auto shown = std::chrono::steady_clock::now();
  EXPECT_EQ(Show(), ModalResult::Ok);
  // Three steps of 150 ms make 450 ms the shortest possible run.
  EXPECT_GE(std::chrono::steady_clock::now() - shown, std::chrono::milliseconds(450));
  // Zero is never painted: the step that reaches it closes the box.
  EXPECT_EQ(prompts_,
            (std::vector<std::string>{"次は 第2話  3", "次は 第2話  2", "次は 第2話  1"}));
  EXPECT_EQ(box.SecondsLeft(), 0);

  // Shown again, it counts from the start; a key during the count stops it there.
  prompts_.clear();
  box.language = Language::English;
  box.nextText = "Part 3";
  // The key is pushed once the box's own handler has run, and is taken before the first step, so
  // only the prompt with 3 is painted.
  box.onShow = [show = box.onShow] {
    show();
    PushKey(SDL_SCANCODE_ESCAPE);
  };
  EXPECT_EQ(Show(), ModalResult::Cancel);
  EXPECT_EQ(prompts_, (std::vector<std::string>{"Next: Part 3  3"}));
}

// As the player shows it: from inside another form's modal show, which disabled it.
TEST_F(NextEpisodeBoxTest, TakesItsKeysWhenShownFromInsideAnotherModalShow) {
  NextEpisodeBox& box = CreateBox();
  Form& beneath = *app_->CreateForm<Form>();
  ModalResult answer = ModalResult::None;
  // Runs inside the modal loop of the form beneath, started from its onShow, because ShowModal()
  // blocks the test body. Done() must follow, or the outer loop would go on until the watchdog.
  Timer ask([&] {
    PushKey(SDL_SCANCODE_RETURN);
    answer = Show();
    beneath.Done(ModalResult::Ok);
  });
  beneath.onShow = [&] { ask.Start(std::chrono::milliseconds::zero()); };
  Watchdog guard(12, Watchdog::TerminateApplication);
  EXPECT_EQ(beneath.ShowModal(), ModalResult::Ok);
  EXPECT_EQ(answer, ModalResult::Ok);
  EXPECT_EQ(box.SecondsLeft(), 5) << "answered by SELECT, not by the countdown";
  // Both forms must be enabled again once the nested shows have ended.
  EXPECT_TRUE(beneath.Enabled());
  EXPECT_TRUE(box.Enabled());
}

TEST_F(NextEpisodeBoxTest, StandsInTheMonitorsLowerPartSizedToItsPrompt) {
  NextEpisodeBox& box = CreateBox();
  box.margin = 10;
  box.onShow = [&box, show = box.onShow] {
    show();
    box.Done(ModalResult::Cancel);
  };
  Show();
  const Rect screen = Monitors::Bounds(0);
  const Rect r = box.Bounds();
  // Halving an odd difference loses a half: a box 201 wide on a 1024 screen spans 411 to 612, and
  // the sum 1023 is one short.
  EXPECT_LE(std::abs(r.left + r.right - (screen.left + screen.right)), 1) << "centred across";
  EXPECT_GT(r.top, (screen.top + screen.bottom) / 2);
  EXPECT_LE(r.bottom, screen.bottom);
  Canvas c;
  c.font.name = box.GetCanvas().font.name;
  // The prompt's width plus the margin of 10 on either side.
  EXPECT_EQ(r.Width(), c.MeasureText("次は 第2話  5").width + 20);
}

}  // namespace
}  // namespace kv::test
