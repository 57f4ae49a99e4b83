#include "keys/keys.h"

#include <gtest/gtest.h>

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
  const TKeyMap map = BuildKeyMap({{"1b", "first"}, {"0d", "select"}, {"001B", "second"}});
  EXPECT_EQ(map, (TKeyMap{"001B=first", "000D=select", "001B=second"}));
  EXPECT_TRUE(BuildKeyMap({}).empty());
}

TEST(Keys, LookupCommand) {
  const TKeyMap map = {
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

}  // namespace
}  // namespace kv
