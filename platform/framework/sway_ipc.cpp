/*
 * Sends one question at a time to sway over a local stream socket and reads back the one answer.
 * Ask frames the question with IpcMessage, sends it, reads a fixed-size header, checks it with
 * ParseIpcHeader and then reads as many payload bytes as it announces. The socket never blocks by
 * itself: both transfer loops wait in AwaitSocket, against one deadline they share. Failures leave
 * as Error.
 */
#include "platform/framework/sway_ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace kv::sway {
namespace {

constexpr std::chrono::milliseconds kAnswerTime{2000};
// sway's answers about outputs are a few kilobytes; anything near this is not sway.
constexpr std::uint32_t kLongestAnswer = 16u << 20;

// Waits for the socket to be ready, for what is left of the answer's time.
void AwaitSocket(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Must come before poll, which takes a negative timeout as no limit. An interrupted wait comes
    // back here with less time left.
    if (left.count() <= 0) throw Error("sway did not answer");
    pollfd p{fd, events, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready > 0) return;
    if (ready < 0 && errno != EINTR) throw Error(std::string("sway's socket: ") + strerror(errno));
  }
}

void SendAll(int fd, std::string_view bytes, std::chrono::steady_clock::time_point deadline) {
  while (!bytes.empty()) {
    AwaitSocket(fd, POLLOUT, deadline);
    // A stream may take only part of the bytes, so the loop sends the rest. MSG_NOSIGNAL turns a
    // closed peer into an error here instead of a SIGPIPE that would end the program.
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (sent <= 0) throw Error(std::string("sway's socket: ") + strerror(errno));
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

std::string ReceiveAll(int fd, std::size_t count, std::chrono::steady_clock::time_point deadline) {
  // A count of 0, as for an empty payload, returns at once without touching the socket.
  std::string bytes(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    AwaitSocket(fd, POLLIN, deadline);
    const ssize_t n = recv(fd, bytes.data() + got, count - got, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n == 0) throw Error("sway closed its socket");
    if (n < 0) throw Error(std::string("sway's socket: ") + strerror(errno));
    got += static_cast<std::size_t>(n);
  }
  return bytes;
}

}  // namespace

// GetOutputs with no payload gives 14 bytes: the 6 of the magic, length 0, type 3.
std::string IpcMessage(IpcType type, std::string_view payload) {
  std::string message(kIpcMagic);
  const auto length = static_cast<std::uint32_t>(payload.size());
  const auto code = static_cast<std::uint32_t>(type);
  message.append(reinterpret_cast<const char*>(&length), sizeof length);
  message.append(reinterpret_cast<const char*>(&code), sizeof code);
  message.append(payload);
  return message;
}

std::optional<IpcHeader> ParseIpcHeader(std::string_view bytes) {
  if (bytes.size() < kIpcHeaderSize || bytes.substr(0, kIpcMagic.size()) != kIpcMagic)
    return std::nullopt;
  IpcHeader header;
  // Copied, not cast: offset 6 is not aligned for a 32-bit read.
  std::memcpy(&header.length, bytes.data() + kIpcMagic.size(), sizeof header.length);
  std::memcpy(&header.type, bytes.data() + kIpcMagic.size() + 4, sizeof header.type);
  return header;
}

IpcClient::IpcClient(const std::string& socketPath)
    : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
  if (fd_ < 0) throw Error(std::string("no socket for sway: ") + strerror(errno));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path must leave room for the terminating zero.
  if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) {
    // The destructor does not run when the constructor throws, so the descriptor is closed here.
    close(fd_);
    throw Error("sway's socket path does not fit");
  }
  std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
  // A local socket connects at once or not at all.
  if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Kept first, since close may change errno.
    const int error = errno;
    close(fd_);
    throw Error("cannot reach sway: " + std::string(strerror(error)));
  }
}

IpcClient::~IpcClient() {
  close(fd_);
}

std::string IpcClient::Ask(IpcType type, std::string_view payload) {
  const auto deadline = std::chrono::steady_clock::now() + kAnswerTime;
  SendAll(fd_, IpcMessage(type, payload), deadline);
  const std::optional<IpcHeader> header = ParseIpcHeader(ReceiveAll(fd_, kIpcHeaderSize, deadline));
  // The length is checked before ReceiveAll allocates that much. After a throw, unread bytes may
  // remain, so a new question needs a new client.
  if (!header || header->type != static_cast<std::uint32_t>(type) ||
      header->length > kLongestAnswer)
    throw Error("sway's answer is not one");
  return ReceiveAll(fd_, header->length, deadline);
}

}  // namespace kv::sway
