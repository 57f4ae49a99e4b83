#include "keys/keys.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "keys/input.h"
#include "keys/text_rules.h"

namespace kv {
namespace {

TEST(Keys, KeyCodeText) {
  EXPECT_EQ(KeyCodeText(0x0D), "000D");
  EXPECT_EQ(KeyCodeText(0), "0000");
  EXPECT_EQ(KeyCodeText(kMouseLeft), "1001");
  EXPECT_EQ(KeyCodeText(0xABCD), "ABCD");
  EXPECT_EQ(KeyCodeText(0x10026), "10026");
  EXPECT_EQ(KeyCodeText(0xFFFFFFFF), "FFFFFFFF");
}

TEST(Keys, KeyMapLine) {
  struct Row {
    std::string_view name, value, line;
  };
  const Row rows[] = {
      {"0d", "select", "000D=select"},
      {"0D", "select", "000D=select"},
      {"000d", "select", "000D=select"},
      {"1B", "Cancel", "001B=Cancel"},
      {"1004", "DOWN", "1004=DOWN"},
      {"00000026", "UP", "0026=UP"},
      {"000000000026", "UP", "0026=UP"},  // leading zeros do not count toward eight digits
      {"0x26", "UP", "0000=UP"},
      {"$26", "UP", "0000=UP"},
      {"+0D", "UP", "0000=UP"},
      {"-0D", "UP", "0000=UP"},
      {"0 D", "UP", "0000=UP"},
      {"", "UP", "0000=UP"},
      {"10026", "UP", "10026=UP"},
      {"FFFFFFFF", "UP", "FFFFFFFF=UP"},
      {"100000000", "UP", "0000=UP"},
      {"26", "", "0026="},
      {"26", " 再生 = x ", "0026= 再生 = x "},  // the value is kept as it is
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.name));
    EXPECT_EQ(KeyMapLine(r.name, r.value), r.line);
  }
}

TEST(Keys, BuildKeyMapKeepsOrderAndDuplicates) {
  const KeyMap map = BuildKeyMap({{"1b", "first"}, {"0d", "select"}, {"001B", "second"}});
  EXPECT_EQ(map, (KeyMap{"001B=first", "000D=select", "001B=second"}));
  EXPECT_TRUE(BuildKeyMap({}).empty());
}

TEST(Keys, LookupCommand) {
  const KeyMap map = {
      "no equals sign",  // passed over
      "000D=select",
      "001b=Cancel",  // a name in lower case still matches
      "001B=never reached", "0026=", "0020=SELECT X", "0041=再生Play", "0000=zero", "10026=UP",
      "0042=a=b",  // the value is everything after the first "="
  };
  struct Row {
    std::uint16_t code;
    std::string_view word;
  };
  const Row rows[] = {
      {0x0D, "SELECT"},   {0x1B, "CANCEL"}, {0x26, ""}, {0x20, "SELECT X"},
      {0x41, "再生PLAY"}, {0x42, "A=B"},    {0x28, ""}, {0x1004, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(KeyCodeText(r.code));
    EXPECT_EQ(LookupCommand(map, r.code), r.word);
  }
  // 10026 is never found: lookups always use four digits, and 0x0026 reads the empty line.
  EXPECT_EQ(LookupCommand({"10026=UP"}, 0x0026), "");
}

TEST(Keys, ArrowsAndWheel) {
  for (std::uint16_t code = 0; code < 0x100; ++code)
    EXPECT_EQ(IsArrowKey(code), code >= 0x25 && code <= 0x28) << code;
  EXPECT_EQ(WheelCode(-240), kWheelToward);
  EXPECT_EQ(WheelCode(-1), kWheelToward);
  EXPECT_EQ(WheelCode(120), kWheelAway);
  EXPECT_EQ(WheelCode(0), 0);
}

TEST(Keys, MouseButtonCodes) {
  EXPECT_EQ(MouseButtonCode(MouseButton::Left), 0x1001);
  EXPECT_EQ(MouseButtonCode(MouseButton::Middle), 0x1002);
  EXPECT_EQ(MouseButtonCode(MouseButton::Right), 0x1003);
}

TEST(TextRules, CaseFoldingTouchesOnlyAsciiLetters) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool upper = b >= 'A' && b <= 'Z', lower = b >= 'a' && b <= 'z';
    EXPECT_EQ(AsciiLower(c), upper ? static_cast<char>(b + 32) : c) << b;
    EXPECT_EQ(AsciiUpper(c), lower ? static_cast<char>(b - 32) : c) << b;
  }
}

TEST(TextRules, ParseHex32) {
  struct Row {
    std::string_view digits;
    bool ok;
    std::uint32_t value;
  };
  const Row rows[] = {
      {"0", true, 0},
      {"1f", true, 0x1F},
      {"DeadBeef", true, 0xDEADBEEF},
      {"FFFFFFFF", true, 0xFFFFFFFF},
      {"0000000000FFFFFFFF", true, 0xFFFFFFFF},  // leading zeros are not significant
      {"100000000", false, 0},                   // a ninth significant digit
      {"", false, 0},
      {"0x1F", false, 0},
      {"$1F", false, 0},
      {"+1", false, 0},
      {"1 2", false, 0},
      {"1g", false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.digits));
    std::uint32_t value = 0xA5A5A5A5;
    EXPECT_EQ(ParseHex32(r.digits, value), r.ok);
    EXPECT_EQ(value, r.ok ? r.value : 0xA5A5A5A5) << "a failure leaves the value alone";
  }
}

// The four input events of a framework form, with keys delivered in the
// framework's order: an arrow is offered to the dialog-key handler first, and its key-down
// follows unless the handler took it.
struct InputEvents {
  std::function<bool(std::uint16_t)> onDialogKey;
  std::function<void(std::uint16_t&)> onKeyDown;
  std::function<void(MouseButton, int, int)> onMouseDown;
  std::function<void(int, bool&)> onMouseWheel;

  void Key(std::uint16_t key) {
    if (IsArrowKey(key) && onDialogKey && onDialogKey(key)) return;
    if (onKeyDown) onKeyDown(key);
  }
};

TEST(InputRoute, EveryEventReachesTheCommandOnceAsOneCode) {
  struct Row {
    const char* what;
    std::function<void(InputEvents&)> deliver;
    std::vector<std::uint16_t> codes;
  };
  const Row rows[] = {
      {"Enter", [](InputEvents& f) { f.Key(0x0D); }, {0x0D}},
      {"Tab", [](InputEvents& f) { f.Key(0x09); }, {0x09}},
      {"each arrow",
       [](InputEvents& f) {
         for (std::uint16_t k = 0x25; k <= 0x28; ++k) f.Key(k);
       },
       {0x25, 0x26, 0x27, 0x28}},
      {"left button", [](InputEvents& f) { f.onMouseDown(MouseButton::Left, 5, 5); }, {0x1001}},
      {"middle button", [](InputEvents& f) { f.onMouseDown(MouseButton::Middle, 0, 0); }, {0x1002}},
      {"right button", [](InputEvents& f) { f.onMouseDown(MouseButton::Right, 0, 0); }, {0x1003}},
      {"three notches toward the user in one event",
       [](InputEvents& f) {
         bool handled = false;
         f.onMouseWheel(-360, handled);
         EXPECT_TRUE(handled);
       },
       {0x1004}},
      {"a notch away",
       [](InputEvents& f) {
         bool handled = false;
         f.onMouseWheel(120, handled);
       },
       {0x1005}},
      {"a zero delta, still handled",
       [](InputEvents& f) {
         bool handled = false;
         f.onMouseWheel(0, handled);
         EXPECT_TRUE(handled);
       },
       {}},
  };
  for (const ArrowRoute route : {ArrowRoute::DialogKey, ArrowRoute::KeyDown}) {
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.what) +
                   (route == ArrowRoute::DialogKey ? ", dialog-key route" : ", key-down route"));
      InputEvents form;
      std::vector<std::uint16_t> codes;
      ConnectInput(
          form, [&codes](std::uint16_t code) { codes.push_back(code); }, route);
      EXPECT_EQ(form.onDialogKey != nullptr, route == ArrowRoute::DialogKey);
      r.deliver(form);
      EXPECT_EQ(codes, r.codes);
    }
  }
}

TEST(InputRoute, TheDialogKeyHandlerTakesOnlyArrowsAndNeverKeepsThem) {
  InputEvents form;
  std::vector<std::uint16_t> codes;
  ConnectInput(form, [&codes](std::uint16_t code) { codes.push_back(code); });
  EXPECT_FALSE(form.onDialogKey(0x26)) << "reported as not taken, so the key-down follows";
  EXPECT_FALSE(form.onDialogKey(0x09));
  std::uint16_t up = 0x26;
  form.onKeyDown(up);  // the key-down that follows the arrow: ignored
  EXPECT_EQ(codes, std::vector<std::uint16_t>{0x26});
}

}  // namespace
}  // namespace kv
