// The pointer over our windows: the count of hide and show requests, and the idle rule a
// shown form with hidePointerWhenIdle runs over it.
#include <SDL.h>

#include "platform/framework/form.h"
#include "platform/framework/screen.h"
#include "tests/form/form_support.h"

namespace kv::test {
namespace {

bool PointerShown() {
  return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
}

using PointerTest = FormTest;

TEST_F(PointerTest, ThePointerIsHiddenWhileHidesOutnumberShows) {
  struct Step {
    bool hide;  // HidePointer, else ShowPointer
    int count;
    bool shown;
  };
  const Step steps[] = {
      {true, -1, false}, {true, -2, false}, {false, -1, false}, {false, 0, true},
      {false, 1, true},  {true, 0, true},   {true, -1, false},  {false, 0, true},
  };
  ASSERT_TRUE(PointerShown());
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    EXPECT_EQ(steps[i].hide ? HidePointer() : ShowPointer(), steps[i].count);
    EXPECT_EQ(PointerShown(), steps[i].shown);
  }
}

class IdlePointerTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    form_ = std::make_unique<Form>();
    form_->SetBounds({0, 0, 320, 240});
  }
  void TearDown() override {
    form_.reset();
    FormTest::TearDown();
  }

  // The mouse moved over the form, as the window system reports it.
  void MoveMouse() {
    PushMotion(SDL_GetWindowID(form_->EnsureNativeWindow()));
    PumpFor(0);
  }

  std::unique_ptr<Form> form_;
};

TEST_F(IdlePointerTest, PointerHidesWhenIdleAndReturnsOnActivity) {
  form_->hidePointerWhenIdle = true;
  // The list hides the pointer for the whole run; over the form it still shows on movement.
  HidePointer();
  MoveMouse();
  EXPECT_FALSE(PointerShown()) << "before the form is shown the count rules";
  form_->Show();
  EXPECT_TRUE(PointerShown());
  EXPECT_TRUE(PumpUntil([] { return !PointerShown(); }, 2)) << "hidden after the idle time";

  MoveMouse();
  EXPECT_TRUE(PointerShown()) << "activity brings it back at once";
  // Activity that keeps coming keeps it shown.
  for (int i = 0; i < 5; ++i) {
    PumpFor(0.03);
    EXPECT_TRUE(PointerShown());
    MoveMouse();
  }
  EXPECT_TRUE(PumpUntil([] { return !PointerShown(); }, 2));

  form_->Hide();
  EXPECT_FALSE(PointerShown()) << "a hidden form gives the count back its say";
  MoveMouse();
  PumpFor(0.3);
  EXPECT_FALSE(PointerShown());
  ShowPointer();
  EXPECT_TRUE(PointerShown());
}

TEST_F(IdlePointerTest, EachShowStartsTheRuleAgainAndAFormGoingEndsIt) {
  form_->hidePointerWhenIdle = true;
  HidePointer();
  for (int show = 0; show < 2; ++show) {
    SCOPED_TRACE("show " + std::to_string(show));
    form_->Show();
    EXPECT_TRUE(PointerShown()) << "a show counts as a movement";
    EXPECT_TRUE(PumpUntil([] { return !PointerShown(); }, 2));
    MoveMouse();
    EXPECT_TRUE(PointerShown());
    form_->Hide();
    EXPECT_FALSE(PointerShown());
  }
  form_->Show();
  ShowPointer();
  MoveMouse();
  EXPECT_TRUE(PumpUntil([] { return !PointerShown(); }, 2)) << "the rule overrules the count";
  form_.reset();
  EXPECT_TRUE(PointerShown()) << "a form destroyed while shown gives the count back its say";
}

TEST_F(IdlePointerTest, WithoutTheSettingMovementLeavesThePointerToTheCount) {
  form_->Show();
  for (const bool hidden : {true, false}) {
    SCOPED_TRACE(hidden ? "hidden by the count" : "shown by the count");
    if (hidden) HidePointer();
    MoveMouse();
    PumpFor(0.2);
    EXPECT_EQ(PointerShown(), !hidden);
    if (hidden) ShowPointer();
  }
}

}  // namespace
}  // namespace kv::test
