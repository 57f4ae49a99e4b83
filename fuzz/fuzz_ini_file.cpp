// Any bytes as a configuration file: parse them, read every section and key, and load the
// configuration record from them. Must never crash, hang or leak, and each window's key
// bindings must be those of the first line of each code in its section.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>

#include "keys/commands.h"
#include "korvalen/list/config.h"
#include "platform/os/encoding.h"
#include "platform/os/ini_file.h"

namespace {

// The bindings against the section, line by line: every code its lines bind is there, with the
// command of its first line, and nothing else is.
template <class Command>
void CheckBindings(const kv::IniFile& ini, std::string_view section,
                   const kv::KeyBindings<Command>& keys,
                   std::span<const kv::CommandWord<Command>> words) {
  std::map<kv::KeyCode, std::optional<Command>> first;
  for (const auto& [name, value] : ini.Entries(section)) {
    const std::optional<kv::KeyCode> code = kv::KeyCodeFromName(name);
    if (!code || first.contains(*code)) continue;
    std::optional<Command> command;
    for (const auto& w : words)
      if (kv::IsCommandWord(value, w.word)) command = w.command;
    first.emplace(*code, command);
  }
  if (keys.Entries().size() != first.size()) __builtin_trap();
  for (const auto& [code, command] : first)
    if (keys.CommandFor(code) != command) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const kv::IniFile ini = kv::IniFile::Parse(bytes);
  for (const std::string& section : ini.SectionNames()) {
    for (const auto& [key, value] : ini.Entries(section)) {
      // Everything handed out is UTF-8, whatever the file held.
      if (!kv::IsValidUtf8(key) || !kv::IsValidUtf8(value)) __builtin_trap();
      if (ini.Value(section, key, "\x01") != value) __builtin_trap();
      std::int32_t n = 0;
      kv::StrToIntConfig(value, n);
    }
  }
  kv::Config config;
  kv::LoadConfig(config, ini);
  CheckBindings<kv::ListCommand>(ini, "DirList_Key", config.list.keys, kv::kListCommandWords);
  CheckBindings<kv::PlayerCommand>(ini, "Play_Key", config.player.keys, kv::kPlayerCommandWords);
  CheckBindings<kv::DialogCommand>(ini, "Dialog_Key", config.dialog.keys, kv::kDialogCommandWords);
  return 0;
}
