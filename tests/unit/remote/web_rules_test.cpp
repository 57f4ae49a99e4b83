/*
 * Checks the rules that stand between a web remote and the player, as plain calls on strings and
 * values with no server running. On the way in, request bodies, cookies, tokens and origins are
 * parsed strictly, and what does not fit comes back as nullopt or false. On the way out, the state
 * is turned to JSON and the entries sent are cut to a window. Most tests walk a table and trace
 * the row, so a failure names the input that caused it.
 */
#include "korvalen/remote/web_rules.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kv {
namespace {

// A body holds exactly one field, word or entry. Percent escapes are decoded before the letters
// are checked and upper-cased: PL%41y becomes PLAy, then PLAY. A word has 1 to 16 letters and an
// entry 1 to 9 digits, leading zeros allowed, so 007 is 7.
TEST(WebRules, CommandBodies) {
  struct Row {
    const char* body;
    // nullopt means the body is refused as a whole; no part of a malformed body is kept.
    std::optional<WebCommand> command;
  };
  const Row rows[] = {
      {"word=PLAY", WebCommand{"PLAY", std::nullopt}},
      {"word=play", WebCommand{"PLAY", std::nullopt}},
      {"word=PL%41y", WebCommand{"PLAY", std::nullopt}},
      {"word=ABCDEFGHIJKLMNOP", WebCommand{"ABCDEFGHIJKLMNOP", std::nullopt}},
      {"entry=0", WebCommand{"", 0}},
      {"entry=007", WebCommand{"", 7}},
      {"entry=999999999", WebCommand{"", 999999999}},
      // Malformed: nothing is run.
      {"", std::nullopt},
      {"word", std::nullopt},
      {"word=", std::nullopt},
      {"word=ABCDEFGHIJKLMNOPQ", std::nullopt},  // 17 letters
      {"word=PL AY", std::nullopt},
      {"word=PL+AY", std::nullopt},
      {"word=PLAY&word=STOP", std::nullopt},
      {"word=PLAY=", std::nullopt},
      {"word=P%4", std::nullopt},
      {"word=P%ZZ", std::nullopt},
      {"word=P%00", std::nullopt},
      {"word=%C3%A9", std::nullopt},
      {"Word=PLAY", std::nullopt},
      {" word=PLAY", std::nullopt},
      {"entry=", std::nullopt},
      {"entry=-1", std::nullopt},
      {"entry=+1", std::nullopt},
      {"entry=1e3", std::nullopt},
      {"entry=1234567890", std::nullopt},  // 10 digits could pass the 32-bit range
      {"entry=1&word=PLAY", std::nullopt},
      {"code=ABCD2345", std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.body);
    EXPECT_EQ(ParseCommandBody(r.body), r.command);
  }
}

// Spaces and dashes are dropped and letters upper-cased before the length is checked, so abcd-2345
// passes with nine characters typed and eight left. Another character, such as the underscore, is
// not dropped but refuses the code.
TEST(WebRules, PairingCodesAsTyped) {
  struct Row {
    const char* typed;
    std::optional<std::string> code;
  };
  const Row rows[] = {
      {"ABCD2345", "ABCD2345"},    {"abcd2345", "ABCD2345"},   {"abcd-2345", "ABCD2345"},
      {" ABCD 2345 ", "ABCD2345"}, {"ABCD234", std::nullopt},  {"ABCD23456", std::nullopt},
      {"ABCD0345", std::nullopt},  // 0, O, 1, I and L are not in the alphabet
      {"ABCDO345", std::nullopt},  {"ABCD1345", std::nullopt}, {"ABCDI345", std::nullopt},
      {"ABCDL345", std::nullopt},  {"ABCD_345", std::nullopt}, {"", std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    EXPECT_EQ(NormalizePairingCode(r.typed), r.code);
  }
  // The body is decoded first and then treated as a typed code: %2D turns into a dash and a plus
  // into a space, and both are dropped. In a command body the same plus is refused, since a space
  // is no letter.
  EXPECT_EQ(ParsePairingBody("code=abcd-2345"), "ABCD2345");
  EXPECT_EQ(ParsePairingBody("code=ABCD%2D2345"), "ABCD2345");
  EXPECT_EQ(ParsePairingBody("code=ABCD+2345"), "ABCD2345");
  EXPECT_EQ(ParsePairingBody("code=ABCD2345&x=1"), std::nullopt);
  EXPECT_EQ(ParsePairingBody("word=ABCD2345"), std::nullopt);
  EXPECT_EQ(ParsePairingBody("code="), std::nullopt);
}

// A byte picks a character by its remainder modulo 31, the size of the alphabet. 248 is 8 times
// 31, so the bytes 0 to 247 share out evenly, while 248 to 255 would give the first eight
// characters one more chance each.
TEST(WebRules, PairingCodeFromRandomBytes) {
  EXPECT_EQ(PairingCodeFromBytes(std::string(8, '\0')), "22222222");
  // 248 and above would favour the first characters: they are passed over.
  const std::string skipped = std::string("\xF8\xFF", 2) + std::string(8, '\x1E');
  // The two high bytes are skipped and the eight that follow make the code; 0x1E is 30, the index
  // of the last character.
  EXPECT_EQ(PairingCodeFromBytes(skipped), "ZZZZZZZZ");
  // Eight usable bytes are needed: seven are too few, and twenty that are all passed over give
  // none. The caller gets nullopt, not a shorter code.
  EXPECT_EQ(PairingCodeFromBytes(std::string(7, '\0')), std::nullopt);
  EXPECT_EQ(PairingCodeFromBytes(std::string(20, '\xF8')), std::nullopt);
  // Every byte below 248 gives a character; each of the 31 equally often.
  std::string all;
  for (int b = 0; b < 248; ++b) all += static_cast<char>(b);
  std::map<char, int> counts;
  // The 248 bytes split into 31 groups of eight, with none left over. That gives 248 characters,
  // so 8 for each of the 31.
  for (std::size_t i = 0; i + 8 <= all.size(); i += 8) {
    const std::optional<std::string> code = PairingCodeFromBytes(all.substr(i, 8));
    ASSERT_TRUE(code);
    for (const char c : *code) ++counts[c];
  }
  // The loop below sees just the characters that turned up, so a missing one would be noticed only
  // by this count.
  EXPECT_EQ(counts.size(), kPairingAlphabet.size());
  for (const auto& [c, n] : counts) EXPECT_EQ(n, 8) << c;
}

// The name must match whole, so neither a longer name nor one with a prefix counts. Spaces around
// the name and the value are trimmed. A cookie with an empty value gives an empty string, while an
// absent one, or one without an equals sign, gives nullopt.
TEST(WebRules, Cookies) {
  EXPECT_EQ(CookieValue("kv_remote=abc", "kv_remote"), "abc");
  EXPECT_EQ(CookieValue("a=1; kv_remote=abc; b=2", "kv_remote"), "abc");
  EXPECT_EQ(CookieValue("a=1;kv_remote = abc ;b=2", "kv_remote"), "abc");
  EXPECT_EQ(CookieValue("kv_remote=", "kv_remote"), "");
  EXPECT_EQ(CookieValue("kv_remote_old=abc; xkv_remote=d", "kv_remote"), std::nullopt);
  EXPECT_EQ(CookieValue("kv_remote", "kv_remote"), std::nullopt);
  EXPECT_EQ(CookieValue("", "kv_remote"), std::nullopt);
  EXPECT_EQ(CookieValue(";;;", "kv_remote"), std::nullopt);
}

TEST(WebRules, Tokens) {
  RemoteToken token{};
  // The sum wraps at 256: 250, 259 and 268 become fa, 03 and 0c. This covers bytes above 127 and
  // bytes below 16, whose leading zero the hex text must keep.
  for (std::size_t i = 0; i < token.size(); ++i) token[i] = static_cast<std::uint8_t>(i * 9 + 250);
  const std::string hex = HexText(token.data(), token.size());
  EXPECT_EQ(hex.size(), 64U);
  EXPECT_EQ(hex.substr(0, 6), "fa030c");
  EXPECT_EQ(ParseToken(hex), token);
  std::string upper = hex;
  // Only lower-case digits are accepted, so a token has a single spelling even though F and f have
  // the same value.
  upper[0] = 'F';
  EXPECT_EQ(ParseToken(upper), std::nullopt);
  EXPECT_EQ(ParseToken(hex.substr(1)), std::nullopt);
  EXPECT_EQ(ParseToken(hex + "0"), std::nullopt);
  std::string bad = hex;
  bad[10] = 'g';
  EXPECT_EQ(ParseToken(bad), std::nullopt);
  EXPECT_EQ(ParseToken(""), std::nullopt);
}

TEST(WebRules, SameOrigin) {
  struct Row {
    const char* origin;
    const char* host;
    bool same;
  };
  const Row rows[] = {
      {"http://192.168.1.5:8080", "192.168.1.5:8080", true},
      {"http://TV.local:8080", "tv.LOCAL:8080", true},
      {"http://[::1]:8080", "[::1]:8080", true},
      {"https://192.168.1.5:8080", "192.168.1.5:8080", false},
      {"http://192.168.1.5:8081", "192.168.1.5:8080", false},
      {"http://192.168.1.5", "192.168.1.5:8080", false},
      {"http://evil.example", "192.168.1.5:8080", false},
      {"http://192.168.1.5:8080.evil", "192.168.1.5:8080", false},
      {"null", "192.168.1.5:8080", false},
      {"", "192.168.1.5:8080", false},
      {"http://", "", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.origin) + " / " + r.host);
    EXPECT_EQ(IsSameOrigin(r.origin, r.host), r.same);
  }
}

// A hash line is exactly 64 lower-case hex digits. In the mixed text below, the line of a's is
// dropped because its carriage return makes it 65 characters long, and the line of capital A's
// because of its case.
TEST(WebRules, TokenFile) {
  const std::string a(64, 'a'), b = std::string(63, '0') + "f";
  const std::set<std::string> hashes{a, b};
  EXPECT_EQ(ParseTokenFile(TokenFileText(hashes)), hashes);
  // Lines that are no hash are left out; a last line without its line end counts.
  EXPECT_EQ(ParseTokenFile("junk\n" + a + "\r\n" + std::string(64, 'A') + "\n\n" + b),
            std::set<std::string>{b});
  EXPECT_TRUE(ParseTokenFile("").empty());
}

TEST(WebRules, FileUrls) {
  // Bytes are escaped, not characters, so é becomes its two UTF-8 bytes. A bare # would start a
  // fragment and cut the path short. Slashes stay, as they separate the folders.
  EXPECT_EQ(FileUrl("/clips/a b/é#1.avi"), "file:///clips/a%20b/%C3%A9%231.avi");
  EXPECT_EQ(FileUrl("/x/Az09-._~"), "file:///x/Az09-._~");
}

TEST(WebRules, StateAsJson) {
  RemoteState s;
  s.generation = 7;
  s.window = RemoteWindow::Player;
  s.folder = "アニメ/S1";
  // In the third name, FF can never occur in UTF-8 and C3 opens a two-byte character that the n
  // does not finish. Each must be replaced by itself, or the parser would refuse the text.
  s.entries = std::make_shared<const RemoteEntries>(
      RemoteEntries{{"..", RemoteEntryKind::Parent},
                    {"S1", RemoteEntryKind::Folder},
                    {"bad\xFF\xC3name\x01\"", RemoteEntryKind::File},
                    {"done", RemoteEntryKind::PlayedFile}});
  s.cursor = 2;
  s.rows = 16;
  s.clip.title = "第1話.avi";
  s.clip.position = std::chrono::seconds(61);
  s.clip.paused = true;
  s.clip.volumeDb = -6;
  // The count is a field of its own because the entries carried may be only a window of a longer
  // listing.
  s.entryCount = 4;
  const nlohmann::json j = nlohmann::json::parse(StateJson(s));
  EXPECT_FALSE(nlohmann::json::parse(StateJson(s, false)).contains("entries"));
  EXPECT_EQ(j["entryCount"], 4);
  EXPECT_EQ(j["entriesStart"], 0);
  EXPECT_EQ(j["generation"], 7);
  EXPECT_EQ(j["window"], "player");
  EXPECT_EQ(j["folder"], "アニメ/S1");
  // This must stop the test on a mismatch: j is const, and indexing a const json array past its
  // end is undefined.
  ASSERT_EQ(j["entries"].size(), 4U);
  EXPECT_EQ(j["entries"][0]["kind"], "parent");
  EXPECT_EQ(j["entries"][1]["kind"], "folder");
  EXPECT_EQ(j["entries"][2]["kind"], "file");
  EXPECT_EQ(j["entries"][3]["kind"], "played");
  // Stray bytes of a name become U+FFFD; control characters and quotes survive as text.
  EXPECT_EQ(j["entries"][2]["text"], "bad\xEF\xBF\xBD\xEF\xBF\xBDname\x01\"");
  EXPECT_EQ(j["cursor"], 2);
  EXPECT_EQ(j["rows"], 16);
  EXPECT_EQ(j["clip"]["title"], "第1話.avi");
  EXPECT_DOUBLE_EQ(j["clip"]["position"].get<double>(), 61.0);
  // The clip was given no duration; that is sent as null, which a reader can tell from a length of
  // zero.
  EXPECT_TRUE(j["clip"]["duration"].is_null());
  EXPECT_EQ(j["clip"]["paused"], true);
  EXPECT_DOUBLE_EQ(j["clip"]["volumeDb"].get<double>(), -6.0);
}

// The window of entries a state carries: the whole listing while it fits; kept while it holds
// the page; moved, centred on the page, when the page leaves it.
TEST(RemoteEntries, TheWindowHoldsThePage) {
  struct Row {
    // kept is the start of the window in use, or -1 when there is none.
    std::int32_t kept, topIndex, rows, cursor, count, start;
  };
  // The window is 1000 entries long. Centring takes the middle of the page less 500: for topIndex
  // 953 and 48 rows that is 953 + 24 - 500 = 477. The result is held between 0 and count - 1000,
  // so 4990 gives 4514 and is pulled back to 4000. For the page of 3000 rows the cursor takes the
  // place of the page: 2000 - 500 = 1500, and at 1999 that window is kept, where centring anew
  // would give 1499.
  const Row rows[] = {
      {-1, 0, 48, 0, 1000, 0},           // fits whole
      {-1, 900, 48, 910, 1000, 0},       // fits whole, wherever the page is
      {-1, 0, 48, 0, 5000, 0},           // centred on the page, pulled back to the start
      {0, 952, 48, 999, 5000, 0},        // the page still inside: kept
      {0, 953, 48, 1000, 5000, 477},     // one past: centred on the page
      {477, 500, 48, 510, 5000, 477},    // kept
      {-1, 4990, 48, 4999, 5000, 4000},  // pulled back to the end
      {4500, 0, 48, 0, 5000, 0},         // a kept window beyond the page start moves
      {4500, 0, 48, 0, 3000, 0},         // a kept window that no longer fits the listing
      // A page larger than a window: the window around the cursor.
      {-1, 0, 3000, 2000, 5000, 1500},
      {1500, 0, 3000, 1999, 5000, 1500},
      {-1, 0, 3000, 0, 5000, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.kept << " " << r.topIndex << " " << r.rows << " "
                                      << r.cursor << " " << r.count);
    EXPECT_EQ(EntryWindowStart(r.kept, r.topIndex, r.rows, r.cursor, r.count, 1000), r.start);
  }
}

// NotShown means the window on show does not take the word. The list answers Refused to CANCEL,
// PAIR and UNPAIR instead. The comparison is case-sensitive, which works because ParseCommandBody
// has already upper-cased the word.
TEST(RemoteWords, EachWindowTakesItsOwnWordsAndRemotesNeverEnd) {
  struct Row {
    RemoteWindow window;
    const char* word;
    RemoteAnswer answer;
  };
  const Row rows[] = {
      {RemoteWindow::List, "UP", RemoteAnswer::Accepted},
      {RemoteWindow::List, "SELECT", RemoteAnswer::Accepted},
      {RemoteWindow::List, "DELETE", RemoteAnswer::Accepted},
      {RemoteWindow::List, "CANCEL", RemoteAnswer::Refused},
      {RemoteWindow::List, "PAIR", RemoteAnswer::Refused},
      {RemoteWindow::List, "UNPAIR", RemoteAnswer::Refused},
      {RemoteWindow::List, "PLAY", RemoteAnswer::NotShown},
      {RemoteWindow::List, "up", RemoteAnswer::NotShown},  // words come upper-cased
      {RemoteWindow::Player, "PLAY", RemoteAnswer::Accepted},
      {RemoteWindow::Player, "SUBTITLE", RemoteAnswer::Accepted},
      {RemoteWindow::Player, "UP", RemoteAnswer::NotShown},
      {RemoteWindow::Player, "CANCEL", RemoteAnswer::NotShown},
      {RemoteWindow::Box, "SELECT", RemoteAnswer::Accepted},
      {RemoteWindow::Box, "CANCEL", RemoteAnswer::Accepted},
      {RemoteWindow::Box, "DELETE", RemoteAnswer::NotShown},
      {RemoteWindow::Pairing, "SELECT", RemoteAnswer::NotShown},
      {RemoteWindow::Pairing, "CANCEL", RemoteAnswer::NotShown},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.word);
    EXPECT_EQ(CheckRemoteWord(r.window, r.word), r.answer);
  }
}

}  // namespace
}  // namespace kv
