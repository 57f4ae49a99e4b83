// The long press: a key held long enough gives a code of its own (its code plus
// kLongPressFlag). Pure timing rules; the caller passes the time of each event and asks when
// to look again, so no clock lives here.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "keys/key_bindings.h"
#include "keys/keys.h"

namespace kv {

// How long a key is held before it gives its long code.
constexpr std::chrono::milliseconds kLongPressTime{800};

// A key held kLongPressTime gives its code plus this (KEY_OK's 0x2160 held: 0xA160), where the
// window's key bindings bind that code. Every key's code lies below it.
constexpr KeyCode kLongPressFlag = 0x8000;

constexpr KeyCode LongCode(KeyCode code) {
  return static_cast<KeyCode>(code | kLongPressFlag);
}

// What a key's long code means to the window that takes it, asked at the key's press.
enum class LongPressUse {
  // The long code is not bound: the key acts at its press, and every repeat acts again.
  None,
  // The long code is bound: the key acts at its release, with its code when released
  // before kLongPressTime, or once held that long, with its long code (and not again
  // at its release or its repeats).
  Instead,
  // Shown as well (the key-code tool): the code at the press and at each repeat, the long
  // code once held kLongPressTime and at each repeat after that.
  Also,
};

// What a window whose key bindings are `bindings` makes of `code`'s long code.
template <class Command>
LongPressUse LongPressUseIn(const KeyBindings<Command>& bindings, KeyCode code) {
  return bindings.CommandFor(LongCode(code)) ? LongPressUse::Instead : LongPressUse::None;
}

// The long-press rule over one stream of key events (the keyboard's and the remotes'
// together). One key at a time is watched for a long press: the press of another key
// settles the watched one first, as its release would, and the settled key's repeats then
// act no more.
class LongPressRule {
 public:
  using Clock = std::chrono::steady_clock;

  // The codes to act on now, in order, for a key event at `now` (a held key's repeat is a
  // press again). `use` is what the window that takes the key makes of its long code; for
  // the watched key, what it was at its first press stands.
  std::vector<KeyCode> OnKey(KeyCode code, KeyAction action, LongPressUse use,
                             Clock::time_point now);
  // The long code due by `now`, once, when the watched key has been held long enough.
  std::optional<KeyCode> OnTime(Clock::time_point now);
  // When OnTime has a code to give; nullopt while no key is watched.
  std::optional<Clock::time_point> NextDue() const;

 private:
  struct Watched {
    KeyCode code = 0;
    LongPressUse use = LongPressUse::None;
    Clock::time_point longAt;
    bool longGiven = false;
  };
  // Settles the watched key as released at `now`: its code (or its long code) when owed.
  void Settle(Clock::time_point now, std::vector<KeyCode>& out);

  std::optional<Watched> watched_;
  std::optional<KeyCode> settled_;  // settled by another key's press, not yet released
};

}  // namespace kv
