/*
 * Parses the configured extensions into a lower-case list without duplicates and tests file names
 * against it. Because Parse folds the letters once, Matches folds only the name's side. Both rely
 * on longest_ being the length of the longest stored extension, which lets Matches turn down
 * longer ones before comparing.
 */
#include "korvalen/list/file_types.h"

#include <algorithm>

#include "keys/text_rules.h"

namespace kv {
namespace {

std::string Lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

}  // namespace

VideoExtensions::VideoExtensions() : extensions_{"avi", "wmv", "asf", "mpg"}, longest_(3) {}

VideoExtensions VideoExtensions::Parse(std::string_view text) {
  VideoExtensions types;
  types.extensions_.clear();
  types.longest_ = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    // The last item has no separator after it, so npos is cut to the text's size and the loop
    // ends. In "avi, wmv" the comma and blank enclose an empty item, which is skipped.
    const std::size_t end = std::min(text.find_first_of(" \t,;", i), text.size());
    std::string_view item = text.substr(i, end - i);
    i = end + 1;
    // Just one dot is taken off: "..avi" becomes ".avi" and is then dropped for the dot left in
    // it.
    if (!item.empty() && item.front() == '.') item.remove_prefix(1);
    if (item.empty() || item.find('.') != std::string_view::npos) continue;
    std::string extension = Lowered(item);
    if (std::find(types.extensions_.begin(), types.extensions_.end(), extension) !=
        types.extensions_.end())
      continue;
    types.longest_ = std::max(types.longest_, extension.size());
    types.extensions_.push_back(std::move(extension));
  }
  if (types.extensions_.empty()) return VideoExtensions();
  return types;
}

bool VideoExtensions::Matches(std::string_view name, std::size_t* textLength) const {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = name.substr(dot + 1);
  if (extension.empty() || extension.size() > longest_) return false;
  // Compared in place, ASCII letters folded: no allocation for each entry of a large folder.
  const auto same = [extension](const std::string& e) {
    if (e.size() != extension.size()) return false;
    for (std::size_t k = 0; k < e.size(); ++k)
      if (AsciiLower(extension[k]) != e[k]) return false;
    return true;
  };
  if (std::none_of(extensions_.begin(), extensions_.end(), same)) return false;
  // For "movie.part1.AVI" this is 11, so the text is "movie.part1".
  if (textLength != nullptr) *textLength = dot;
  return true;
}

bool IsVideoFile(std::string_view name, const VideoExtensions& types, std::string* displayText) {
  // Matches sets this only when it returns true, so it must not be read before the test.
  std::size_t textLength;
  if (!types.Matches(name, &textLength)) return false;
  if (displayText != nullptr) displayText->assign(name.substr(0, textLength));
  return true;
}

}  // namespace kv
