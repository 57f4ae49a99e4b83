/*
 * Checks the language tables, the lookup of a language by its code, and the filling of values into
 * texts. The tables are compared with the Japanese one, which is also the fallback for unknown
 * codes. Some texts are pinned word for word, so changing their wording means changing the test
 * too.
 */
#include "korvalen/texts/texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kv {
namespace {

// Every language has a text for every id, each with as many places for values as the
// Japanese one, and a face and a code of its own.
TEST(LanguageTables, EveryTableIsComplete) {
  // Counts the "{}" pairs, stepping two characters past each one found, so "{}{}" gives 2.
  const auto places = [](std::string_view text) {
    std::size_t n = 0;
    for (std::size_t at = text.find("{}"); at != std::string_view::npos;
         at = text.find("{}", at + 2))
      ++n;
    return n;
  };
  std::set<std::string_view> codes;
  for (const LanguageTable* table : LanguageTables()) {
    SCOPED_TRACE(std::string(table->code));
    EXPECT_TRUE(codes.insert(table->code).second) << "a code named twice";
    EXPECT_FALSE(table->defaultFace.empty());
    // Compares addresses: TableFor must return the listed table itself, not a copy.
    EXPECT_EQ(&TableFor(table->language), table);
    EXPECT_EQ(LanguageFromCode(table->code), table->language);
    for (std::size_t id = 0; id < kTextCount; ++id) {
      SCOPED_TRACE(id);
      const std::string_view text = table->texts[id];
      EXPECT_FALSE(text.empty());
      // Values are filled by position and surplus ones are dropped, so a translation with fewer
      // places would silently lose a value.
      EXPECT_EQ(places(text), places(TableFor(Language::Japanese).texts[id]));
    }
  }
  EXPECT_EQ(LanguageTables().front()->language, Language::Japanese);
}

TEST(LanguageTables, CodesInAnyCaseAndJapaneseForAnyOther) {
  struct Row {
    std::string_view code;
    Language language;
  } rows[] = {
      {"ja", Language::Japanese},  {"en", Language::English},   {"EN", Language::English},
      {"En", Language::English},   {"", Language::Japanese},    {"de", Language::Japanese},
      {"en ", Language::Japanese}, {"eng", Language::Japanese},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.code));
    // The whole code has to match apart from case: "en " and "eng" are neither trimmed nor
    // shortened to "en", and give Japanese.
    EXPECT_EQ(LanguageFromCode(r.code), r.language);
  }
}

TEST(Texts, JapaneseAsAlwaysEnglishAsWritten) {
  EXPECT_EQ(Text(Language::Japanese, TextId::DeletePrompt, {"a.avi"}), "\"a.avi\"を削除しますか？");
  EXPECT_EQ(Text(Language::English, TextId::DeletePrompt, {"a.avi"}), "Delete \"a.avi\"?");
  EXPECT_EQ(Text(Language::Japanese, TextId::ErrorPrompt), "エラーが発生しました");
  EXPECT_EQ(Text(Language::Japanese, TextId::FolderUnreadable, {"映像"}),
            "\"映像\"を読み込めませんでした");
  EXPECT_EQ(Text(Language::Japanese, TextId::LoadingNote), "読み込み中…");
  // The same two values serve both languages, so each text must keep them in this order.
  EXPECT_EQ(Text(Language::Japanese, TextId::NextEpisode, {"第2話", "5"}), "次は 第2話  5");
  EXPECT_EQ(Text(Language::English, TextId::NextEpisode, {"Part 2", "3"}), "Next: Part 2  3");
  EXPECT_EQ(TableFor(Language::Japanese).defaultFace, "ＭＳ Ｐゴシック");
  EXPECT_EQ(TableFor(Language::English).defaultFace, "DejaVu Sans");
}

TEST(FillText, ValuesInOrderAndNothingElseTouched) {
  EXPECT_EQ(FillText("{} and {}", {"a", "b"}), "a and b");
  EXPECT_EQ(FillText("{}{}", {"{}", "x"}), "{}x");  // a value is never filled again
  // A place with no value left stays as "{}" instead of becoming empty.
  EXPECT_EQ(FillText("{} {}", {"a"}), "a {}");
  EXPECT_EQ(FillText("none", {"a"}), "none");
  // A lone brace is ordinary text and uses up no value.
  EXPECT_EQ(FillText("{", {"a"}), "{");
  EXPECT_EQ(FillText("", {}), "");
}

}  // namespace
}  // namespace kv
