// A small HTTP/1.1 server on threads of its own: every request is answered by a handler called
// on the server's thread for that connection, never on the user-interface thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv {

struct HttpRequest {
  std::string method;                                        // "GET", "POST"…
  std::string path;                                          // the URL's path, without its query
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
  std::string body;
  bool bodyTooLarge = false;  // more than the server's body limit came; body is empty

  // The first header called `name` (lower case); empty when absent.
  std::string_view Header(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // When set, the body is streamed instead: called again and again on the connection's
  // thread, each call giving the next piece (it may wait, at most a quarter of a second, and
  // give an empty piece) or none to end. The server stops calling once it is being stopped.
  std::function<std::optional<std::string>()> stream;
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

class HttpServer {
 public:
  // Listens on `address` (an IPv4 or IPv6 address; empty for every address, IPv4 and IPv6)
  // and `port`; reads bodies of up to maxBody bytes (a longer one is answered 413 without
  // calling the handler). Throws Error when the port cannot be opened.
  HttpServer(const std::string& address, std::uint16_t port, std::size_t maxBody,
             HttpHandler handler);
  // Stops listening and waits for every connection's thread (each is at most a stream's
  // piece away from noticing).
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // The port listened on (the one given, or the one the system chose for port 0).
  std::uint16_t Port() const { return port_; }

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
};

}  // namespace kv
