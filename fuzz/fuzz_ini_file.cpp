// Any bytes as a configuration file: parse them, read every section and key, and load the
// configuration record from them. Must never crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "korvalen/list/config.h"
#include "platform/os/encoding.h"
#include "platform/os/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const kv::IniFile profile = kv::IniFile::Parse(bytes);
  for (const std::string& section : profile.SectionNames()) {
    for (const auto& [key, value] : profile.Entries(section)) {
      // Everything handed out is UTF-8, whatever the file held.
      if (!kv::IsValidUtf8(key) || !kv::IsValidUtf8(value)) __builtin_trap();
      if (profile.Value(section, key, "\x01") != value) __builtin_trap();
      std::int32_t n = 0;
      kv::StrToIntConfig(value, n);
    }
  }
  kv::Config config;
  kv::LoadConfig(config, profile);
  return 0;
}
