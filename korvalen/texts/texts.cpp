/*
 * Finds the built-in text for a language and an id and fills in its values. Lookups search kTables
 * for the language and fall back to the Japanese table, and the filling overload of Text passes
 * the found pattern to FillText.
 */
#include "korvalen/texts/texts.h"

#include <algorithm>

#include "keys/text_rules.h"

namespace kv {

// Each in a file of its own: a further language is one more table and one more line below.
extern const LanguageTable kJapaneseTexts;
// A const at namespace scope is local to its file unless declared extern.
extern const LanguageTable kEnglishTexts;

namespace {

const LanguageTable* const kTables[] = {&kJapaneseTexts, &kEnglishTexts};

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

}  // namespace

std::span<const LanguageTable* const> LanguageTables() {
  return kTables;
}

const LanguageTable& TableFor(Language language) {
  for (const LanguageTable* table : kTables)
    if (table->language == language) return *table;
  return kJapaneseTexts;
}

Language LanguageFromCode(std::string_view code) {
  for (const LanguageTable* table : kTables)
    if (SameIgnoringAsciiCase(code, table->code)) return table->language;
  return Language::Japanese;
}

std::string_view Text(Language language, TextId id) {
  // The id is the index, so a table must list its texts in TextId order; Count is no valid id.
  return TableFor(language).texts[static_cast<std::size_t>(id)];
}

std::string FillText(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string text;
  const auto* value = values.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // Only the pattern is scanned, so a "{}" inside a value stays as it is.
    if (value != values.end() && pattern.compare(i, 2, "{}") == 0) {
      text += *value++;
      ++i;
    } else {
      text += pattern[i];
    }
  }
  return text;
}

std::string Text(Language language, TextId id, std::initializer_list<std::string_view> values) {
  return FillText(Text(language, id), values);
}

}  // namespace kv
