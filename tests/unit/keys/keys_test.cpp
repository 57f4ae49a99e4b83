#include "keys/keys.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "keys/commands.h"
#include "keys/input.h"
#include "keys/key_bindings.h"
#include "keys/text_rules.h"

namespace kv {
namespace {

// The text is padded to four upper-case hex digits, but a longer code keeps all its digits instead
// of being cut to four.
TEST(Keys, KeyCodeText) {
  EXPECT_EQ(KeyCodeText(0x0D), "000D");
  EXPECT_EQ(KeyCodeText(0), "0000");
  EXPECT_EQ(KeyCodeText(kMouseLeft), "1001");
  EXPECT_EQ(KeyCodeText(0xABCD), "ABCD");
  EXPECT_EQ(KeyCodeText(0x10026), "10026");
  EXPECT_EQ(KeyCodeText(0xFFFFFFFF), "FFFFFFFF");
}

// A name is bare hex in either letter case, and its value may not exceed 0xFFFF. FFFFFFFF is a
// readable 32-bit number, yet it fails that second limit; cutting it to 16 bits would bind a key
// the line never named.
TEST(Keys, KeyCodeFromName) {
  struct Row {
    std::string_view name;
    std::optional<KeyCode> code;  // nullopt: the line binds nothing
  };
  const Row rows[] = {
      {"0d", 0x0D},
      {"0D", 0x0D},
      {"000d", 0x0D},
      {"1B", 0x1B},
      {"1004", 0x1004},
      {"00000026", 0x26},
      {"000000000026", 0x26},  // leading zeros do not count toward eight digits
      {"0000000000000000000000000000FFFF", 0xFFFF},
      {"ffff", 0xFFFF},
      {"0", 0},
      {"0x26", std::nullopt},
      {"$26", std::nullopt},
      {"+0D", std::nullopt},
      {"-0D", std::nullopt},
      {"0 D", std::nullopt},
      {" 0D", std::nullopt},
      {"0D ", std::nullopt},
      {"", std::nullopt},
      {"0G", std::nullopt},
      {"１B", std::nullopt},    // a full-width digit is no digit
      {"10000", std::nullopt},  // above every key code
      {"10026", std::nullopt},  // not 0x0026 with a stray digit
      {"FFFFFFFF", std::nullopt},
      {"100000000", std::nullopt},  // a ninth significant digit
  };
  for (const Row& r : rows) {
    // The quotes make leading and trailing blanks visible in a failure message.
    SCOPED_TRACE("\"" + std::string(r.name) + "\"");
    EXPECT_EQ(KeyCodeFromName(r.name), r.code);
  }
}

TEST(Keys, IsCommandWord) {
  struct Row {
    std::string_view value, word;
    bool same;
  };
  // The row with an explicit length of 5 makes the NUL part of the value. Built from the plain
  // literal, the view would stop after PLAY and match.
  const Row rows[] = {
      {"SELECT", "SELECT", true},
      {"select", "SELECT", true},
      {"Cancel", "CANCEL", true},
      {"pgUp", "PGUP", true},
      {"FlushFF", "FLUSHFF", true},
      {"", "SELECT", false},
      {"SELEC", "SELECT", false},
      {"SELECTS", "SELECT", false},
      {"SELECT X", "SELECT", false},
      {" SELECT", "SELECT", false},  // the value is kept as it is: no blank is dropped
      {"SELECT ", "SELECT", false},
      {" 再生 = x ", "PLAY", false},
      {"再生PLAY", "PLAY", false},
      {"a=b", "A=B", true},  // the text after a line's first "=" is the value, "=" and all
      {"ＳＥＬＥＣＴ", "SELECT", false},  // only ASCII letters fold
      {std::string_view("PLAY\0", 5), "PLAY", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("\"" + std::string(r.value) + "\" against " + std::string(r.word));
    EXPECT_EQ(IsCommandWord(r.value, r.word), r.same);
  }
}

// Each window's words, exactly: every one binds its command in any letter case, and a word of
// another window binds nothing.
TEST(Commands, EachWindowHasItsOwnWords) {
  struct Row {
    const char* word;
    std::optional<ListCommand> list;
    std::optional<PlayerCommand> player;
    std::optional<DialogCommand> dialog;
  };
  const Row rows[] = {
      {"SELECT", ListCommand::Select, std::nullopt, DialogCommand::Confirm},
      {"CANCEL", ListCommand::Cancel, std::nullopt, DialogCommand::Cancel},
      {"UP", ListCommand::Up, std::nullopt, std::nullopt},
      {"DOWN", ListCommand::Down, std::nullopt, std::nullopt},
      {"BACK", ListCommand::Back, std::nullopt, std::nullopt},
      {"PGUP", ListCommand::PageTowardEnd, std::nullopt, std::nullopt},
      {"PGDN", ListCommand::PageTowardStart, std::nullopt, std::nullopt},
      {"DELETE", ListCommand::Delete, std::nullopt, std::nullopt},
      {"PAIR", ListCommand::Pair, std::nullopt, std::nullopt},
      {"UNPAIR", ListCommand::Unpair, std::nullopt, std::nullopt},
      {"PLAY", std::nullopt, PlayerCommand::PlayPause, std::nullopt},
      {"STOP", std::nullopt, PlayerCommand::Stop, std::nullopt},
      {"VOLUP", std::nullopt, PlayerCommand::VolumeUp, std::nullopt},
      {"VOLDOWN", std::nullopt, PlayerCommand::VolumeDown, std::nullopt},
      {"FLUSHRW", std::nullopt, PlayerCommand::SkipBack, std::nullopt},
      {"FLUSHFF", std::nullopt, PlayerCommand::SkipForward, std::nullopt},
      {"NIGHT", std::nullopt, PlayerCommand::NightMode, std::nullopt},
      {"PAUSE", std::nullopt, std::nullopt, std::nullopt},
      {"PAGEUP", std::nullopt, std::nullopt, std::nullopt},
      {"OK", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Row& r : rows) {
    std::string lower = r.word;
    for (char& c : lower) c = AsciiLower(c);
    for (const std::string& word : {std::string(r.word), lower}) {
      SCOPED_TRACE(word);
      const KeySection section = {{"41", word}};
      EXPECT_EQ(ListKeyBindings(section, kListCommandWords).CommandFor(0x41), r.list);
      EXPECT_EQ(PlayerKeyBindings(section, kPlayerCommandWords).CommandFor(0x41), r.player);
      EXPECT_EQ(DialogKeyBindings(section, kDialogCommandWords).CommandFor(0x41), r.dialog);
    }
  }
}

TEST(KeyBindings, OneEntryPerCodeInCodeOrderTheFirstLineDeciding) {
  // The lines come as 1B, 0D, 1B: the entries have to be sorted by code, and the third line must
  // neither add an entry nor replace Cancel with Up.
  const ListKeyBindings keys({{"1b", "cancel"}, {"0d", "select"}, {"001B", "up"}},
                             kListCommandWords);
  using Entry = KeyBinding<ListCommand>;
  EXPECT_EQ(keys.Entries(),
            (std::vector<Entry>{{0x0D, ListCommand::Select}, {0x1B, ListCommand::Cancel}}));
  EXPECT_TRUE(ListKeyBindings({}, kListCommandWords).empty());
  // A default-built table answers like one built from an empty section, so a lookup needs no check
  // beforehand.
  EXPECT_TRUE(ListKeyBindings().empty());
  EXPECT_EQ(ListKeyBindings().CommandFor(0x0D), std::nullopt);
}

TEST(KeyBindings, CommandFor) {
  // A code is claimed by its first line even if the word there is unknown. The line with the
  // unreadable name stands before 0000 on purpose: if such names fell back to code 0, it would
  // claim that code and 0x0000 would answer Select.
  const ListKeyBindings keys(
      {
          {"no key name", "SELECT"},  // passed over
          {"000D", "select"},
          {"001b", "Cancel"},  // a name in lower case still binds
          {"1B", "UP"},        // never reached: the code's first line decides
          {"0026", ""},
          {"0020", "SELECT X"},
          {"0041", "再生Play"},
          {"0000", "zero"},
          {"10026", "UP"},  // above every key code: binds nothing, not 0x0026
          {"0042", "a=b"},
          {"2E", "bogus"},  // unknown, and first: the later DELETE changes nothing
          {"002e", "DELETE"},
          {"0000000021", "pgdn"},  // leading zeros; the later line for 0x21 changes nothing
          {"21", "PGUP"},
          {"zz", "DOWN"},  // no key name: binds no code, not even 0
          {"FFFF", "down"},
      },
      kListCommandWords);
  struct Row {
    KeyCode code;
    std::optional<ListCommand> command;
  };
  // 0x28 and 0x1004 appear in no line, and 0xFFFE lies just below a bound code, so a lookup that
  // settles for the nearest entry would show here.
  const Row rows[] = {
      {0x0D, ListCommand::Select}, {0x1B, ListCommand::Cancel},
      {0x26, std::nullopt},        {0x20, std::nullopt},
      {0x41, std::nullopt},        {0x42, std::nullopt},
      {0x28, std::nullopt},        {0x1004, std::nullopt},
      {0x2E, std::nullopt},        {0x21, ListCommand::PageTowardStart},
      {0x0000, std::nullopt},      {0xFFFF, ListCommand::Down},
      {0xFFFE, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(KeyCodeText(r.code));
    EXPECT_EQ(keys.CommandFor(r.code), r.command);
  }
  EXPECT_EQ(ListKeyBindings({{"10026", "UP"}}, kListCommandWords).CommandFor(0x0026), std::nullopt);
}

TEST(KeyBindings, AgreeWithTheFirstLineOfEachCodeInALongSection) {
  // Random lines over a few hundred codes, their names padded with zeros and in either letter
  // case, some names no key name; the reference is the first line of each code, kept in a map.
  std::mt19937 random(20240611);
  const std::pair<const char*, std::optional<ListCommand>> words[] = {
      {"UP", ListCommand::Up},
      {"down", ListCommand::Down},
      {"PgUp", ListCommand::PageTowardEnd},
      {"bogus", std::nullopt},
  };
  KeySection section;
  std::map<KeyCode, std::optional<ListCommand>> first;
  for (int line = 0; line < 3000; ++line) {
    // Remainders of the engine's output keep the section the same with every standard library; the
    // results of the standard distributions may differ between them. About 2700 readable lines
    // over 0x300 codes repeat each code three or four times on average.
    const auto code = static_cast<KeyCode>(random() % 0x300);
    const auto& [word, command] = words[random() % 4];
    // Up to five zeros before four digits can make nine characters, as in 0000002FF, which must
    // still be read because leading zeros do not count.
    std::string name = std::string(random() % 6, '0') + KeyCodeText(code);
    if (random() % 2)
      for (char& c : name) c = AsciiLower(c);
    // One line in ten gets an x in front, which is no hex digit. It must not claim the code, so it
    // is kept out of the reference map as well.
    if (random() % 10 == 0) {
      section.push_back({"x" + name, word});  // no key name
      continue;
    }
    section.push_back({name, word});
    // emplace does nothing when the code is already there. An unknown word is stored as nullopt,
    // so it too blocks later lines for its code.
    first.emplace(code, command);  // keeps the first line of a code
  }
  const ListKeyBindings keys(section, kListCommandWords);
  // The map also counts codes whose first word is unknown, so the table has to keep an entry
  // without a command for each of them.
  ASSERT_EQ(keys.Entries().size(), first.size());
  // The last 0x100 codes lie above those generated, so no line names them and they must give
  // nothing.
  for (KeyCode code = 0; code < 0x400; ++code) {
    SCOPED_TRACE(KeyCodeText(code));
    const auto it = first.find(code);
    // A code without a line and a code with an unknown word look alike to the caller: both give
    // nullopt.
    EXPECT_EQ(keys.CommandFor(code), it == first.end() ? std::nullopt : it->second);
  }
}

TEST(Keys, WheelStepCodes) {
  EXPECT_EQ(WheelStepCode(WheelStep::Toward), 0x1004);
  EXPECT_EQ(WheelStepCode(WheelStep::Away), 0x1005);
}

// These codes lie above 0xFF, clear of one-byte key codes, but within the 0xFFFF limit on key
// names, so a section can bind them like keys.
TEST(Keys, MouseButtonCodes) {
  EXPECT_EQ(MouseButtonCode(MouseButton::Left), 0x1001);
  EXPECT_EQ(MouseButtonCode(MouseButton::Middle), 0x1002);
  EXPECT_EQ(MouseButtonCode(MouseButton::Right), 0x1003);
}

TEST(TextRules, CaseFoldingTouchesOnlyAsciiLetters) {
  for (int b = 0; b < 256; ++b) {
    // Where char is signed, values from 128 up become negative here. They must come back
    // unchanged, or the bytes of UTF-8 text would be damaged.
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
  // The whole 32-bit range is accepted here; the lower limit for key codes is not applied at this
  // level.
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
    // No row expects this value, so a write made before a failure is noticed would show.
    std::uint32_t value = 0xA5A5A5A5;
    EXPECT_EQ(ParseHex32(r.digits, value), r.ok);
    EXPECT_EQ(value, r.ok ? r.value : 0xA5A5A5A5) << "a failure leaves the value alone";
  }
}

// The three input slots of a framework form, as ConnectInput fills them. How the framework
// delivers into them (the keyboard target, disabled forms, wheel sizes) is the form tests'
// (tests/form/input_test.cpp), on the real dispatcher.
struct InputSlots {
  std::function<void(KeyCode)> onKey;
  std::function<void(MouseButton, std::pair<int, int>)> onMouseButton;
  std::function<void(WheelStep)> onWheel;
};

TEST(InputRoute, EveryEventReachesTheCommandOnceAsOneCode) {
  struct Row {
    const char* what;
    std::function<void(InputSlots&)> deliver;
    std::vector<KeyCode> codes;
  };
  const Row rows[] = {
      {"Enter", [](InputSlots& f) { f.onKey(0x0D); }, {0x0D}},
      {"each arrow",
       [](InputSlots& f) {
         for (KeyCode k = 0x25; k <= 0x28; ++k) f.onKey(k);
       },
       {0x25, 0x26, 0x27, 0x28}},
      {"left button",
       [](InputSlots& f) {
         f.onMouseButton(MouseButton::Left, {5, 5});
       },
       {0x1001}},
      {"middle button",
       [](InputSlots& f) {
         f.onMouseButton(MouseButton::Middle, {0, 0});
       },
       {0x1002}},
      {"right button",
       [](InputSlots& f) {
         f.onMouseButton(MouseButton::Right, {0, 0});
       },
       {0x1003}},
      {"a step toward the user", [](InputSlots& f) { f.onWheel(WheelStep::Toward); }, {0x1004}},
      {"a step away", [](InputSlots& f) { f.onWheel(WheelStep::Away); }, {0x1005}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    InputSlots form;
    std::vector<KeyCode> codes;
    ConnectInput(form, [&codes](KeyCode code) { codes.push_back(code); });
    r.deliver(form);
    EXPECT_EQ(codes, r.codes);
  }
}

}  // namespace
}  // namespace kv
