/*
 * Turns the bytes of an INI file into sections kept in file order, then answers lookups from them
 * without going back to the file. The encoding is settled for the whole text first, since brackets
 * and cuts are found in the raw bytes and pieces are converted to UTF-8 only afterwards. Maps from
 * folded names to vector indexes make the first occurrence win, because try_emplace leaves an
 * existing index alone. Listing a section's keys looks each one up again by name, so duplicates
 * agree with a single lookup.
 */
#include "platform/os/ini_file.h"

#include "keys/text_rules.h"
#include "platform/os/encoding.h"
#include "platform/os/files.h"

namespace kv {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Works on raw bytes in either encoding: space and tab lie below 0x40, where CP932 second bytes
// begin.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string Fold(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiLower(c);
  return r;
}

// Finds the last "]" that is a character of its own (not the second byte of a CP932
// character).
std::size_t LastClosingBracket(std::string_view line, TextEncoding encoding) {
  std::size_t found = std::string_view::npos;
  for (std::size_t pos = 0; pos < line.size(); pos += CharLength(line, pos, encoding))
    if (line[pos] == ']') found = pos;
  return found;
}

}  // namespace

IniFile IniFile::Load(const std::string& path) {
  try {
    return Parse(ReadWholeFile(path));
  } catch (const FileError&) {
    return IniFile{};
  }
}

IniFile IniFile::Parse(std::string_view bytes) {
  IniFile p;
  // Left in place, the BOM would be the first line's first character and hide a "[" there.
  if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) bytes.remove_prefix(kUtf8Bom.size());
  // One invalid sequence anywhere turns the whole file into CP932; an empty or pure ASCII file
  // counts as UTF-8.
  p.cp932_ = !IsValidUtf8(bytes);
  const TextEncoding encoding = p.cp932_ ? TextEncoding::Cp932 : TextEncoding::Utf8;
  const auto convert = [&p](std::string_view s) {
    return p.cp932_ ? Cp932ToUtf8(s) : std::string(s);
  };

  Section* current = nullptr;  // null before the first section and inside a repeated one
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = Trim(bytes.substr(pos, end - pos));
    // CRLF yields an extra empty line, which is skipped below.
    pos = end + 1;
    if (line.empty() || line.front() == ';') continue;

    if (line.front() == '[') {
      const std::size_t close = LastClosingBracket(line, encoding);
      // Without a "]" the line falls through and is tried as a setting: "[x=1" gives key "[x".
      if (close != std::string_view::npos) {
        std::string name = convert(Trim(line.substr(1, close - 1)));
        auto [it, inserted] = p.sectionIndex_.try_emplace(Fold(name), p.sections_.size());
        if (inserted) {
          p.sections_.push_back(Section{std::move(name), {}, {}});
          // push_back may move the sections, so the pointer is taken anew after each one.
          current = &p.sections_.back();
        } else {
          current = nullptr;
        }
        continue;
      }
    }

    if (current == nullptr) continue;
    const std::size_t eq = line.find('=');  // "=" is never part of a CP932 character
    if (eq == std::string_view::npos) continue;
    const std::string_view fileKey = Trim(line.substr(0, eq));
    if (fileKey.empty()) continue;
    std::string_view value = Trim(line.substr(eq + 1));
    // The length test keeps a lone quote from matching itself. Blanks inside the quotes survive,
    // as trimming came first.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    value = value.substr(0, PrefixOnCharBoundary(value, kMaxValueBytes, encoding));

    std::string key = convert(fileKey);
    // The index is the size before the push below, so the two lines must keep this order.
    current->firstByKey.try_emplace(Fold(key), current->settings.size());
    current->settings.push_back(Setting{std::string(fileKey), std::move(key), convert(value)});
  }
  return p;
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
  const auto it = sectionIndex_.find(Fold(name));
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

std::string IniFile::Value(std::string_view section, std::string_view key,
                           std::string_view fallback) const {
  if (const Section* s = FindSection(section)) {
    const auto it = s->firstByKey.find(Fold(key));
    if (it != s->firstByKey.end()) return s->settings[it->second].value;
  }
  return std::string(fallback);
}

std::vector<std::pair<std::string, std::string>> IniFile::Entries(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> result;
  const Section* s = FindSection(section);
  if (s == nullptr) return result;
  const TextEncoding encoding = cp932_ ? TextEncoding::Cp932 : TextEncoding::Utf8;
  // Each key takes its bytes plus one.
  std::size_t room = kMaxKeyListBytes;
  for (const Setting& setting : s->settings) {
    if (setting.fileKey.size() + 1 <= room) {
      room -= setting.fileKey.size() + 1;
      result.emplace_back(setting.key, Value(section, setting.key, ""));
      continue;
    }
    // The last key that only partly fits is cut short and read under its cut name.
    const std::size_t keep =
        room > 1 ? PrefixOnCharBoundary(setting.fileKey, room - 1, encoding) : 0;
    // With room 5, "volume" needs 7 bytes, so 4 are kept and "volu" is looked up, giving "" unless
    // such a key exists.
    if (keep > 0) {
      const std::string_view cut = std::string_view(setting.fileKey).substr(0, keep);
      std::string name = cp932_ ? Cp932ToUtf8(cut) : std::string(cut);
      std::string value = Value(section, name, "");
      result.emplace_back(std::move(name), std::move(value));
    }
    // Listing ends here even if a later, shorter key would fit.
    break;
  }
  return result;
}

std::vector<std::string> IniFile::SectionNames() const {
  std::vector<std::string> names;
  names.reserve(sections_.size());
  for (const Section& s : sections_) names.push_back(s.name);
  return names;
}

}  // namespace kv
