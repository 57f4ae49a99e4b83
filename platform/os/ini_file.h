// A reader of INI files with the rules configuration files written for this program rely on,
// written by hand because no INI library keeps all of them (first occurrence wins, a repeated
// section ignored whole, values limited in the file's own bytes, CP932 files).
//
// File rules:
//   - A file that is valid UTF-8 (a leading BOM is dropped) is read as it is; any other file
//     is CP932 and is converted to UTF-8 piece by piece.
//   - Lines end at CR or LF. Blanks (space, tab) at both ends of a line are dropped. A line
//     "[name]" starts section name (text up to the last "]", blanks around it dropped); a line
//     starting with ";" is a comment; any other line is "key=value", split at its first "=",
//     with blanks around key and value dropped and one pair of matching enclosing quotes
//     ('...' or "...") dropped from the value. Lines without "=", lines with an empty key and
//     lines before the first section are ignored.
//   - Section and key names match without regard to ASCII letter case.
//   - The first occurrence wins: of a key within its section, and of a section; a section
//     that occurs again later in the file is ignored as a whole, so a section appended to a
//     file never overrides what the file already says.
//   - A value is cut to kMaxValueBytes of the file's bytes, on a character boundary, before it
//     is converted.
//
// Reading never fails: any bytes give some settings, never a crash or a hang.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kv {

class IniFile {
 public:
  // A missing or unreadable file, or anything that is not a regular file, is an empty file.
  static IniFile Load(const std::string& path);
  static IniFile Parse(std::string_view bytes);

  // The value of key in section; fallback when the key is not there. A key present with an
  // empty value gives "", not fallback.
  std::string Value(std::string_view section, std::string_view key,
                    std::string_view fallback) const;

  // The section's keys in file order, duplicates included, each with its value as
  // Value(section, key, "") gives it (so a repeated key carries its first value). The keys
  // together take at most kMaxKeyListBytes, each counted as its length in the file plus one
  // byte: keys past that are dropped and the last one that partly fits is cut short (on a
  // character boundary) and read under its cut name. A missing section gives an empty list.
  std::vector<std::pair<std::string, std::string>> Entries(std::string_view section) const;

  // Names of all sections in file order, first occurrences only.
  std::vector<std::string> SectionNames() const;

  // The longest value, in the file's bytes.
  static constexpr std::size_t kMaxValueBytes = 2047;
  // The room all of a section's keys share, in the file's bytes (see Entries).
  static constexpr std::size_t kMaxKeyListBytes = 16383;

 private:
  struct Setting {
    std::string fileKey;  // the key's bytes in the file, for the key-list limit
    std::string key;      // converted to UTF-8
    std::string value;    // cut, then converted
  };
  struct Section {
    std::string name;
    std::vector<Setting> settings;
    std::unordered_map<std::string, std::size_t> firstByKey;  // folded key -> setting index
  };

  const Section* FindSection(std::string_view name) const;

  std::vector<Section> sections_;
  std::unordered_map<std::string, std::size_t> sectionIndex_;  // folded name -> index
  bool cp932_ = false;
};

}  // namespace kv
