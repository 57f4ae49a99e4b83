// The long press on the real key path: a key whose long code the form binds acts at its
// release, or as its long code once held 0.8 s; the display server's keys and the keys
// posted by a remote's reader alike. The rule's timing cases are the unit test's
// (tests/unit/keys/long_press_test.cpp); here, that the framework feeds it and its timer.
#include "keys/long_press.h"

#include <optional>
#include <vector>

#include "keys/input.h"
#include "korvalen/list/list_form.h"
#include "pellimor/key_code_window.h"
#include "platform/framework/application.h"
#include "platform/framework/form.h"
#include "tests/form/form_support.h"

namespace kv::test {
namespace {

// CodesForm records the codes that ConnectInput hands it, while its longPress callback tells the
// framework how to treat a held key. The tests feed it SDL key events or PostKey() calls, turn the
// loop and compare the recorded codes. With Instead, a key gives its short code at the release or
// its long code once held, not both; with Also, the short code comes at the press and the long
// code follows. The last test takes the same path through the real list form, where the cursor
// shows which code arrived.
constexpr KeyCode kOk = 0x2160;

class CodesForm : public Form {
 public:
  explicit CodesForm(LongPressUse enterAndOk) {
    SetBounds({0, 0, 320, 240});
    ConnectInput(*this, [this](KeyCode code) { codes.push_back(code); });
    // Enter and kOk get the rule under test; other keys get None, which makes DOWN the plain key
    // to compare with.
    longPress = [enterAndOk](KeyCode code) {
      return code == 0x0D || code == kOk ? enterAndOk : LongPressUse::None;
    };
  }
  std::vector<KeyCode> codes;
};

class LongPressTest : public FormTest {
 protected:
  std::uint32_t Win(Form& f) { return SDL_GetWindowID(f.EnsureNativeWindow()); }
};

TEST_F(LongPressTest, AKeyWhoseLongCodeIsBoundActsAtItsReleaseOrHeldAsItsLongCode) {
  CodesForm f(LongPressUse::Instead);
  f.Show();
  PushKey(SDL_SCANCODE_RETURN, Win(f));
  Pump();
  EXPECT_TRUE(f.codes.empty()) << "the press waits for the release";
  PushKeyUp(SDL_SCANCODE_RETURN, Win(f));
  Pump();
  EXPECT_EQ(f.codes, std::vector<KeyCode>{0x0D});

  f.codes.clear();
  PushKey(SDL_SCANCODE_RETURN, Win(f));
  EXPECT_TRUE(PumpUntil([&] { return !f.codes.empty(); }, 5)) << "the long code comes held";
  // The key is still down after its long code, so both this repeat and the release must be
  // swallowed; either one getting through would add a second entry.
  PushRepeat(SDL_SCANCODE_RETURN, Win(f));
  PushKeyUp(SDL_SCANCODE_RETURN, Win(f));
  PumpFor(0.2);
  EXPECT_EQ(f.codes, std::vector<KeyCode>{LongCode(0x0D)}) << "once, and nothing at the release";
  f.Hide();
}

TEST_F(LongPressTest, AKeyWhoseLongCodeIsNotBoundActsAtItsPressAndAtEachRepeat) {
  CodesForm f(LongPressUse::Instead);
  f.Show();
  PushKey(SDL_SCANCODE_DOWN, Win(f));
  Pump();
  EXPECT_EQ(f.codes, std::vector<KeyCode>{0x28}) << "at once, before its release";
  PushRepeat(SDL_SCANCODE_DOWN, Win(f));
  // Held past 0.8 s on purpose: a long code would have fired by now, yet the list stays at the
  // press and the one repeat.
  PumpFor(1.0);
  PushKeyUp(SDL_SCANCODE_DOWN, Win(f));
  Pump();
  EXPECT_EQ(f.codes, (std::vector<KeyCode>{0x28, 0x28}));
  f.Hide();
}

TEST_F(LongPressTest, ARemotesKeyPostedFromItsThreadIsHeldTheSameWay) {
  CodesForm f(LongPressUse::Instead);
  f.Show();
  app_->PostKey(kOk);
  EXPECT_TRUE(PumpUntil([&] { return !f.codes.empty(); }, 5));
  app_->PostKey(kOk, KeyAction::Release);
  PumpFor(0.1);
  // 0xA160 is 0x2160 plus 0x8000, written out so that the value an ini file binds is pinned too.
  EXPECT_EQ(f.codes, std::vector<KeyCode>{0xA160});
  f.Hide();
}

TEST_F(LongPressTest, TheKeyCodeToolShowsTheCodeAtThePressAndTheLongCodeOnceHeld) {
  CodesForm f(LongPressUse::Also);
  f.Show();
  app_->PostKey(kOk);
  Pump();
  EXPECT_EQ(f.codes, std::vector<KeyCode>{kOk});
  // No release is posted, so the second code can come from the hold alone.
  EXPECT_TRUE(PumpUntil([&] { return f.codes.size() == 2; }, 5));
  EXPECT_EQ(f.codes, (std::vector<KeyCode>{kOk, 0xA160}));
  f.Hide();
  KeyCodeWindow pellimor;
  ASSERT_TRUE(pellimor.longPress);
  EXPECT_EQ(pellimor.longPress(kOk), LongPressUse::Also) << "Pellimor works this way";
}

TEST_F(LongPressTest, TheListActsOnAShortOkAtItsReleaseAndOnAHeldOneAsItsLongCode) {
  for (const char* name : {"a", "b", "c"}) WriteFile(std::string("root/") + name + ".avi");
  // The short code moves down and the long code up, so the cursor's direction tells which one
  // arrived. Over three files it goes 0, 2, 1, 0.
  WriteIni("[Config]\nDirRoot=" + Path("root") +
           "\n[DirList_Key]\n2160=DOWN\nA160=UP\n26=UP\n[Dialog_Key]\n");
  std::optional<KorvalenForms> forms;
  forms.emplace(CreateKorvalenForms(*app_, ExePath()));
  ListForm& list = forms->list;
  // The cursor is read only once the first listing has arrived.
  EXPECT_TRUE(PumpUntil([&] { return !list.GetState().busy; }, 10));
  const auto cursor = [&] { return list.GetState().cursor.cursor; };
  for (int i = 0; i < 2; ++i) {
    app_->PostKey(kOk);
    app_->PostKey(kOk, KeyAction::Release);
  }
  EXPECT_TRUE(PumpUntil([&] { return cursor() == 2; }, 5)) << "two short OKs: two DOWNs";
  app_->PostKey(kOk);
  PumpFor(0.3);
  EXPECT_EQ(cursor(), 2) << "held, nothing yet";
  EXPECT_TRUE(PumpUntil([&] { return cursor() == 1; }, 5)) << "held 0.8 s: UP";
  app_->PostKey(kOk, KeyAction::Release);
  PumpFor(0.1);
  // A short code at this release would have moved the cursor down again.
  EXPECT_EQ(cursor(), 1);
  app_->PostKey(0x26);
  EXPECT_TRUE(PumpUntil([&] { return cursor() == 0; }, 5)) << "a key without a long code";
}

}  // namespace
}  // namespace kv::test
