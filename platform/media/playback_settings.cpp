/*
 * Turns configuration text into checked settings, and those settings into libmpv option values.
 * The readers trim or split the text and replace or drop what they do not accept. The Mpv
 * functions take the readers' results as they are: words are compared exactly, in lower case, and
 * the format list is joined unchecked. No state is kept between calls.
 */
#include "platform/media/playback_settings.h"

#include <algorithm>

#include "keys/text_rules.h"

namespace kv {
namespace {

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string Lowered(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), AsciiLower);
  return lower;
}

template <std::size_t N>
bool IsOneOf(std::string_view word, const std::string_view (&words)[N]) {
  return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

}  // namespace

std::string HardwareDecodingFrom(std::string_view word) {
  const std::string choice = Lowered(Trimmed(word));
  if (choice == "no" || IsOneOf(choice, kHardwareDecoders)) return choice;
  return "auto";
}

std::vector<std::string> PassthroughFrom(std::string_view list) {
  std::vector<std::string> formats;
  std::size_t at = 0;
  while (at < list.size()) {
    // With no separator left, find_first_of gives npos, which min turns into the end of the list.
    const std::size_t end = std::min(list.find_first_of(" \t,", at), list.size());
    const std::string word = Lowered(list.substr(at, end - at));
    if (IsOneOf(word, kPassthroughFormats) &&
        std::find(formats.begin(), formats.end(), word) == formats.end())
      formats.push_back(word);
    // Steps over one separator. In "AC3, dts" the space after the comma yields an empty word,
    // which matches no format and is dropped.
    at = end + 1;
  }
  return formats;
}

std::string AudioDeviceFrom(std::string_view text) {
  const std::string_view name = Trimmed(text);
  const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
    // The cast keeps bytes above 0x7F, as in UTF-8 names, from counting as negative and so as
    // control characters.
    return static_cast<unsigned char>(c) > ' ' && c != '\x7F';
  });
  return plain ? std::string(name) : std::string();
}

std::string MpvHardwareDecoding(std::string_view choice, bool throughGl) {
  if (choice == "no") return "no";
  // "auto" is not in the list, so it takes this branch, as an unknown word would.
  if (!IsOneOf(choice, kHardwareDecoders)) return throughGl ? "auto-safe" : "auto-copy-safe";
  // libmpv copies rkmpp's frames back to memory only through its GL output.
  if (throughGl || choice == "rkmpp") return std::string(choice);
  // For example, "vaapi" becomes "vaapi-copy".
  return std::string(choice) + "-copy";
}

std::string MpvHardwareInterop(std::string_view choice) {
  if (choice == "no") return "no";
  if (choice == "vaapi") return "vaapi";
  if (choice == "nvdec" || choice == "cuda") return "cuda";
  if (choice == "drm" || choice == "v4l2m2m" || choice == "rkmpp") return "drmprime";
  return "auto";
}

std::string MpvPassthrough(const std::vector<std::string>& formats) {
  std::string value;
  for (const std::string& format : formats) {
    if (!value.empty()) value += ',';
    value += format;
  }
  return value;
}

}  // namespace kv
