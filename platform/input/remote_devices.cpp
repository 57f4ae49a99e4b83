/*
 * Sorts input devices into kinds of remote from facts the caller has gathered, and touches no
 * device itself. SplitDevicePatterns turns a text into a list of wildcard patterns;
 * ClassifyInputDevice takes such a list and tries each on the device's name through
 * MatchesDevicePattern. Nothing is kept between calls.
 */
#include "platform/input/remote_devices.h"

#include <algorithm>

#include "keys/text_rules.h"

namespace kv {
namespace {

// The length of the UTF-8 character starting at `i` (a stray byte counts as one).
std::size_t CharacterLength(std::string_view s, std::size_t i) {
  std::size_t n = 1;
  while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

std::string_view Trimmed(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::vector<std::string> SplitDevicePatterns(std::string_view text) {
  std::vector<std::string> patterns;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find_first_of(",;"), text.size());
    if (const std::string_view p = Trimmed(text.substr(0, end)); !p.empty())
      patterns.emplace_back(p);
    // The last piece has no separator, so end + 1 would pass the end of the text, which
    // remove_prefix does not allow.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return patterns;
}

bool MatchesDevicePattern(std::string_view name, std::string_view pattern) {
  // The classic backtracking match: on a mismatch, the last "*" takes one more character.
  std::size_t n = 0, p = 0;
  std::size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += CharacterLength(name, n);
    } else if (p < pattern.size() && AsciiUpper(pattern[p]) == AsciiUpper(name[n])) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      // With "a*b" on "axbb", the star first takes "x", then "xb" once the pattern runs out before
      // the name, and the last "b" matches.
      p = starP + 1;
      starN += CharacterLength(name, starN);
      n = starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

RemoteKind ClassifyInputDevice(const InputDeviceFacts& device,
                               const std::vector<std::string>& patterns) {
  const std::string_view sys = device.sysName;
  // The length test turns away a bare "event", whose empty tail all_of would accept; "event12"
  // passes.
  if (sys.size() <= 5 || sys.substr(0, 5) != "event" ||
      !std::all_of(sys.begin() + 5, sys.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return RemoteKind::None;
  const auto& parents = device.parentSubsystems;
  // An "rc" parent decides before the patterns, so such a device is RcCore even when its name
  // matches one.
  if (std::find(parents.begin(), parents.end(), "rc") != parents.end()) return RemoteKind::RcCore;
  for (const std::string& pattern : patterns)
    if (MatchesDevicePattern(device.name, pattern)) return RemoteKind::Named;
  return RemoteKind::None;
}

}  // namespace kv
