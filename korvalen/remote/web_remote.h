// WebRemote: the page a phone opens to follow and command the TV, served by the program
// itself. Every request is answered on the server's threads from the state the
// user-interface thread published; commands go to it through the RemoteControl.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "korvalen/remote/remote_control.h"
#include "korvalen/remote/web_rules.h"

namespace kv {

class HttpServer;
struct HttpRequest;
struct HttpResponse;
class Wakeup;

// The cookie a paired phone keeps its token in.
constexpr const char* kRemoteCookie = "kv_remote";

class WebRemote {
 public:
  // Listens on address:port (address empty: every address). tokenFile keeps the hashes of
  // the paired phones' tokens (empty: none survive the program). Made on the
  // user-interface thread; throws Error when the port cannot be opened.
  WebRemote(RemoteControl& remote, const std::string& address, std::uint16_t port,
            std::string tokenFile);
  ~WebRemote();
  WebRemote(const WebRemote&) = delete;
  WebRemote& operator=(const WebRemote&) = delete;

  std::uint16_t Port() const;

  // A new one-time code, open until ClosePairing (or used, voided, expired), and the address
  // whose opening pairs a phone with it.
  struct PairingOffer {
    std::string code;
    std::string url;
  };
  PairingOffer OpenPairing();
  void ClosePairing();
  // Called on the user-interface thread when a phone paired or the code was voided.
  std::function<void()> onPairingEnded;
  // Forgets every paired phone.
  void Unpair();

  // The server's answer to one request (any thread).
  HttpResponse Answer(const HttpRequest& request);

 private:
  HttpResponse AnswerPairing(std::string_view code, bool redirect);
  HttpResponse AnswerCommand(const HttpRequest& request);
  HttpResponse AnswerEvents(const std::string& hash);
  // The hash of the request's token when it is a paired phone's.
  std::optional<std::string> PairedHash(const HttpRequest& request);
  bool StillPaired(const std::string& hash);
  std::string NewToken();

  RemoteControl& remote_;
  std::string tokenFile_;
  std::string linkHost_;  // the host name links to this server carry, with the port
  std::mutex mutex_;
  std::set<std::string> tokenHashes_;
  PairingWindow pairing_;
  std::unique_ptr<Wakeup> pairingEnded_;
  std::unique_ptr<HttpServer> server_;
};

}  // namespace kv
