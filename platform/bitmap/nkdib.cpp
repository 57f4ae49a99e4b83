// TNkDIB storage, format conversion and file loading; the BMP decoding itself lives in
// bmp_reader.cpp.
#include "platform/bitmap/nkdib.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/bitmap/bmp_reader.h"

namespace kv {

namespace {

// Beyond this a picture is refused: 2^28 pixels is a 16384 x 16384 picture, far more than
// any screen, and keeps every byte count well inside 64 bits.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;

int StrideFor(int width, int bitCount) {
  return static_cast<int>(((static_cast<std::int64_t>(width) * bitCount + 31) / 32) * 4);
}

}  // namespace

TNkDIB::TNkDIB() : bits_(static_cast<std::size_t>(stride_) * height_, 0) {}

void TNkDIB::SetPixelFormat24() {
  if (bitCount_ == 24) return;
  const int stride = StrideFor(width_, 24);
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride) * height_, 0);
  for (int y = 0; y < height_; ++y) {
    const std::uint8_t* src = ScanLine(y);
    std::uint8_t* dst = bits.data() + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width_; ++x) {
      const TColor c = palette_[src[x]];
      dst[3 * x] = BlueOf(c);
      dst[3 * x + 1] = GreenOf(c);
      dst[3 * x + 2] = RedOf(c);
    }
  }
  bits_ = std::move(bits);
  stride_ = stride;
  bitCount_ = 24;
}

void TNkDIB::SetSize(int width, int height) {
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  if (static_cast<std::int64_t>(width) * height > kMaxPixels) {
    throw EBitmapError("picture too large: " + std::to_string(width) + " x " +
                       std::to_string(height) + " pixels");
  }
  const int stride = StrideFor(width, bitCount_);
  bits_.assign(static_cast<std::size_t>(stride) * height, 0);
  width_ = width;
  height_ = height;
  stride_ = stride;
}

TColor TNkDIB::PixelColor(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return clBlack;
  const std::uint8_t* row = ScanLine(y);
  if (bitCount_ == 8) return palette_[row[x]];
  const std::uint8_t* p = row + 3 * x;
  return static_cast<TColor>(p[2]) | (static_cast<TColor>(p[1]) << 8) |
         (static_cast<TColor>(p[0]) << 16);
}

void TNkDIB::LoadFromMemory(std::span<const std::uint8_t> data) {
  // Decode completely before touching this picture, so a fault leaves it as it was.
  TDecodedBmp decoded = DecodeBmp(data);
  width_ = decoded.Width;
  height_ = decoded.Height;
  bitCount_ = decoded.BitCount;
  stride_ = decoded.Stride;
  palette_ = decoded.Palette;
  bits_ = std::move(decoded.Bits);
}

void TNkDIB::LoadFromFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw EBitmapError("cannot open " + path + ": " + std::strerror(errno));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    throw EBitmapError("cannot read " + path + ": not a regular file");
  }
  // A legitimate picture is at most 2^28 pixels of 4 bytes; anything bigger is not ours.
  if (st.st_size > kMaxPixels * 4 + (std::int64_t{1} << 20)) {
    throw EBitmapError("cannot read " + path + ": file too large");
  }
  std::vector<std::uint8_t> data(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EBitmapError("cannot read " + path + ": " + std::strerror(errno));
    if (n == 0) break;  // the file shrank while we read; decode what is there
    done += static_cast<std::size_t>(n);
  }
  data.resize(done);
  LoadFromMemory(data);
}

}  // namespace kv
