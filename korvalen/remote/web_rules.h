// The web remote's own rules, free of any library: the request bodies and headers it reads,
// the pairing code's life, the file of paired phones and the state it sends as JSON. Every
// parser takes any bytes and answers nothing (none) for anything it does not accept.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "korvalen/remote/remote_control.h"

namespace kv {

// The largest request body the server reads; a longer one is answered 413 unread.
constexpr std::size_t kMaxRemoteBody = 1024;

// A command from the page: a command word (upper-cased) or the list entry tapped.
struct WebCommand {
  std::string word;                   // empty when entry is given
  std::optional<std::int32_t> entry;  // the entry's index in the listing shown

  friend bool operator==(const WebCommand&, const WebCommand&) = default;
};

// A form-encoded body holding exactly one field: "word=<1 to 16 ASCII letters>" or
// "entry=<decimal index, at most 9 digits>".
std::optional<WebCommand> ParseCommandBody(std::string_view body);

// The pairing code's characters: no 0/O, 1/I/L, so a code read off the TV is typed right.
constexpr std::string_view kPairingAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
constexpr std::size_t kPairingCodeLength = 8;

// A code as typed: letters in either case, blanks and hyphens between groups ignored; none
// unless exactly kPairingCodeLength characters of kPairingAlphabet remain.
std::optional<std::string> NormalizePairingCode(std::string_view typed);
// A form-encoded body "code=<code>" (the code percent-encoded or not).
std::optional<std::string> ParsePairingBody(std::string_view body);
// A code made of random bytes, one character per byte (a byte beyond the alphabet's largest
// multiple is skipped, so every character is equally likely); none when the bytes run out.
std::optional<std::string> PairingCodeFromBytes(std::string_view randomBytes);

// The value of cookie `name` in a Cookie header ("a=1; b=2"); none when absent.
std::optional<std::string> CookieValue(std::string_view header, std::string_view name);

// A paired phone's token as its cookie holds it: 64 lower-case hexadecimal digits (256 bits).
using RemoteToken = std::array<std::uint8_t, 32>;
std::optional<RemoteToken> ParseToken(std::string_view hex);
std::string HexText(const std::uint8_t* bytes, std::size_t size);

// Whether an Origin header names the site the request was sent to: "http://" and the Host
// header's value, host names compared without letter case.
bool IsSameOrigin(std::string_view origin, std::string_view host);

// The file of paired phones: one token hash (64 lower-case hexadecimal digits) a line. Lines
// that are not one are ignored when read.
std::string TokenFileText(const std::set<std::string>& hashes);
std::set<std::string> ParseTokenFile(std::string_view text);

// How a pairing code lives: it opens with the pairing box, is taken once, and goes when the
// box closes, after kPairingLifetime, or at the kPairingAttempts-th wrong code.
constexpr std::chrono::minutes kPairingLifetime{5};
constexpr int kPairingAttempts = 5;

class PairingWindow {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Verdict : std::uint8_t {
    Paired,  // the code was right; it is used up
    Wrong,   // a wrong code (the code stays, unless that was the last attempt)
    Closed,  // no code is open (none shown, expired, used or voided)
  };

  void Open(std::string code, Clock::time_point now);
  void Close() { code_.reset(); }
  Verdict Try(std::string_view code, Clock::time_point now);
  bool IsOpen(Clock::time_point now) const;
  // Whether a wrong attempt or a pairing closed the code since the last call.
  bool TakeClosedByTry();

 private:
  std::optional<std::string> code_;
  Clock::time_point openedAt_{};
  int wrong_ = 0;
  bool closedByTry_ = false;
};

// A file:// URL of an absolute path: every byte but unreserved characters and "/"
// percent-encoded.
std::string FileUrl(std::string_view path);

// The state as the page reads it, as JSON; bytes of a text that are not UTF-8 are replaced by
// U+FFFD, so that any file name gives valid JSON. Without its entries, for a phone that has
// them already.
std::string StateJson(const RemoteState& state, bool withEntries = true);

}  // namespace kv
