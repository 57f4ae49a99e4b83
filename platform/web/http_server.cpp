// The HTTP server over libmicrohttpd, a thread per connection: a handler may take its time
// (a stream waits for the next change) without holding up another phone.
#include "platform/web/http_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <cstring>

#include "platform/common/types.h"
#include "platform/web/web_libraries.h"

namespace kv {

// The comparison is exact and relies on CollectHeader having lower-cased the stored names. The
// view points into headers, so it holds only while they stay unchanged; a header with an empty
// value looks like an absent one.
std::string_view HttpRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (key == name) return value;
  return {};
}

// The server library gets a plain pointer to this and uses it from the connection threads, so it
// must stay in place until the daemon has stopped. stopping is atomic because the destroying
// thread sets it while those threads read it.
struct HttpServer::Impl {
  HttpHandler handler;
  std::size_t maxBody = 0;
  std::atomic<bool> stopping{false};
  MHD_Daemon* daemon = nullptr;
};

namespace {

// What one connection's request gathers between the server's calls.
struct PendingRequest {
  HttpRequest request;
  bool answered = false;  // a response was queued early (a body announced too large)
};

// A streamed body: the pieces the response's stream gives, handed out as the socket takes
// them.
struct Stream {
  std::function<std::optional<std::string>()> next;
  // Points into the server's Impl, which outlives the stream because the daemon is stopped before
  // Impl is freed.
  const std::atomic<bool>* stopping = nullptr;
  std::string buffer;
  std::size_t offset = 0;
};

// Each connection holds a thread, and a stream holds it for as long as it runs, so these limits
// also bound the threads.
constexpr int kMaxConnections = 64;
constexpr int kMaxConnectionsPerAddress = 16;
constexpr unsigned kIdleSeconds = 60;

// Hands out the current piece in parts of at most max bytes and asks for another only when it is
// used up. With max at 4096, a piece of 10000 bytes goes out as 4096, 4096 and 1808.
ssize_t ReadStream(void* cls, std::uint64_t /*pos*/, char* out, std::size_t max) {
  auto* s = static_cast<Stream*>(cls);
  // Also true at the start, when both are 0, and after an empty piece, so the loop goes round
  // until there are bytes to give or the stream ends.
  while (s->offset == s->buffer.size()) {
    // Looked at before each call of next, which is why next must not wait long: an empty piece
    // brings control back here.
    if (s->stopping->load()) return MHD_CONTENT_READER_END_OF_STREAM;
    std::optional<std::string> piece = s->next();
    if (!piece) return MHD_CONTENT_READER_END_OF_STREAM;
    s->buffer = std::move(*piece);
    s->offset = 0;
  }
  const std::size_t n = std::min(max, s->buffer.size() - s->offset);
  std::memcpy(out, s->buffer.data() + s->offset, n);
  s->offset += n;
  return static_cast<ssize_t>(n);
}

void FreeStream(void* cls) {
  delete static_cast<Stream*>(cls);
}

// Turns a handler's answer into a library response and queues it. A body is copied because answer
// is gone when this returns, while the sending happens later.
MHD_Result Queue(MHD_Connection* connection, HttpResponse answer,
                 const std::atomic<bool>& stopping) {
  MHD_Response* response = nullptr;
  if (answer.stream) {
    auto* s = new Stream{std::move(answer.stream), &stopping, {}, 0};
    response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, ReadStream, s, FreeStream);
    // FreeStream is called for a response that exists; when none was made, the stream has to be
    // deleted here.
    if (response == nullptr) delete s;
  } else {
    response = MHD_create_response_from_buffer(answer.body.size(), answer.body.data(),
                                               MHD_RESPMEM_MUST_COPY);
  }
  if (response == nullptr) return MHD_NO;
  MHD_add_response_header(response, "Content-Type", answer.contentType.c_str());
  MHD_add_response_header(response, "Cache-Control", "no-store");
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  for (const auto& [name, value] : answer.headers)
    MHD_add_response_header(response, name.c_str(), value.c_str());
  const MHD_Result result =
      MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
  // Gives up only this function's reference: a queued response lives on in the library until it is
  // sent. If queueing failed, this frees it, and a stream with it through FreeStream.
  MHD_destroy_response(response);
  return result;
}

MHD_Result CollectHeader(void* cls, MHD_ValueKind /*kind*/, const char* key, const char* value) {
  auto* headers = static_cast<std::vector<std::pair<std::string, std::string>>*>(cls);
  std::string name = key != nullptr ? key : "";
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  headers->emplace_back(std::move(name), value != nullptr ? value : "");
  // MHD_YES asks for the next header; MHD_NO would end the walk early.
  return MHD_YES;
}

// Whether a Content-Length announces at most maxBody bytes (anything but digits does not).
bool FitsBody(std::string_view length, std::size_t maxBody) {
  // Nine digits give at most 999999999, which fits a 32-bit size_t, so the sum below cannot
  // overflow. Longer values are refused unread, leading zeros included.
  if (length.size() > 9) return false;
  std::size_t n = 0;
  for (const char c : length) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n <= maxBody;
}

HttpResponse TooLarge() {
  return {413, "text/plain; charset=utf-8", "request body too large\n", {}, {}};
}

// The library calls this several times for one request: first with the headers alone, then once
// for each part of the body, and last with an upload size of 0, when the answer is due. The
// PendingRequest behind connectionState carries the request from call to call.
MHD_Result Access(void* cls, MHD_Connection* connection, const char* url, const char* method,
                  const char* /*version*/, const char* upload, std::size_t* uploadSize,
                  void** connectionState) {
  auto* impl = static_cast<HttpServer::Impl*>(cls);
  auto* pending = static_cast<PendingRequest*>(*connectionState);
  if (pending == nullptr) {
    pending = new PendingRequest;
    *connectionState = pending;
    pending->request.method = method;
    pending->request.path = url;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, CollectHeader,
                              &pending->request.headers);
    // A body announced too large is refused before a byte of it is read.
    const std::string_view length = pending->request.Header("content-length");
    // A request without a Content-Length, such as a chunked one, passes here and is measured as
    // its body arrives.
    if (!length.empty() && !FitsBody(length, impl->maxBody)) {
      pending->answered = true;
      return Queue(connection, TooLarge(), impl->stopping);
    }
    // MHD_YES with no response queued tells the library to go on with the body.
    return MHD_YES;
  }
  // Setting the size to 0 below reports the part as used. That is done for dropped parts too, so
  // that the request can reach its end and be answered.
  if (*uploadSize > 0) {
    if (!pending->answered && !pending->request.bodyTooLarge) {
      // A body of exactly maxBody bytes fits. With a limit of 1000, 900 bytes held and 200 more
      // coming make 1100: the 900 are let go and later parts are dropped.
      if (pending->request.body.size() + *uploadSize > impl->maxBody) {
        pending->request.bodyTooLarge = true;
        pending->request.body.clear();
      } else {
        pending->request.body.append(upload, *uploadSize);
      }
    }
    *uploadSize = 0;
    return MHD_YES;
  }
  // Keeps a request from getting a second response.
  if (pending->answered) return MHD_YES;
  pending->answered = true;
  if (pending->request.bodyTooLarge) return Queue(connection, TooLarge(), impl->stopping);
  // The handler runs on this connection's thread, so it can be running for several connections at
  // once and must guard whatever they share.
  return Queue(connection, impl->handler(pending->request), impl->stopping);
}

// Called when a request is over, whether it was answered or broken off, so this is the one place
// that frees the PendingRequest.
void Completed(void* /*cls*/, MHD_Connection* /*connection*/, void** connectionState,
               MHD_RequestTerminationCode /*code*/) {
  delete static_cast<PendingRequest*>(*connectionState);
  *connectionState = nullptr;
}

MHD_Daemon* StartDaemon(unsigned flags, std::uint16_t port, const sockaddr* bind,
                        HttpServer::Impl* impl) {
  // The options are variable arguments, read back by the type each one calls for, so the casts to
  // unsigned and size_t must stay. With no bind address, MHD_OPTION_END takes the place of
  // MHD_OPTION_SOCK_ADDR and the arguments after it are not read.
  return MHD_start_daemon(
      flags, port, nullptr, nullptr, Access, impl, MHD_OPTION_NOTIFY_COMPLETED, Completed, nullptr,
      MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(kMaxConnections),
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<unsigned>(kMaxConnectionsPerAddress),
      MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      static_cast<std::size_t>(64 * 1024), bind != nullptr ? MHD_OPTION_SOCK_ADDR : MHD_OPTION_END,
      bind, MHD_OPTION_END);
}

}  // namespace

HttpServer::HttpServer(const std::string& address, std::uint16_t port, std::size_t maxBody,
                       HttpHandler handler)
    : impl_(std::make_unique<Impl>()) {
  // Asked before the first call into the server library, so a missing library ends in an Error
  // with its name.
  if (const std::string missing = MissingWebLibraries(); !missing.empty())
    throw Error("the web remote needs " + missing + ", which cannot be loaded");
  // The handler and the limit must be in place before the daemon starts, as a connection may reach
  // Access at once.
  impl_->handler = std::move(handler);
  impl_->maxBody = maxBody;
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION;
  // Both addresses are declared out here because bind points at one of them until StartDaemon has
  // used it.
  sockaddr_in v4{};
  sockaddr_in6 v6{};
  const sockaddr* bind = nullptr;
  if (address.empty()) {
    flags |= MHD_USE_DUAL_STACK;
  } else if (inet_pton(AF_INET, address.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    bind = reinterpret_cast<const sockaddr*>(&v4);
  } else if (inet_pton(AF_INET6, address.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    bind = reinterpret_cast<const sockaddr*>(&v6);
    // The flag has to match the kind of address given in bind.
    flags |= MHD_USE_IPv6;
  } else {
    throw Error("not an IP address: " + address);
  }
  impl_->daemon = StartDaemon(flags, port, bind, impl_.get());
  // A machine without IPv6 listens on every IPv4 address.
  if (impl_->daemon == nullptr && address.empty())
    impl_->daemon = StartDaemon(flags & ~MHD_USE_DUAL_STACK, port, nullptr, impl_.get());
  // Throwing here skips the destructor, which is right, as there is no daemon to stop; impl_ is
  // freed as a member.
  if (impl_->daemon == nullptr)
    throw Error("the web remote cannot listen on port " + std::to_string(port));
  // For port 0 only the library knows which port the system chose; if it cannot say, the port
  // asked for is kept.
  const MHD_DaemonInfo* info = MHD_get_daemon_info(impl_->daemon, MHD_DAEMON_INFO_BIND_PORT);
  port_ = info != nullptr ? info->port : port;
}

HttpServer::~HttpServer() {
  // Must come before the stop, which waits for the connection threads: a stream that never saw the
  // flag could keep it waiting. impl_ is freed only afterwards, when no thread uses it any more.
  impl_->stopping = true;
  MHD_stop_daemon(impl_->daemon);
}

}  // namespace kv
