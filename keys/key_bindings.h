// A window's key bindings: which of its commands each key code runs, built once from the
// window's key section and looked up at every key press. Pure computation; no platform library.
#pragma once

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "keys/keys.h"

namespace kv {

// A key section as the configuration file gives it: (name, value) lines in file order,
// duplicates included.
using KeySection = std::vector<std::pair<std::string, std::string>>;

// One command word of a window and the command it names. Words are written in upper case.
template <class Command>
struct CommandWord {
  std::string_view word;
  Command command;
};

// One key code of a section and what its first line binds it to.
template <class Command>
struct KeyBinding {
  KeyCode code = 0;
  std::optional<Command> command;  // nullopt: that line's word is none of the window's

  friend bool operator==(const KeyBinding&, const KeyBinding&) = default;
};

// The key bindings of one window, by the rules of a key section:
//   - a line binds the code its name gives (KeyCodeFromName); a line whose name gives none
//     is passed over;
//   - the first line for a code decides it: a later line for the same code (whatever its
//     name's letter case or leading zeros) changes nothing, even when the first line's word
//     is unknown;
//   - the value is the window's command word that IsCommandWord matches; any other value
//     binds the code to no command.
// Immutable once built; copies are independent.
template <class Command>
class KeyBindings {
 public:
  using Words = std::span<const CommandWord<Command>>;

  // Binds nothing.
  KeyBindings() = default;

  // The bindings of `section` for a window whose command words are `words`.
  KeyBindings(const KeySection& section, Words words) {
    for (const auto& [name, value] : section) {
      const std::optional<KeyCode> code = KeyCodeFromName(name);
      if (!code) continue;
      std::optional<Command> command;
      for (const CommandWord<Command>& w : words) {
        if (IsCommandWord(value, w.word)) {
          command = w.command;
          break;
        }
      }
      bindings_.push_back({*code, command});
    }
    // In code order, first line first; then only the first line of each code stays.
    std::stable_sort(bindings_.begin(), bindings_.end(),
                     [](const Binding& a, const Binding& b) { return a.code < b.code; });
    const auto sameCode = [](const Binding& a, const Binding& b) { return a.code == b.code; };
    bindings_.erase(std::unique(bindings_.begin(), bindings_.end(), sameCode), bindings_.end());
    bindings_.shrink_to_fit();
  }

  // The command code runs; nullopt when no line binds it or its line's word is unknown.
  std::optional<Command> CommandFor(KeyCode code) const {
    const auto it =
        std::lower_bound(bindings_.begin(), bindings_.end(), code,
                         [](const Binding& b, KeyCode wanted) { return b.code < wanted; });
    if (it == bindings_.end() || it->code != code) return std::nullopt;
    return it->command;
  }

  // Every code the section binds, once each, in ascending code order.
  const std::vector<KeyBinding<Command>>& Entries() const { return bindings_; }
  bool empty() const { return bindings_.empty(); }

  friend bool operator==(const KeyBindings&, const KeyBindings&) = default;

 private:
  using Binding = KeyBinding<Command>;
  std::vector<Binding> bindings_;
};

}  // namespace kv
