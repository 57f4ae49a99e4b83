// The open clip's own stream (clip_stream.h).
#include "platform/media/clip_stream.h"

#include <mpv/stream_cb.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <new>
#include <optional>

#include "platform/os/share_helper.h"

namespace kv {

namespace {

constexpr char kProtocol[] = "kvclip";

std::string UrlOf(const std::string& path) {
  return std::string(kProtocol) + "://" + path;
}

// One opened stream: the file, its size at the open and where the next read starts. libmpv
// reads and seeks a stream from one thread at a time.
struct ClipFile {
  int fd = -1;
  std::int64_t size = 0;
  std::int64_t offset = 0;
  std::shared_ptr<ClipReads> reads;
};

std::int64_t Read(void* cookie, char* buffer, std::uint64_t size) {
  auto& file = *static_cast<ClipFile*>(cookie);
  const std::size_t wanted = size < SSIZE_MAX ? static_cast<std::size_t>(size) : SSIZE_MAX;
  for (;;) {
    const ssize_t n = read(file.fd, buffer, wanted);
    if (n >= 0) {
      if (n > 0) file.reads->SucceededAt(file.offset);
      file.offset += n;
      return n;
    }
    if (errno == EINTR) continue;
    file.reads->FailedAt(file.offset);
    return -1;
  }
}

std::int64_t Seek(void* cookie, std::int64_t offset) {
  auto& file = *static_cast<ClipFile*>(cookie);
  const off_t at = lseek(file.fd, static_cast<off_t>(offset), SEEK_SET);
  if (at < 0) return MPV_ERROR_GENERIC;
  file.offset = at;
  return at;
}

// The size the file had when it was opened. libmpv asks about once a second; an fstat would
// ask the share each time, and on a share that stopped answering it waits in the kernel for
// good, where a read gives way.
std::int64_t Size(void* cookie) {
  return static_cast<ClipFile*>(cookie)->size;
}

void Close(void* cookie) {
  auto* file = static_cast<ClipFile*>(cookie);
  close(file->fd);
  delete file;
}

}  // namespace

void ClipReads::FailedAt(std::int64_t offset) {
  std::int64_t failed = failedAt_.load(std::memory_order_relaxed);
  while ((failed < 0 || offset < failed) &&
         !failedAt_.compare_exchange_weak(failed, offset, std::memory_order_relaxed)) {
  }
}

void ClipReads::SucceededAt(std::int64_t offset) {
  std::int64_t failed = failedAt_.load(std::memory_order_relaxed);
  while (failed >= 0 && offset >= failed &&
         !failedAt_.compare_exchange_weak(failed, -1, std::memory_order_relaxed)) {
  }
}

int ClipProtocol::Register(mpv_handle* mpv) {
  return mpv_stream_cb_add_ro(mpv, kProtocol, this, &ClipProtocol::Open);
}

std::string ClipProtocol::Expect(const std::string& path, std::shared_ptr<ClipReads> reads) {
  std::lock_guard lock(mutex_);
  url_ = UrlOf(path);
  path_ = path;
  reads_ = std::move(reads);
  subtitlePaths_.clear();
  return url_;
}

std::string ClipProtocol::ExpectSubtitles(const std::string& path) {
  std::lock_guard lock(mutex_);
  subtitlePaths_.push_back(path);
  return UrlOf(path);
}

int ClipProtocol::Open(void* self, char* url, mpv_stream_cb_info* info) {
  auto& protocol = *static_cast<ClipProtocol*>(self);
  std::string path;
  std::shared_ptr<ClipReads> reads;
  {
    std::lock_guard lock(protocol.mutex_);
    if (!protocol.url_.empty() && url == protocol.url_) {
      path = protocol.path_;
      reads = protocol.reads_;
    } else {
      const auto& subtitles = protocol.subtitlePaths_;
      const auto it = std::find_if(subtitles.begin(), subtitles.end(),
                                   [url](const std::string& p) { return url == UrlOf(p); });
      if (it == subtitles.end()) return MPV_ERROR_LOADING_FAILED;
      path = *it;
      reads = std::make_shared<ClipReads>();  // a subtitle's failed read is not the clip's
    }
  }
  // A regular file only, opened without blocking on a FIFO put in its place, by the share
  // helper: an open on a share that stopped answering never returns.
  const std::optional<OpenedFile> file = OpenFileForReading(path);
  if (!file) return MPV_ERROR_LOADING_FAILED;
  info->cookie = new (std::nothrow) ClipFile{file->fd, file->status.size, 0, std::move(reads)};
  if (info->cookie == nullptr) {
    close(file->fd);
    return MPV_ERROR_NOMEM;
  }
  info->read_fn = Read;
  info->seek_fn = Seek;
  info->size_fn = Size;
  info->close_fn = Close;
  return 0;
}

}  // namespace kv
