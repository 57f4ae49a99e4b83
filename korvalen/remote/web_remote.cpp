/*
 * Serves the remote's page over HTTP, pairs phones by one-time code and passes paired phones'
 * commands to RemoteControl. Each request enters at Answer: page files and pairing need no cookie,
 * while the state, the event stream and commands need one whose token hashes to a known value. A
 * correct code creates that token; only its hash is kept, in memory and in the token file if one
 * is named. The mutex guards the hashes and the pairing window, which request handlers share with
 * the program's own calls.
 */
#include "korvalen/remote/web_remote.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "korvalen/remote/web_page.h"
#include "platform/framework/wakeup.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/os/state_file.h"
#include "platform/web/http_server.h"
#include "platform/web/net_address.h"
#include "platform/web/web_crypto.h"

namespace kv {

namespace {

// How long an event stream waits for a change before it sends a comment, so that a phone
// that went away is noticed and a proxy keeps the stream open.
constexpr auto kKeepAlive = std::chrono::seconds(15);
// A stream's piece of waiting: the server notices its end at least this often.
constexpr auto kStreamSlice = std::chrono::milliseconds(200);

HttpResponse Text(int status, std::string body) {
  return {status, "text/plain; charset=utf-8", std::move(body) + "\n", {}, {}};
}

// 303 makes the browser fetch the target with GET; the extra headers let the pairing cookie travel
// with the redirect.
HttpResponse Redirect(std::string to, std::vector<std::pair<std::string, std::string>> headers) {
  headers.emplace_back("Location", std::move(to));
  return {303, "text/plain; charset=utf-8", "", std::move(headers), {}};
}

// Hashes the raw token bytes, not their hex text; NewToken and PairedHash must agree on this, or
// stored phones stop matching.
std::string HashOf(const RemoteToken& token) {
  const auto digest = Sha256({reinterpret_cast<const char*>(token.data()), token.size()});
  return HexText(digest.data(), digest.size());
}

// The state as one server-sent event.
std::string Event(const RemoteState& state, bool withEntries) {
  return "event: state\ndata: " + StateJson(state, withEntries) + "\n\n";
}

}  // namespace

WebRemote::WebRemote(RemoteControl& remote, const std::string& address, std::uint16_t port,
                     std::string tokenFile)
    : remote_(remote),
      tokenFile_(std::move(tokenFile)),
      pairingEnded_(std::make_unique<Wakeup>([this] {
        if (onPairingEnded) onPairingEnded();
      })) {
  // A file that cannot be read pairs no phone; the next pairing writes it anew.
  try {
    if (!tokenFile_.empty() && IsRegularFile(tokenFile_))
      tokenHashes_ = ParseTokenFile(ReadWholeFile(tokenFile_, 1 << 20));
  } catch (const FileError&) {
  }
  // Made after the hashes are loaded, since requests may reach Answer from here on.
  server_ = std::make_unique<HttpServer>(address, port, kMaxRemoteBody,
                                         [this](const HttpRequest& r) { return Answer(r); });
  // Links name the address a phone reaches: the one listened on, else the machine's own.
  std::string host = address;
  if (host.empty() || host == "0.0.0.0" || host == "::") host = OwnNetworkAddress();
  if (host.empty()) host = "127.0.0.1";
  // A colon marks an IPv6 address, which needs brackets in a URL to set it apart from the port.
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  linkHost_ = host + ":" + std::to_string(server_->Port());
}

// The server goes first, while the mutex, hashes and pairing window its handlers use still exist.
WebRemote::~WebRemote() {
  server_.reset();
}

std::uint16_t WebRemote::Port() const {
  return server_->Port();
}

WebRemote::PairingOffer WebRemote::OpenPairing() {
  std::optional<std::string> code;
  // The random bytes may yield no code, so fresh ones are drawn until they do.
  while (!code) {
    std::string bytes(32, '\0');
    FillRandom(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
    code = PairingCodeFromBytes(bytes);
  }
  std::lock_guard lock(mutex_);
  pairing_.Open(*code, PairingWindow::Clock::now());
  return {*code, "http://" + linkHost_ + "/pair/" + *code};
}

void WebRemote::ClosePairing() {
  std::lock_guard lock(mutex_);
  pairing_.Close();
}

void WebRemote::Unpair() {
  // Held through the file write too, so a pairing at the same moment cannot write its hash in
  // between.
  std::lock_guard lock(mutex_);
  tokenHashes_.clear();
  if (tokenFile_.empty() || WriteFileAtomically(tokenFile_, "")) return;
  // The old file would pair the phones again at the next start: it goes instead.
  std::error_code ec;
  std::filesystem::remove(tokenFile_, ec);
  if (ec)
    std::fprintf(stderr, "korvalen: the paired phones stay in %s: %s\n", tokenFile_.c_str(),
                 ec.message().c_str());
}

// The caller must hold mutex_; locking it here would lock a non-recursive mutex twice. If the file
// cannot be written, the hash still counts in memory. The hex token returned is not kept here: it
// goes into the phone's cookie.
std::string WebRemote::NewToken() {
  RemoteToken token{};
  FillRandom(token.data(), token.size());
  tokenHashes_.insert(HashOf(token));
  if (!tokenFile_.empty() && !WriteFileAtomically(tokenFile_, TokenFileText(tokenHashes_)))
    std::fprintf(stderr, "korvalen: the phone is paired until the end only: %s is not written\n",
                 tokenFile_.c_str());
  return HexText(token.data(), token.size());
}

// Returns the hash rather than a yes or no, so that an event stream can go on checking it after
// the request is answered.
std::optional<std::string> WebRemote::PairedHash(const HttpRequest& request) {
  const auto value = CookieValue(request.Header("cookie"), kRemoteCookie);
  const auto token = value ? ParseToken(*value) : std::nullopt;
  if (!token) return std::nullopt;
  std::string hash = HashOf(*token);
  if (!StillPaired(hash)) return std::nullopt;
  return hash;
}

bool WebRemote::StillPaired(const std::string& hash) {
  std::lock_guard lock(mutex_);
  return tokenHashes_.count(hash) != 0;
}

HttpResponse WebRemote::Answer(const HttpRequest& request) {
  const std::string& path = request.path;
  const bool get = request.method == "GET" || request.method == "HEAD";
  if (const PageFile* file = FindPageFile(path)) {
    if (!get) return Text(405, "method not allowed");
    HttpResponse r{200, std::string(file->contentType), std::string(file->body), {}, {}};
    // Scripts and styles must come from the page's own files: this policy blocks inline ones,
    // while data: images are allowed.
    r.headers.emplace_back("Content-Security-Policy",
                           "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'");
    r.headers.emplace_back("X-Frame-Options", "DENY");
    return r;
  }
  constexpr std::string_view kPairPrefix = "/pair/";
  if (path.starts_with(kPairPrefix) && get) {
    const auto code = NormalizePairingCode(std::string_view(path).substr(kPairPrefix.size()));
    if (!code) return Redirect("/", {});
    return AnswerPairing(*code, true);
  }
  if (path == "/pair") {
    if (request.method != "POST") return Text(405, "method not allowed");
    if (!IsSameOrigin(request.Header("origin"), request.Header("host")))
      return Text(403, "cross-origin request");
    const auto code = ParsePairingBody(request.body);
    if (!code) return Text(400, "malformed pairing code");
    return AnswerPairing(*code, false);
  }
  // Unknown paths get 404 before the pairing check; everything past that check needs a paired
  // phone.
  if (path != "/state" && path != "/events" && path != "/command") return Text(404, "not found");
  const std::optional<std::string> hash = PairedHash(request);
  if (!hash) return Text(401, "not paired");
  // Comes before the GET test because commands arrive by POST; AnswerCommand checks the method
  // itself.
  if (path == "/command") return AnswerCommand(request);
  if (!get) return Text(405, "method not allowed");
  if (path == "/events") return AnswerEvents(*hash);
  return {200, "application/json", StateJson(*remote_.State()), {}, {}};
}

HttpResponse WebRemote::AnswerPairing(std::string_view code, bool redirect) {
  std::string token;
  bool ended = false;
  {
    // One lock covers both the try and the new token, so Unpair cannot come between them.
    std::lock_guard lock(mutex_);
    const PairingWindow::Verdict verdict = pairing_.Try(code, PairingWindow::Clock::now());
    ended = pairing_.TakeClosedByTry();
    if (verdict == PairingWindow::Verdict::Paired) token = NewToken();
  }
  if (ended) pairingEnded_->Post();
  if (token.empty()) return redirect ? Redirect("/#unpaired", {}) : Text(403, "wrong code");
  // Max-Age is ten years of 365 days, in seconds. HttpOnly keeps the token from the page's
  // scripts, and SameSite=Strict keeps it out of requests started by other sites.
  std::vector<std::pair<std::string, std::string>> headers{
      {"Set-Cookie", std::string(kRemoteCookie) + "=" + token +
                         "; Path=/; Max-Age=315360000; HttpOnly; SameSite=Strict"}};
  if (redirect) return Redirect("/", std::move(headers));
  HttpResponse r = Text(200, "paired");
  r.headers = std::move(headers);
  return r;
}

HttpResponse WebRemote::AnswerCommand(const HttpRequest& request) {
  if (request.method != "POST") return Text(405, "method not allowed");
  if (!IsSameOrigin(request.Header("origin"), request.Header("host")))
    return Text(403, "cross-origin request");
  const auto command = ParseCommandBody(request.body);
  if (!command) return Text(400, "malformed command");
  // Tests whether an entry was given, not its value, so entry 0 is selected and not taken for a
  // missing one.
  const RemoteAnswer answer =
      command->entry ? remote_.SelectEntry(*command->entry) : remote_.Run(command->word);
  switch (answer) {
    case RemoteAnswer::Accepted:
      return {204, "text/plain; charset=utf-8", "", {}, {}};
    case RemoteAnswer::NotShown:
      return Text(409, "not a command of the window shown");
    case RemoteAnswer::Refused:
      return Text(403, "not offered to remotes");
  }
  return Text(409, "not a command of the window shown");
}

HttpResponse WebRemote::AnswerEvents(const std::string& hash) {
  HttpResponse r{200, "text/event-stream; charset=utf-8", "", {}, {}};
  // The first piece is the state as it is; then each change (its entries only when they
  // changed), and a comment now and then, until the phone is forgotten (UNPAIR).
  struct Follow {
    bool started = false;
    std::uint64_t seen = 0;
    // Holding the pointer keeps the sent list alive, so a new list cannot get the same address and
    // pass for it.
    std::shared_ptr<const RemoteEntries> sentEntries;
    std::chrono::steady_clock::time_point lastSent{};
  };
  auto follow = std::make_shared<Follow>();
  // Called again for each piece: no value ends the stream, and an empty string means there is
  // nothing to send yet. The progress sits behind a shared pointer, so copies of the callable
  // share it.
  r.stream = [this, follow, hash]() -> std::optional<std::string> {
    if (!StillPaired(hash)) return std::nullopt;
    // The first call does not wait, so a new stream gets the state at once even if nothing
    // changes.
    const auto state =
        follow->started ? remote_.WaitForChange(follow->seen, kStreamSlice) : remote_.State();
    const auto now = std::chrono::steady_clock::now();
    if (!follow->started || state->generation != follow->seen) {
      follow->started = true;
      follow->seen = state->generation;
      follow->lastSent = now;
      // Compares identity, not content: an equal list in a new object is sent again. The pointer
      // starts null, so the first event carries the entries.
      const bool withEntries = state->entries != follow->sentEntries;
      follow->sentEntries = state->entries;
      return Event(*state, withEntries);
    }
    // With slices of 200 ms, about 75 quiet pieces pass before a comment is due.
    if (now - follow->lastSent < kKeepAlive) return std::string();
    follow->lastSent = now;
    return std::string(": keep-alive\n\n");
  };
  return r;
}

}  // namespace kv
