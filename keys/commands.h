// The commands of Korvalen's three windows and the words that name them in the key sections.
// A key section's value is one of its window's words, in any ASCII letter case.
#pragma once

#include <cstdint>

#include "keys/key_bindings.h"

namespace kv {

// The folder list's commands ([DirList_Key]).
enum class ListCommand : std::uint8_t {
  Select,           // SELECT: enter the folder, or play the file, under the cursor
  Cancel,           // CANCEL: end as the configured exit mode says
  Up,               // UP: the cursor one entry toward the start
  Down,             // DOWN: the cursor one entry toward the end
  Back,             // BACK: the parent folder
  PageTowardEnd,    // PGUP: a page toward the end of the list (down the screen)
  PageTowardStart,  // PGDN: a page toward the start of the list (up the screen)
  Delete,           // DELETE: delete the file under the cursor after a confirmation
  Pair,             // PAIR: show the box that pairs a phone as a remote
  Unpair,           // UNPAIR: forget every phone paired
};

// The player's commands ([Play_Key]).
enum class PlayerCommand : std::uint8_t {
  PlayPause,    // PLAY: pause a running clip, resume a paused one
  Stop,         // STOP: close the player
  VolumeUp,     // VOLUP: one volume step louder
  VolumeDown,   // VOLDOWN: one volume step softer
  SkipBack,     // FLUSHRW: skip back by the configured seconds
  SkipForward,  // FLUSHFF: skip forward by the configured seconds
  // AUDIO: the next audio track, the first after the last
  NextAudio,
  // SUBTITLE: the next subtitle track, none after the last, then the first again
  NextSubtitle,
  // NIGHT: night mode on or off (loud passages compressed, speech lifted), kept across clips
  NightMode,
};

// The confirmation box's commands ([Dialog_Key]).
enum class DialogCommand : std::uint8_t {
  Confirm,  // SELECT: yes, delete
  Cancel,   // CANCEL: no, keep the file
};

inline constexpr CommandWord<ListCommand> kListCommandWords[] = {
    {"SELECT", ListCommand::Select},
    {"CANCEL", ListCommand::Cancel},
    {"UP", ListCommand::Up},
    {"DOWN", ListCommand::Down},
    {"BACK", ListCommand::Back},
    {"PGUP", ListCommand::PageTowardEnd},
    {"PGDN", ListCommand::PageTowardStart},
    {"DELETE", ListCommand::Delete},
    {"PAIR", ListCommand::Pair},
    {"UNPAIR", ListCommand::Unpair},
};

inline constexpr CommandWord<PlayerCommand> kPlayerCommandWords[] = {
    {"PLAY", PlayerCommand::PlayPause},   {"STOP", PlayerCommand::Stop},
    {"VOLUP", PlayerCommand::VolumeUp},   {"VOLDOWN", PlayerCommand::VolumeDown},
    {"FLUSHRW", PlayerCommand::SkipBack}, {"FLUSHFF", PlayerCommand::SkipForward},
    {"AUDIO", PlayerCommand::NextAudio},  {"SUBTITLE", PlayerCommand::NextSubtitle},
    {"NIGHT", PlayerCommand::NightMode},
};

inline constexpr CommandWord<DialogCommand> kDialogCommandWords[] = {
    {"SELECT", DialogCommand::Confirm},
    {"CANCEL", DialogCommand::Cancel},
};

using ListKeyBindings = KeyBindings<ListCommand>;
using PlayerKeyBindings = KeyBindings<PlayerCommand>;
using DialogKeyBindings = KeyBindings<DialogCommand>;

}  // namespace kv
