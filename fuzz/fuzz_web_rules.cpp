// Any bytes as what a phone sends the web remote: a command body, a pairing body, a Cookie
// header, an Origin and Host, a token; and as the file of paired phones and as names in the
// state sent back. Must never crash, hang or leak; what is accepted must be well-formed, and
// the state's JSON must parse whatever the names hold.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "korvalen/remote/web_rules.h"

namespace {

bool IsUpperLetters(std::string_view s) {
  for (const char c : s)
    if (c < 'A' || c > 'Z') return false;
  return true;
}

void CheckCommand(std::string_view bytes) {
  const auto command = kv::ParseCommandBody(bytes);
  if (!command) return;
  if (command->entry) {
    if (*command->entry < 0 || !command->word.empty()) __builtin_trap();
  } else if (command->word.empty() || command->word.size() > 16 || !IsUpperLetters(command->word)) {
    __builtin_trap();
  }
}

void CheckPairing(std::string_view bytes) {
  for (const auto& code : {kv::ParsePairingBody(bytes), kv::NormalizePairingCode(bytes)}) {
    if (!code) continue;
    if (code->size() != kv::kPairingCodeLength) __builtin_trap();
    for (const char c : *code)
      if (kv::kPairingAlphabet.find(c) == std::string_view::npos) __builtin_trap();
    // A code accepted once is accepted as it is.
    if (kv::NormalizePairingCode(*code) != code) __builtin_trap();
  }
}

void CheckTokens(std::string_view bytes) {
  if (const auto token = kv::ParseToken(bytes)) {
    if (kv::HexText(token->data(), token->size()) != bytes) __builtin_trap();
  }
  const std::set<std::string> hashes = kv::ParseTokenFile(bytes);
  if (kv::ParseTokenFile(kv::TokenFileText(hashes)) != hashes) __builtin_trap();
  if (const auto value = kv::CookieValue(bytes, "kv_remote")) {
    if (value->size() > bytes.size()) __builtin_trap();
  }
}

void CheckJson(std::string_view bytes) {
  kv::RemoteState state;
  state.folder = std::string(bytes);
  state.prompt = std::string(bytes.substr(0, bytes.size() / 2));
  state.clip.title = std::string(bytes.substr(bytes.size() / 2));
  state.entries = std::make_shared<const kv::RemoteEntries>(
      kv::RemoteEntries{{std::string(bytes), kv::RemoteEntryKind::Folder}});
  const nlohmann::json j = nlohmann::json::parse(kv::StateJson(state), nullptr, false);
  if (j.is_discarded() || !j["folder"].is_string()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckCommand(bytes);
  CheckPairing(bytes);
  CheckTokens(bytes);
  CheckJson(bytes);
  const std::size_t half = size / 2;
  kv::IsSameOrigin(bytes.substr(0, half), bytes.substr(half));
  kv::FileUrl(bytes);
  return 0;
}
