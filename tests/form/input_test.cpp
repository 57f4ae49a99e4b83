// The framework's input on the real dispatcher: which form a key, a button or a wheel step
// reaches and as which code, through Application::DeliverKey (the toolkit's keys and any other
// source's) and Application::PostKey (keys handed over by another thread).
#include "keys/input.h"

#include <atomic>
#include <thread>
#include <vector>

#include "platform/framework/application.h"
#include "platform/framework/form.h"
#include "tests/form/form_support.h"

namespace kv::test {
namespace {

// A bare form that records every code its input route hands on.
class RecordingForm : public Form {
 public:
  // The code is stored before the hook runs, so a hook that opens a modal form and stays in it
  // leaves its own code already recorded. An empty hook is skipped.
  explicit RecordingForm(Rect bounds) {
    SetBounds(bounds);
    ConnectInput(*this, [this](KeyCode code) {
      codes.push_back(code);
      if (onCode) onCode(code);
    });
  }
  std::vector<KeyCode> codes;
  std::function<void(KeyCode)> onCode;  // runs after the code is recorded
};

// Two overlapping layers for the tests: the box's area lies wholly inside the bottom form's.
class InputTest : public FormTest {
 protected:
  // Created on first use, so a test that never asks for the box runs with the bottom form alone.
  RecordingForm& Bottom() {
    if (!bottom_) bottom_ = std::make_unique<RecordingForm>(Rect{0, 0, 320, 240});
    return *bottom_;
  }
  RecordingForm& Box() {
    if (!box_) box_ = std::make_unique<RecordingForm>(Rect{40, 40, 200, 100});
    return *box_;
  }
  // Asks for the native window first, because the pushed events are addressed by its ID.
  std::uint32_t Win() { return SDL_GetWindowID(Bottom().EnsureNativeWindow()); }

  std::unique_ptr<RecordingForm> bottom_, box_;
};

// Each row is compared as a whole list, so a doubled or stray code fails as surely as a missing
// one: a wheel event of -3 must give a single 0x1004, not three.
TEST_F(InputTest, EveryToolkitEventReachesTheCommandOnceAsOneCode) {
  struct Row {
    const char* what;
    std::function<void(std::uint32_t)> push;
    std::vector<KeyCode> codes;
  };
  const Row rows[] = {
      {"Enter", [](std::uint32_t w) { PushKey(SDL_SCANCODE_RETURN, w); }, {0x0D}},
      {"Tab", [](std::uint32_t w) { PushKey(SDL_SCANCODE_TAB, w); }, {0x09}},
      {"each arrow",
       [](std::uint32_t w) {
         // Pushed in the order of their codes, left 0x25 to down 0x28, so the expected list also
         // checks the order of arrival.
         for (SDL_Scancode sc :
              {SDL_SCANCODE_LEFT, SDL_SCANCODE_UP, SDL_SCANCODE_RIGHT, SDL_SCANCODE_DOWN})
           PushKey(sc, w);
       },
       {0x25, 0x26, 0x27, 0x28}},
      {"a key's release", [](std::uint32_t w) { PushKeyUp(SDL_SCANCODE_RETURN, w); }, {}},
      {"left button", [](std::uint32_t w) { PushButton(SDL_BUTTON_LEFT, w); }, {0x1001}},
      {"middle button", [](std::uint32_t w) { PushButton(SDL_BUTTON_MIDDLE, w); }, {0x1002}},
      {"right button", [](std::uint32_t w) { PushButton(SDL_BUTTON_RIGHT, w); }, {0x1003}},
      {"three notches toward the user in one event",
       [](std::uint32_t w) { PushWheel(-3, w); },
       {0x1004}},
      {"a notch away", [](std::uint32_t w) { PushWheel(1, w); }, {0x1005}},
      {"a zero step", [](std::uint32_t w) { PushWheel(0, w); }, {}},
  };
  Bottom().Show();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // All rows share one form; without this, codes of earlier rows would count against the next.
    Bottom().codes.clear();
    r.push(Win());
    Pump();
    EXPECT_EQ(Bottom().codes, r.codes);
  }
}

TEST_F(InputTest, AKeyOfNoWindowGoesToTheTopLayerAndAReleaseToNoForm) {
  Bottom().Show();
  // No pumping here: the code is expected in the form as soon as DeliverKey returns.
  app_->DeliverKey(0x41);
  app_->DeliverKey(0x41, KeyAction::Release);
  app_->DeliverKey(0);  // no key
  EXPECT_EQ(Bottom().codes, std::vector<KeyCode>{0x41});
  Box().Show();
  app_->DeliverKey(0x42);
  EXPECT_EQ(Box().codes, std::vector<KeyCode>{0x42}) << "the top layer takes the keys";
  EXPECT_EQ(Bottom().codes, std::vector<KeyCode>{0x41});
  Box().Hide();
  Bottom().Hide();
}

TEST_F(InputTest, WhileAFormIsModalEveryKeyIsItsAndTheOthersGetNone) {
  Bottom().Show();
  // Taken before the box exists, so that the key pushed later is addressed to the form below it.
  const std::uint32_t bottomWindow = Win();
  ModalResult result = ModalResult::None;
  // Runs inside the DeliverKey call further down, with the modal loop nested in it. Codes other
  // than Enter return at once, so only Enter opens the box.
  Bottom().onCode = [&](KeyCode code) {
    if (code != 0x0D) return;
    // Typed into the bottom layer's window, and of no window: both reach the box.
    PushKey(SDL_SCANCODE_A, bottomWindow);
    app_->PostKey(0x42);
    app_->PostKey(0x1B);
    // Set before ShowModal, which returns only after Done; 0x1B comes last of the three keys, so
    // the other two are recorded before the box closes.
    Box().onCode = [&](KeyCode boxCode) {
      if (boxCode == 0x1B) Box().Done(ModalResult::Ok);
    };
    result = Box().ShowModal();
  };
  // The box has opened, taken its keys and closed by the time this returns, so the results can be
  // checked directly.
  app_->DeliverKey(0x0D);
  EXPECT_EQ(result, ModalResult::Ok);
  EXPECT_EQ(Box().codes, (std::vector<KeyCode>{0x41, 0x42, 0x1B}));
  EXPECT_EQ(Bottom().codes, std::vector<KeyCode>{0x0D}) << "a disabled form drops its keys";
  Bottom().Hide();
}

TEST_F(InputTest, KeysPostedFromAnotherThreadArriveInOrderThroughTheSameEntry) {
  Bottom().Show();
  std::vector<KeyCode> sent;
  // Forty distinct codes, 0x30 to 0x57, so a lost, doubled or swapped key shows in the comparison.
  for (KeyCode code = 0x30; code < 0x30 + 40; ++code) sent.push_back(code);
  std::thread remote([&] {
    for (const KeyCode code : sent) {
      app_->PostKey(code);
      app_->PostKey(code, KeyAction::Release);
    }
  });
  // Joined before any pumping: PostKey must not wait for this thread to take the key, or the join
  // would never end.
  remote.join();
  EXPECT_TRUE(PumpUntil([&] { return Bottom().codes.size() >= sent.size(); }, 5));
  EXPECT_EQ(Bottom().codes, sent) << "each press once, in order; no release reaches the form";
  Bottom().Hide();
}

TEST_F(InputTest, APostedKeyReachesTheModalFormNotTheOneBelow) {
  Bottom().Show();
  // Posted only once the box is being shown, while the bottom form is still visible beneath it.
  Box().onShow = [&] { app_->PostKey(0x41); };
  // Whichever code arrives closes the box; without this ShowModal would not return.
  Box().onCode = [&](KeyCode) { Box().Done(ModalResult::Cancel); };
  Box().ShowModal();
  EXPECT_EQ(Box().codes, std::vector<KeyCode>{0x41}) << "the modal form took the posted key";
  EXPECT_TRUE(Bottom().codes.empty());
  Bottom().Hide();
}

}  // namespace
}  // namespace kv::test
