// Reading a file whole, for the readers that take a file's bytes at once (the configuration
// file, the background picture).
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "platform/common/types.h"

namespace kv {

// Raised by ReadWholeFile; the message names the path and the fault ("cannot read PATH: not a
// regular file").
class FileError : public Error {
 public:
  using Error::Error;
};

// The bytes of the regular file at path (symbolic links followed), read to its end. Throws
// FileError naming the path when the file cannot be opened, is not a regular file (a folder,
// a FIFO, a device: such a name never blocks the call), holds more than maxBytes, or a read
// fails. A read interrupted by a signal is retried; a file that shrinks while it is read
// gives what it still holds.
std::string ReadWholeFile(const std::string& path,
                          std::int64_t maxBytes = std::numeric_limits<std::int64_t>::max());

}  // namespace kv
