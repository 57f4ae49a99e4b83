// A reader of Windows profile (INI) files with the semantics of the Windows profile
// functions, written by hand because no Linux INI library reproduces them.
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
//     that occurs again later in the file is ignored as a whole, as Windows does.
//   - A value is cut to 2047 bytes of the file's bytes, on a character boundary, before it is
//     converted.
//
// Reading never fails: any bytes give some profile, never a crash or a hang.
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
  // A missing or unreadable file, or anything that is not a regular file, is an empty profile.
  static IniFile FromFile(const std::string& path);
  static IniFile FromBytes(std::string_view bytes);

  // The value of key in section; def when the key is not there. A key present with an empty
  // value gives "", not def.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def) const;

  // The section's key names in file order, duplicates included, each with its value as
  // ReadString(section, name, "") gives it (so a repeated name carries its first value). The
  // names are limited as a 16384-byte name buffer limits them (each name takes its length in
  // the file plus one byte): names that do not fit are dropped and the last one may be cut
  // short. A missing section gives an empty list.
  std::vector<std::pair<std::string, std::string>> ReadSection(std::string_view section) const;

  // Names of all sections in file order, first occurrences only.
  std::vector<std::string> SectionNames() const;

  // Size of the buffer that limits one value (including its terminating zero) and the
  // buffer that limits a section's name list.
  static constexpr std::size_t kValueBuffer = 2048;
  static constexpr std::size_t kNameListBuffer = 16384;

 private:
  struct Entry {
    std::string rawKey;  // the key's bytes in the file, for the name-list limit
    std::string key;     // converted to UTF-8
    std::string value;   // cut, then converted
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
    std::unordered_map<std::string, std::size_t> firstByKey;  // folded key -> entry index
  };

  const Section* FindSection(std::string_view name) const;

  std::vector<Section> sections_;
  std::unordered_map<std::string, std::size_t> sectionIndex_;  // folded name -> index
  bool cp932_ = false;
};

}  // namespace kv
