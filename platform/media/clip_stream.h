// The open clip's own stream. libmpv reads the clip through these callbacks rather than its
// file protocol, because its file protocol takes a failed read (a share's EIO) for the end of
// the file, and a clip that broke off would pass for one played to its end. Here a failed
// read is remembered, so the session can tell the two apart. Internal to the media layer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct mpv_handle;
struct mpv_stream_cb_info;

namespace kv {

// What the streams of one opened clip found: whether a read failed and no later read at or
// past that offset succeeded (a retry that got through leaves nothing failed).
class ClipReads {
 public:
  bool Failed() const { return failedAt_.load(std::memory_order_relaxed) >= 0; }
  void FailedAt(std::int64_t offset);
  void SucceededAt(std::int64_t offset);

 private:
  std::atomic<std::int64_t> failedAt_{-1};
};

// The clip protocol of one libmpv handle. It opens only the files the session expects (the
// clip and its subtitle files), regular files, never blocking on a FIFO, through the share
// helper (platform/os/share_helper.h), so no thread of libmpv's waits on a share's open. libmpv
// calls it on its own threads until its teardown returns, so whoever destroys the handle owns the
// protocol and frees it after.
class ClipProtocol {
 public:
  // Registers the protocol with a handle not yet initialized; libmpv's error code, or 0.
  int Register(mpv_handle* mpv);
  // The address the player is to load for `path`, from now on the only one that opens;
  // the streams opened for it report to `reads`.
  std::string Expect(const std::string& path, std::shared_ptr<ClipReads> reads);
  // The address the player is to load a subtitle file of the clip expected last from; it opens
  // until the next clip is expected. Its reads report to nothing the clip's do.
  std::string ExpectSubtitles(const std::string& path);

 private:
  static int Open(void* self, char* url, mpv_stream_cb_info* info);

  std::mutex mutex_;  // libmpv opens on its threads while the next clip is expected
  std::string url_;
  std::string path_;
  std::shared_ptr<ClipReads> reads_;
  std::vector<std::string> subtitlePaths_;
};

}  // namespace kv
