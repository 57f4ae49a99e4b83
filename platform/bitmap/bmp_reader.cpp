// Hand-written BMP decoder: the exact accept/reject rules are part of the program's
// behaviour, and every size read from the file is checked before it is used.
#include "platform/bitmap/bmp_reader.h"

#include <algorithm>
#include <bit>
#include <string>

namespace kv {

namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;

constexpr std::size_t kFileHeaderSize = 14;

[[noreturn]] void Fail(const std::string& what) {
  throw EBitmapError("bad BMP file: " + what);
}

std::uint16_t U16(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8));
}

std::uint32_t U32(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint32_t>(d[at]) | (static_cast<std::uint32_t>(d[at + 1]) << 8) |
         (static_cast<std::uint32_t>(d[at + 2]) << 16) |
         (static_cast<std::uint32_t>(d[at + 3]) << 24);
}

struct TInfo {
  std::uint32_t HeaderSize = 0;
  std::int64_t Width = 0;
  std::int64_t Height = 0;  // as in the file: negative is top-down
  int BitCount = 0;
  std::uint32_t Compression = kBiRgb;
  std::uint32_t ColorsUsed = 0;
};

// One colour channel of a bit-field pixel: where it sits and how to widen it to 8 bits.
struct TChannel {
  int Shift = 0;
  int Bits = 0;
  std::uint32_t Mask = 0;

  std::uint8_t Extract(std::uint32_t pixel) const {
    const std::uint32_t v = (pixel & Mask) >> Shift;
    if (Bits >= 8) return static_cast<std::uint8_t>(v >> (Bits - 8));
    const std::uint32_t max = (std::uint32_t{1} << Bits) - 1;
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  }
};

TChannel MakeChannel(std::uint32_t mask, int bitCount, const char* name) {
  if (mask == 0) Fail(std::string("zero ") + name + " mask in bit-field masks");
  if (bitCount == 16 && (mask >> 16) != 0) {
    Fail(std::string(name) + " mask outside the 16-bit pixel in bit-field masks");
  }
  TChannel c;
  c.Shift = std::countr_zero(mask);
  const std::uint32_t run = mask >> c.Shift;
  if ((run & (run + 1)) != 0)
    Fail(std::string("non-contiguous ") + name + " mask in bit-field masks");
  c.Bits = std::popcount(run);
  c.Mask = mask;
  return c;
}

TInfo ReadInfo(std::span<const std::uint8_t> d) {
  if (d.size() < 2 || d[0] != 'B' || d[1] != 'M') {
    throw EBitmapError("not a BMP file: bad signature");
  }
  if (d.size() < kFileHeaderSize + 4) Fail("truncated header");
  TInfo info;
  info.HeaderSize = U32(d, kFileHeaderSize);
  if (info.HeaderSize != 12 && info.HeaderSize != 40 && info.HeaderSize != 108 &&
      info.HeaderSize != 124) {
    Fail("unsupported header size " + std::to_string(info.HeaderSize));
  }
  if (d.size() < kFileHeaderSize + info.HeaderSize) Fail("truncated header");
  const std::size_t h = kFileHeaderSize;
  if (info.HeaderSize == 12) {
    info.Width = U16(d, h + 4);
    info.Height = U16(d, h + 6);
    info.BitCount = U16(d, h + 10);
    if (info.BitCount != 1 && info.BitCount != 4 && info.BitCount != 8 && info.BitCount != 24) {
      Fail("unsupported bit count " + std::to_string(info.BitCount) + " with a 12-byte header");
    }
  } else {
    info.Width = static_cast<std::int32_t>(U32(d, h + 4));
    info.Height = static_cast<std::int32_t>(U32(d, h + 8));
    info.BitCount = U16(d, h + 14);
    info.Compression = U32(d, h + 16);
    info.ColorsUsed = U32(d, h + 32);
    switch (info.BitCount) {
      case 1:
      case 4:
      case 8:
      case 16:
      case 24:
      case 32:
        break;
      default:
        Fail("unsupported bit count " + std::to_string(info.BitCount));
    }
    const auto bad = [&](const char* why) {
      Fail("unsupported compression " + std::to_string(info.Compression) + ": " + why);
    };
    switch (info.Compression) {
      case kBiRgb:
        break;
      case kBiRle8:
        if (info.BitCount != 8) bad("RLE8 needs 8 bits per pixel");
        break;
      case kBiRle4:
        if (info.BitCount != 4) bad("RLE4 needs 4 bits per pixel");
        break;
      case kBiBitfields:
        if (info.BitCount != 16 && info.BitCount != 32) bad("bit fields need 16 or 32 bits");
        break;
      default:
        bad("unknown method");
    }
  }
  if (info.Width <= 0) Fail("bad width " + std::to_string(info.Width));
  if (info.Height == 0) Fail("bad height 0");
  const std::int64_t rows = info.Height < 0 ? -info.Height : info.Height;
  if (info.Width * rows > kMaxDibPixels) {
    Fail("picture too large: width " + std::to_string(info.Width) + ", height " +
         std::to_string(rows));
  }
  if (info.Height < 0 && (info.Compression == kBiRle8 || info.Compression == kBiRle4)) {
    Fail("RLE compression with a top-down picture (negative height)");
  }
  return info;
}

// Reads run-length coded indices into `out` (one byte a pixel, rows in file order, i.e.
// from the bottom). Pixels the data never reaches keep index 0.
void DecodeRle(std::span<const std::uint8_t> src, bool four, int width, int height,
               std::vector<std::uint8_t>& out, int stride) {
  std::size_t at = 0;
  std::int64_t x = 0, y = 0;
  const auto need = [&](std::size_t n) {
    if (src.size() - at < n) Fail("truncated pixel data");
  };
  const auto put = [&](std::uint8_t index) {
    if (x >= width || y >= height) Fail("RLE data runs past the image");
    out[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] = index;
    ++x;
  };
  for (;;) {
    need(2);
    const std::uint8_t count = src[at], value = src[at + 1];
    at += 2;
    if (count > 0) {
      for (int i = 0; i < count; ++i) {
        put(four ? static_cast<std::uint8_t>((i & 1) ? value & 0x0F : value >> 4) : value);
      }
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      if (++y > height) Fail("RLE data runs past the image");
    } else if (value == 1) {  // end of bitmap
      return;
    } else if (value == 2) {  // delta
      need(2);
      x += src[at];
      y += src[at + 1];
      at += 2;
      if (x > width || y > height) Fail("RLE data runs past the image");
    } else {  // absolute run, padded to a 16-bit boundary
      const std::size_t bytes = four ? (value + 1u) / 2 : value;
      need(bytes + (bytes & 1));
      for (int i = 0; i < value; ++i) {
        const std::uint8_t b = src[at + (four ? i / 2 : i)];
        put(four ? static_cast<std::uint8_t>((i & 1) ? b & 0x0F : b >> 4) : b);
      }
      at += bytes + (bytes & 1);
    }
  }
}

}  // namespace

TDibImage DecodeBmp(std::span<const std::uint8_t> d) {
  const TInfo info = ReadInfo(d);
  const int width = static_cast<int>(info.Width);
  const bool topDown = info.Height < 0;
  const int height = static_cast<int>(topDown ? -info.Height : info.Height);
  const std::size_t afterHeader = kFileHeaderSize + info.HeaderSize;

  TDibImage out;
  out.Width = width;
  out.Height = height;
  out.BitCount = info.BitCount <= 8 ? 8 : 24;
  out.Stride = static_cast<int>(DibStride(width, out.BitCount));

  // Bit-field masks: inside a V4/V5 header, else right after the 40-byte header.
  TChannel red, green, blue;
  if (info.Compression == kBiBitfields) {
    const std::size_t at = kFileHeaderSize + 40;
    if (d.size() < at + 12) Fail("truncated bit-field masks");
    red = MakeChannel(U32(d, at), info.BitCount, "red");
    green = MakeChannel(U32(d, at + 4), info.BitCount, "green");
    blue = MakeChannel(U32(d, at + 8), info.BitCount, "blue");
  } else if (info.BitCount == 16) {
    red = MakeChannel(0x7C00, 16, "red");
    green = MakeChannel(0x03E0, 16, "green");
    blue = MakeChannel(0x001F, 16, "blue");
  } else if (info.BitCount == 32) {
    red = MakeChannel(0xFF0000, 32, "red");
    green = MakeChannel(0x00FF00, 32, "green");
    blue = MakeChannel(0x0000FF, 32, "blue");
  }

  if (info.BitCount <= 8) {
    const std::uint32_t max = std::uint32_t{1} << info.BitCount;
    const std::uint32_t count =
        (info.ColorsUsed == 0 || info.ColorsUsed > max) ? max : info.ColorsUsed;
    const std::size_t entry = info.HeaderSize == 12 ? 3 : 4;
    if ((d.size() - afterHeader) / entry < count) Fail("truncated palette");
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::size_t at = afterHeader + i * entry;
      out.Palette[i] = static_cast<TColor>(d[at + 2]) | (static_cast<TColor>(d[at + 1]) << 8) |
                       (static_cast<TColor>(d[at]) << 16);
    }
  }

  const std::uint32_t offBits = U32(d, 10);
  if (offBits > d.size()) Fail("truncated pixel data (pixel offset past the end of the file)");
  const std::span<const std::uint8_t> src = d.subspan(offBits);

  out.Bits.assign(static_cast<std::size_t>(out.Stride) * height, 0);

  if (info.Compression == kBiRle8 || info.Compression == kBiRle4) {
    std::vector<std::uint8_t> fileOrder(out.Bits.size(), 0);
    DecodeRle(src, info.Compression == kBiRle4, width, height, fileOrder, out.Stride);
    for (int row = 0; row < height; ++row) {
      std::copy_n(fileOrder.begin() + static_cast<std::ptrdiff_t>(row) * out.Stride, out.Stride,
                  out.Bits.begin() + static_cast<std::ptrdiff_t>(height - 1 - row) * out.Stride);
    }
    return out;
  }

  const std::int64_t rowBytes = DibStride(info.Width, info.BitCount);
  if (static_cast<std::int64_t>(src.size()) / rowBytes < height) Fail("truncated pixel data");

  for (int row = 0; row < height; ++row) {
    const std::uint8_t* s = src.data() + static_cast<std::size_t>(row) * rowBytes;
    const int y = topDown ? row : height - 1 - row;
    std::uint8_t* o = out.Bits.data() + static_cast<std::size_t>(y) * out.Stride;
    switch (info.BitCount) {
      case 1:
        for (int x = 0; x < width; ++x) o[x] = (s[x >> 3] >> (7 - (x & 7))) & 1;
        break;
      case 4:
        for (int x = 0; x < width; ++x) o[x] = (x & 1) ? s[x >> 1] & 0x0F : s[x >> 1] >> 4;
        break;
      case 8:
        std::copy_n(s, width, o);
        break;
      case 24:
        std::copy_n(s, static_cast<std::size_t>(width) * 3, o);
        break;
      case 16:
      case 32:
        for (int x = 0; x < width; ++x) {
          const std::uint32_t p = info.BitCount == 16 ? U16(src, row * rowBytes + 2 * x)
                                                      : U32(src, row * rowBytes + 4 * x);
          o[3 * x] = blue.Extract(p);
          o[3 * x + 1] = green.Extract(p);
          o[3 * x + 2] = red.Extract(p);
        }
        break;
    }
  }
  return out;
}

}  // namespace kv
