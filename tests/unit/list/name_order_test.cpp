// The folder list's name order: tables of names in their expected order, the Unicode tables
// it stands on, and SortByName against an order computed unit by unit, independently of the
// sort key, over many shuffled and random names.
#include "korvalen/list/name_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "korvalen/list/entry_list.h"

namespace kv {
namespace {

// ---- an independent statement of the order, unit by unit ----

// One unit of a name: a character (its upper-case mapping), a run of digits (its value's
// digits without leading zeros, and its length), or a byte that is not UTF-8.
struct Unit {
  enum class Kind { Character, Digits, Broken } kind;
  char32_t code = 0;  // Character: upper-case code point; Broken: the byte
  std::vector<int> significant;
  std::size_t length = 0;
};

// Decodes with the standard's rules, written out differently from the code under test.
std::vector<Unit> UnitsOf(std::string_view s) {
  std::vector<Unit> units;
  std::size_t i = 0;
  auto decode = [&](std::size_t at, char32_t& c) -> std::size_t {
    const auto b0 = static_cast<unsigned char>(s[at]);
    int need;
    char32_t min;
    if (b0 < 0x80) {
      c = b0;
      return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
      need = 1, min = 0x80, c = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
      need = 2, min = 0x800, c = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
      need = 3, min = 0x10000, c = b0 & 0x07;
    } else {
      return 0;
    }
    if (at + need >= s.size()) return 0;
    for (int k = 1; k <= need; ++k) {
      const auto b = static_cast<unsigned char>(s[at + k]);
      if ((b & 0xC0) != 0x80) return 0;
      c = c << 6 | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return static_cast<std::size_t>(need) + 1;
  };
  while (i < s.size()) {
    char32_t c;
    std::size_t n = decode(i, c);
    if (n == 0) {
      units.push_back({Unit::Kind::Broken, static_cast<unsigned char>(s[i]), {}, 0});
      ++i;
    } else if (DecimalDigitValue(c) >= 0) {
      Unit u{Unit::Kind::Digits, 0, {}, 0};
      std::vector<int> all;
      while (i < s.size() && (n = decode(i, c)) != 0 && DecimalDigitValue(c) >= 0) {
        all.push_back(DecimalDigitValue(c));
        i += n;
      }
      auto first = std::find_if(all.begin(), all.end(), [](int d) { return d != 0; });
      u.significant.assign(first, all.end());
      u.length = all.size();
      units.push_back(u);
    } else {
      units.push_back({Unit::Kind::Character, SimpleUpperCase(c), {}, 0});
      i += n;
    }
  }
  return units;
}

// Where a unit stands among characters: a run of digits where "0" stands, a broken byte
// after every code point.
char32_t Place(const Unit& u) {
  switch (u.kind) {
    case Unit::Kind::Character:
      return u.code;
    case Unit::Kind::Digits:
      return U'0';
    case Unit::Kind::Broken:
      return 0x110000 + u.code;
  }
  return 0;
}

int CompareUnits(const Unit& a, const Unit& b) {
  if (Place(a) != Place(b)) return Place(a) < Place(b) ? -1 : 1;
  if (a.kind != Unit::Kind::Digits) return 0;
  if (a.significant.size() != b.significant.size())
    return a.significant.size() < b.significant.size() ? -1 : 1;
  for (std::size_t k = 0; k < a.significant.size(); ++k)
    if (a.significant[k] != b.significant[k]) return a.significant[k] < b.significant[k] ? -1 : 1;
  if (a.length != b.length) return a.length < b.length ? -1 : 1;
  return 0;
}

bool UnitsLess(const std::vector<Unit>& ua, std::string_view a, const std::vector<Unit>& ub,
               std::string_view b) {
  for (std::size_t k = 0; k < std::min(ua.size(), ub.size()); ++k)
    if (const int c = CompareUnits(ua[k], ub[k]); c != 0) return c < 0;
  if (ua.size() != ub.size()) return ua.size() < ub.size();
  return a < b;
}

bool ReferenceLess(std::string_view a, std::string_view b) {
  return UnitsLess(UnitsOf(a), a, UnitsOf(b), b);
}

// The names sorted by ReferenceLess, each name's units made once.
std::vector<std::string> ReferenceSorted(const std::vector<std::string>& names) {
  std::vector<std::vector<Unit>> units;
  for (const auto& n : names) units.push_back(UnitsOf(n));
  std::vector<std::size_t> order(names.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    return UnitsLess(units[x], names[x], units[y], names[y]);
  });
  std::vector<std::string> sorted;
  for (std::size_t i : order) sorted.push_back(names[i]);
  return sorted;
}

// ---- helpers ----

std::vector<std::string> Sorted(std::vector<std::string> names, bool withParent = false) {
  EntryList list;
  if (withParent) list.AddParent("..");
  for (const auto& n : names) list.Add(n, n.size(), false);
  SortByName(list);
  std::vector<std::string> out;
  for (std::size_t i = withParent ? 1 : 0; i < list.size(); ++i) out.emplace_back(list.Name(i));
  return out;
}

std::string Join(const std::vector<std::string>& names) {
  std::string s;
  for (const auto& n : names) s += "[" + n + "]";
  return s;
}

// Each row: names in their expected order. Every row is checked pairwise with CompareNames and
// as a whole with SortByName, from several shuffles.
const std::vector<std::vector<std::string>> kOrders = {
    // Letter case does not count; ties go by bytes, upper case (smaller bytes) first.
    {"a", "B", "c", "D"},
    {"ABC", "Abc", "abc", "abd"},
    // Digit runs by value; equal values: the shorter run first.
    {"Ep 1", "Ep 2", "Ep 9", "Ep 10", "Ep 11", "Ep 100"},
    {"Ep 2", "Ep 02", "Ep 002", "Ep 3"},
    {"x0", "x00", "x1", "x01"},
    {"a1b", "a01a", "a01b"},  // the run decides before the rest of the name does
    {"1", "9", "10", "99", "100", "123456789", "123456790", "1234567890", "9999999999999999"},
    {"2020-1-5", "2020-1-12", "2020-10-1"},
    {"v1.9", "v1.10", "v2.0"},
    // A run stands where "0" stands among the characters: after space, "!", "-" and ".",
    // before ":", letters, "_" and everything above ASCII.
    {" x", "!", "-", ".", "0", "5", "50", ":", "A", "Z", "_", "~", "é"},
    {"a-b", "a1", "a:b", "ab"},
    // A prefix first.
    {"Season", "Season 1", "Season 1 Part 2", "Season 2"},
    // Upper-case mapping beyond ASCII: full-width letters, Latin, Greek, Cyrillic.
    {"Ａ", "ａｂ", "Ｂ"},
    {"Éa", "éb", "Éc"},
    {"ΑΒΓ", "αβδ"},
    {"Жа", "жб"},
    // Full-width and other scripts' digits are digits, by value.
    {"第２話", "第9話", "第１０話", "第11話"},
    {"٣", "4", "١٢"},
    {"a12", "a1２", "a13", "a１４"},  // one run across scripts
    // Japanese by code point: hiragana, katakana, then the ideographs.
    {"あさ", "いぬ", "アニメ", "ドキュメンタリー", "夏休み", "映画"},
    // Bytes that are not UTF-8 come after every character, by their value.
    {"a", "a\xF4\x8F\xBF\xBF", "a\x80", "a\xC0", "a\xFF"},
    {"x\xE3\x81", "x\xE3\x82"},
};

TEST(NameOrder, RowsComeInTheirOrderPairwise) {
  for (const auto& row : kOrders) {
    SCOPED_TRACE(Join(row));
    for (std::size_t i = 0; i < row.size(); ++i)
      for (std::size_t j = 0; j < row.size(); ++j) {
        SCOPED_TRACE(row[i] + " vs " + row[j]);
        const int c = CompareNames(row[i], row[j]);
        EXPECT_EQ(c < 0, i < j);
        EXPECT_EQ(c == 0, i == j);
        EXPECT_EQ(ReferenceLess(row[i], row[j]), i < j);
      }
  }
}

TEST(NameOrder, SortByNamePutsShuffledRowsInOrder) {
  std::mt19937 random(18);
  for (const auto& row : kOrders) {
    SCOPED_TRACE(Join(row));
    for (int shuffle = 0; shuffle < 4; ++shuffle) {
      auto names = row;
      std::shuffle(names.begin(), names.end(), random);
      EXPECT_EQ(Join(Sorted(names)), Join(row));
    }
  }
}

TEST(NameOrder, ParentEntryStaysFirst) {
  EntryList list;
  list.AddParent("[up]");
  for (const char* n : {"b", "..a", "A", "!"}) list.Add(n, 1, n[0] == 'b');
  SortByName(list);
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list.Text(0), "[up]");
  EXPECT_EQ(Join({std::string(list.Name(1)), std::string(list.Name(2)), std::string(list.Name(3)),
                  std::string(list.Name(4))}),
            Join({"!", "..a", "A", "b"}));
  // Each entry keeps its own kind and text.
  EXPECT_TRUE(list.IsDir(4));
  EXPECT_FALSE(list.IsDir(3));
}

TEST(NameOrder, FoldersAndFilesAreIntermixed) {
  EntryList list;
  list.Add("Movies", 6, true);
  list.Add("Big Buck Sample.avi", 15, false);
  list.Add("アニメ", 9, true);
  list.Add("concerts", 8, true);
  list.Add("all.avi", 3, false);
  SortByName(list);
  std::string got;
  for (std::size_t i = 0; i < list.size(); ++i)
    got += std::string(list.Text(i)) + (list.IsDir(i) ? "/" : "") + ";";
  EXPECT_EQ(got, "all;Big Buck Sample;concerts/;Movies/;アニメ/;");
}

// Random names from an alphabet chosen to collide: mixed case, digits of three scripts with
// leading zeros, separators, Japanese, full-width letters and broken bytes. Long shared
// prefixes make the sort look past its first bytes of key.
std::vector<std::string> RandomNames(std::size_t count, std::uint32_t seed) {
  static const std::vector<std::string> pieces = {
      "a",  "A",  "b",    "B",        "z",  "0",  "00", "1",  "01", "9",  "10", "١",
      "１", "０", " ",    "-",        ".",  "_",  "ａ", "Ａ", "あ", "ア", "話", "é",
      "É",  "ß",  "\xFF", "\xE3\x81", "Ep", "ep", "EP", "~",  "ǅ",  "ǆ"};
  std::mt19937 random(seed);
  std::vector<std::string> names;
  std::string prefix;
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 50 == 0) {
      prefix.clear();
      const std::size_t len = random() % 30;
      for (std::size_t k = 0; k < len; ++k) prefix += pieces[random() % pieces.size()];
    }
    std::string name = random() % 2 ? prefix : std::string();
    const std::size_t len = 1 + random() % 8;
    for (std::size_t k = 0; k < len; ++k) name += pieces[random() % pieces.size()];
    names.push_back(name.substr(0, 255));
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());  // a folder's names
  std::shuffle(names.begin(), names.end(), random);
  return names;
}

TEST(NameOrder, SortByNameAgreesWithTheUnitByUnitOrder) {
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const auto names = RandomNames(6000, seed);
    const auto expected = ReferenceSorted(names);
    const auto got = Sorted(names, seed == 2);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i], expected[i]) << "at " << i;
    }
  }
}

TEST(NameOrder, CompareNamesIsATotalOrderLikeTheUnitByUnitOne) {
  const auto names = RandomNames(300, 7);
  std::vector<std::vector<Unit>> units;
  for (const auto& n : names) units.push_back(UnitsOf(n));
  for (std::size_t i = 0; i < names.size(); ++i)
    for (std::size_t j = 0; j < names.size(); ++j) {
      const int c = CompareNames(names[i], names[j]);
      ASSERT_EQ(c < 0, UnitsLess(units[i], names[i], units[j], names[j]))
          << names[i] << " vs " << names[j];
      ASSERT_EQ(c == 0, i == j);
    }
}

TEST(NameOrder, LongDigitRunsAndLongNames) {
  // Runs longer than the key's count byte covers, and names as long as a file system allows,
  // that differ only near their end.
  const std::string nines(200, '9');
  const std::string zeros(254, '0');
  std::vector<std::string> row = {"1" + nines, "2" + nines, "1" + nines + "0", zeros + "1"};
  std::vector<std::string> expected = {zeros + "1", "1" + nines, "2" + nines, "1" + nines + "0"};
  EXPECT_EQ(Join(Sorted(row)), Join(expected));
  std::vector<std::string> same;
  for (char c : std::string("zyxYXa")) same.push_back(std::string(254, 'q') + c);
  EXPECT_EQ(Join(Sorted(same)), Join({std::string(254, 'q') + "a", std::string(254, 'q') + "X",
                                      std::string(254, 'q') + "x", std::string(254, 'q') + "Y",
                                      std::string(254, 'q') + "y", std::string(254, 'q') + "z"}));
}

TEST(NameOrder, ManyEntriesSortedAsTheReferenceSays) {
  // Enough entries for the byte passes, with names shaped like a large library's.
  std::vector<std::string> names;
  for (int i = 0; i < 30000; ++i) {
    names.push_back("clip " + std::to_string(i) + ".avi");
    if (i % 7 == 0) names.push_back("Clip " + std::to_string(i) + " b.mkv");
    if (i % 11 == 0) names.push_back("第" + std::to_string(i % 300) + "話 " + std::to_string(i));
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  const auto expected = ReferenceSorted(names);
  std::shuffle(names.begin(), names.end(), std::mt19937(5));
  EXPECT_TRUE(Sorted(names) == expected);
}

struct Mapping {
  char32_t from, to;
};

TEST(NameOrder, SimpleUpperCaseMapping) {
  const Mapping cases[] = {
      {U'a', U'A'},
      {U'z', U'Z'},
      {U'A', U'A'},
      {U'0', U'0'},
      {U'_', U'_'},
      {U'ａ', U'Ａ'},
      {U'ｚ', U'Ｚ'},
      {U'Ａ', U'Ａ'},
      {U'é', U'É'},
      {U'ÿ', U'Ÿ'},
      {U'ß', U'ß'},
      {U'ı', U'I'},
      {U'ſ', U'S'},
      {U'ǆ', U'Ǆ'},
      {U'ǅ', U'Ǆ'},
      {U'ā', U'Ā'},
      {U'Ā', U'Ā'},
      {U'ς', U'Σ'},
      {U'ж', U'Ж'},
      {U'ⓐ', U'Ⓐ'},
      {U'あ', U'あ'},
      {U'話', U'話'},
      {U'\U00010428', U'\U00010400'},  // Deseret
      {U'\U0001E922', U'\U0001E900'},  // Adlam
      {0x10FFFF, 0x10FFFF},
  };
  for (const auto& m : cases) {
    SCOPED_TRACE(static_cast<std::uint32_t>(m.from));
    EXPECT_EQ(static_cast<std::uint32_t>(SimpleUpperCase(m.from)),
              static_cast<std::uint32_t>(m.to));
  }
}

TEST(NameOrder, DecimalDigitValues) {
  const struct {
    char32_t c;
    int value;
  } cases[] = {
      {U'0', 0},  {U'9', 9},  {U'０', 0},         {U'９', 9},         {U'٣', 3},      {U'७', 7},
      {U'a', -1}, {U'/', -1}, {U':', -1},         {U'二', -1},        {U'½', -1},     {U'²', -1},
      {U'Ⅻ', -1}, {U'①', -1}, {U'\U0001D7CE', 0}, {U'\U0001D7FF', 9}, {0x10FFFF, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c.c));
    EXPECT_EQ(DecimalDigitValue(c.c), c.value);
  }
}

}  // namespace
}  // namespace kv
