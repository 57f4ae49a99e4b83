// The file types the folder list shows and the player plays, by their extension.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// A set of extensions, compared without regard to ASCII letter case.
class VideoExtensions {
 public:
  // The four listed by default: .avi, .wmv, .asf and .mpg.
  VideoExtensions();

  // From a configuration value: extensions separated by blanks, commas or semicolons, each
  // with or without its leading dot, in any letter case (".MKV, mp4;webm"). A value that names
  // none (missing, empty, separators only) gives the four. An item with a dot inside it
  // ("tar.gz") names no extension, since a name's extension follows its last dot; it is
  // left out.
  static VideoExtensions Parse(std::string_view text);

  // Whether the name's extension (after its last ".") is one of the set; if so, and text is
  // given, the number of bytes before that dot (the list shows the name without it).
  bool Matches(std::string_view name, std::size_t* textLength = nullptr) const;

  // Lower case, without dots, in the order first given, each once.
  const std::vector<std::string>& List() const { return extensions_; }

  friend bool operator==(const VideoExtensions&, const VideoExtensions&) = default;

 private:
  std::vector<std::string> extensions_;
  std::size_t longest_ = 0;
};

// A file is listed and played when its extension is one of `types`; its display text is then
// the name without that extension.
bool IsVideoFile(std::string_view name, const VideoExtensions& types,
                 std::string* displayText = nullptr);

}  // namespace kv
