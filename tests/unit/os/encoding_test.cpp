#include "platform/os/encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

// CP932 bytes of a few characters; 0x5C ("\") is the second byte of 表 and ソ.
constexpr std::string_view kNihonCp932 = "\x93\xFA\x96\x7B";  // 日本
constexpr std::string_view kHyouCp932 = "\x95\x5C";           // 表
constexpr std::string_view kSoCp932 = "\x83\x5C";             // ソ

TEST(Encoding, IsValidUtf8) {
  struct Row {
    std::string_view text;
    bool valid;
  };
  const Row rows[] = {
      {"", true},
      {"plain ascii", true},
      {"日本語", true},
      {"\xF0\x9F\x98\x80", true},   // 4-byte emoji
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong, 3 bytes
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE6\x97", false},          // cut short at the end
      {"a\x80z", false},            // stray continuation byte
      {kNihonCp932, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(r.text)));
    EXPECT_EQ(IsValidUtf8(r.text), r.valid);
  }
}

TEST(Encoding, DecodeUtf8GivesTheCodePointAndLengthOfOneSequence) {
  struct Row {
    std::string_view text;
    std::size_t pos;
    std::size_t length;  // 0: no sequence there
    char32_t codePoint;  // when there is one
  };
  const Row rows[] = {
      {"A", 0, 1, U'A'},
      {"x\xC3\xA9", 1, 2, U'\u00E9'},     // é, after a letter
      {"\xDF\xBF", 0, 2, U'\u07FF'},      // the last 2-byte one
      {"\xE6\x97\xA5", 0, 3, U'\u65E5'},  // 日
      {"\xEF\xBF\xBD", 0, 3, U'\uFFFD'},
      {"\xF0\x9F\x98\x80", 0, 4, U'\U0001F600'},
      {"\xF4\x8F\xBF\xBF", 0, 4, U'\U0010FFFF'},  // the last code point
      {"\xC1\xBF", 0, 0, 0},                      // overlong, 2 bytes
      {"\xE0\x9F\xBF", 0, 0, 0},                  // overlong, 3 bytes
      {"\xF0\x8F\xBF\xBF", 0, 0, 0},              // overlong, 4 bytes
      {"\xED\xA0\x80", 0, 0, 0},                  // surrogate
      {"\xF4\x90\x80\x80", 0, 0, 0},              // above U+10FFFF
      {"\xE6\x97", 0, 0, 0},                      // cut short at the end
      {"\xE6\x41\xA5", 0, 0, 0},                  // a letter where a continuation belongs
      {"\x80", 0, 0, 0},                          // a continuation alone
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(r.text)));
    char32_t c = U'?';
    EXPECT_EQ(DecodeUtf8(r.text, r.pos, c), r.length);
    EXPECT_EQ(c, r.length != 0 ? r.codePoint : U'?');
  }
}

TEST(Encoding, Cp932ToUtf8ConvertsAndReplacesBadBytes) {
  struct Row {
    std::string_view cp932;
    std::string_view utf8;
  };
  const Row rows[] = {
      {kNihonCp932, "日本"},
      {"\xB1", "ｱ"},  // half-width katakana is one byte
      {std::string_view("a\x95\x5C"
                        "b",
                        4),
       "a表b"},
      {"\xFF", "\uFFFD"},
      {"x\x81", "x\uFFFD"},          // lead byte cut off at the end
      {"\x81 B", "\uFFFD B"},        // lead byte without a trail byte keeps what follows
      {"\x85\x40z", "\uFFFDz"},      // a well-formed but unassigned pair is one character
      {"\xFF\x93\xFA", "\uFFFD日"},  // conversion goes on after a bad byte
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(r.cp932)));
    EXPECT_EQ(Cp932ToUtf8(r.cp932), r.utf8);
  }
}

TEST(Encoding, Utf8ToCp932RoundTripsAndMarksUnmappable) {
  const std::string text = "日本表ソ/ｱ";
  const std::string cp = Utf8ToCp932(text);
  EXPECT_EQ(cp,
            std::string(kNihonCp932) + std::string(kHyouCp932) + std::string(kSoCp932) + "/\xB1");
  EXPECT_EQ(Cp932ToUtf8(cp), text);
  // One "?" per character CP932 cannot hold, not one per byte.
  EXPECT_EQ(Utf8ToCp932("a\xF0\x9F\x98\x80"
                        "b"),
            "a?b");
}

TEST(Encoding, CharLengthAndLastCharStart) {
  struct Row {
    std::string_view text;
    TextEncoding encoding;
    std::size_t firstLen;
    std::size_t lastStart;
  };
  const Row rows[] = {
      {"", TextEncoding::Utf8, 0, 0},
      {"ab", TextEncoding::Utf8, 1, 1},
      {"日本", TextEncoding::Utf8, 3, 3},
      {"a\xF0\x9F\x98\x80", TextEncoding::Utf8, 1, 1},
      {"\xE6\x97", TextEncoding::Utf8, 1, 1},  // a broken sequence steps byte by byte
      {kNihonCp932, TextEncoding::Cp932, 2, 2},
      {std::string_view("\x95\x5C\x5C", 3), TextEncoding::Cp932, 2, 2},
      {"\xB1\xB2", TextEncoding::Cp932, 1, 1},  // half-width kana
      {"a\x81", TextEncoding::Cp932, 1, 1},     // lead byte at the end stands alone
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(r.text)));
    EXPECT_EQ(CharLength(r.text, 0, r.encoding), r.firstLen);
    EXPECT_EQ(LastCharStart(r.text, r.encoding), r.lastStart);
  }
}

TEST(Encoding, PrefixOnCharBoundaryNeverSplitsACharacter) {
  EXPECT_EQ(PrefixOnCharBoundary("日本", 5), 3u);
  EXPECT_EQ(PrefixOnCharBoundary("日本", 6), 6u);
  EXPECT_EQ(PrefixOnCharBoundary("日本", 2), 0u);
  EXPECT_EQ(PrefixOnCharBoundary("a\x95\x5C", 2, TextEncoding::Cp932), 1u);
  EXPECT_EQ(PrefixOnCharBoundary("a\x95\x5C", 3, TextEncoding::Cp932), 3u);
}

TEST(Encoding, EndsWithDelimiterIgnoresTrailBytes) {
  struct Row {
    std::string text;
    char delim;
    TextEncoding encoding;
    bool ends;
  };
  const Row rows[] = {
      {"", '/', TextEncoding::Utf8, false},
      {"a/", '/', TextEncoding::Utf8, true},
      {"日本/", '/', TextEncoding::Utf8, true},
      {"日本", '/', TextEncoding::Utf8, false},
      {"C:\\", '\\', TextEncoding::Cp932, true},
      {"C:\\" + std::string(kHyouCp932), '\\', TextEncoding::Cp932, false},
      {std::string(kSoCp932), '\\', TextEncoding::Cp932, false},
      {std::string(kHyouCp932) + "\\", '\\', TextEncoding::Cp932, true},
      {"\xB1\\", '\\', TextEncoding::Cp932, true},  // half-width kana is no lead byte
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.text));
    EXPECT_EQ(EndsWithDelimiter(r.text, r.delim, r.encoding), r.ends);
  }
}

}  // namespace
}  // namespace kv
