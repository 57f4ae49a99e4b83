// Hand-written BMP decoder: the exact accept/reject rules are part of the program's
// behaviour, and every size read from the file is checked before it is used.
#include "platform/bitmap/bmp_reader.h"

#include <algorithm>
#include <bit>
#include <string>

namespace kv {

namespace {

// The values of the header's compression field that are handled; CheckCompression refuses any
// other.
constexpr std::uint32_t kUncompressed = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;

constexpr std::size_t kFileHeaderSize = 14;

// Never returns, so a check can be a plain statement and the code after it may rely on what was
// checked.
[[noreturn]] void Fail(const std::string& what) {
  throw PictureError("bad BMP file: " + what);
}

// Little-endian, as the format stores its numbers. Neither this nor U32 checks bounds: the caller
// must have made sure that the bytes exist.
std::uint16_t U16(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8));
}

// Each byte is widened before its shift, as a byte of 0x80 or more shifted by 24 would not fit a
// signed int.
std::uint32_t U32(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint32_t>(d[at]) | (static_cast<std::uint32_t>(d[at + 1]) << 8) |
         (static_cast<std::uint32_t>(d[at + 2]) << 16) |
         (static_cast<std::uint32_t>(d[at + 3]) << 24);
}

struct Info {
  std::uint32_t headerSize = 0;
  // Width and height are 64 bits wide so that negating the lowest 32-bit height and multiplying
  // the two cannot overflow.
  std::int64_t width = 0;
  std::int64_t height = 0;  // as in the file: negative is top-down
  int bitCount = 0;
  std::uint32_t compression = kUncompressed;
  std::uint32_t colorsUsed = 0;
};

// One colour channel of a bit-field pixel: where it sits and how to widen it to 8 bits.
struct Channel {
  int shift = 0;
  int bits = 0;
  std::uint32_t mask = 0;

  // Scales a narrow channel to 0..255 with rounding: the 5-bit value 16 gives (16 * 255 + 15) / 31
  // = 132, and 31 gives 255. A channel wider than 8 bits just drops its low bits. Needs at least
  // one bit, or max would be 0 and divide; MakeChannel ensures that by refusing an empty mask.
  std::uint8_t Extract(std::uint32_t pixel) const {
    const std::uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
    const std::uint32_t max = (std::uint32_t{1} << bits) - 1;
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  }
};

// Derives shift and width from the mask: 0x07E0 has 5 zero bits below it, leaving the run 0x3F,
// which is 6 bits.
Channel MakeChannel(std::uint32_t mask, int bitCount, const char* name) {
  if (mask == 0) Fail(std::string("zero ") + name + " mask in bit-field masks");
  if (bitCount == 16 && (mask >> 16) != 0) {
    Fail(std::string(name) + " mask outside the 16-bit pixel in bit-field masks");
  }
  Channel c;
  c.shift = std::countr_zero(mask);
  const std::uint32_t run = mask >> c.shift;
  // A solid run of ones shares no bit with its successor: 0x3F & 0x40 is 0, while 0x5 & 0x6 leaves
  // 4. A full 32-bit mask wraps to 0 and passes.
  if ((run & (run + 1)) != 0)
    Fail(std::string("non-contiguous ") + name + " mask in bit-field masks");
  c.bits = std::popcount(run);
  c.mask = mask;
  return c;
}

// The fields of a 12-byte (OS/2) header, which knows no compression.
void ReadCoreHeader(std::span<const std::uint8_t> d, Info& info) {
  const std::size_t h = kFileHeaderSize;
  // These fields are 16 bits wide and unsigned, so the height is never negative and such a picture
  // is read bottom-up. The compression keeps its default, kUncompressed.
  info.width = U16(d, h + 4);
  info.height = U16(d, h + 6);
  info.bitCount = U16(d, h + 10);
  if (info.bitCount != 1 && info.bitCount != 4 && info.bitCount != 8 && info.bitCount != 24) {
    Fail("unsupported bit count " + std::to_string(info.bitCount) + " with a 12-byte header");
  }
}

// Ties each method to the pixel sizes it can hold, so that the decoders need not test the
// combination again.
void CheckCompression(const Info& info) {
  const auto bad = [&](const char* why) {
    Fail("unsupported compression " + std::to_string(info.compression) + ": " + why);
  };
  switch (info.compression) {
    case kUncompressed:
      break;
    case kRle8:
      if (info.bitCount != 8) bad("RLE8 needs 8 bits per pixel");
      break;
    case kRle4:
      if (info.bitCount != 4) bad("RLE4 needs 4 bits per pixel");
      break;
    case kBitFields:
      if (info.bitCount != 16 && info.bitCount != 32) bad("bit fields need 16 or 32 bits");
      break;
    default:
      bad("unknown method");
  }
}

// The fields of a 40-byte header and the V4/V5 headers that begin with it.
void ReadInfoHeader(std::span<const std::uint8_t> d, Info& info) {
  const std::size_t h = kFileHeaderSize;
  // The cast through int32_t restores the sign: 0xFFFFFFFF is read as -1. A negative width is
  // refused later, a negative height means top-down rows.
  info.width = static_cast<std::int32_t>(U32(d, h + 4));
  info.height = static_cast<std::int32_t>(U32(d, h + 8));
  info.bitCount = U16(d, h + 14);
  info.compression = U32(d, h + 16);
  info.colorsUsed = U32(d, h + 32);
  switch (info.bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    default:
      Fail("unsupported bit count " + std::to_string(info.bitCount));
  }
  CheckCompression(info);
}

// Must run before anything is allocated, since the sizes of the buffers follow from these numbers.
void CheckDimensions(const Info& info) {
  if (info.width <= 0) Fail("bad width " + std::to_string(info.width));
  if (info.height == 0) Fail("bad height 0");
  const std::int64_t rows = info.height < 0 ? -info.height : info.height;
  if (info.width * rows > kMaxPicturePixels) {
    Fail("picture too large: width " + std::to_string(info.width) + ", height " +
         std::to_string(rows));
  }
  // DecodeBmp flips every run-length coded picture, which would be wrong for rows stored from the
  // top.
  if (info.height < 0 && (info.compression == kRle8 || info.compression == kRle4)) {
    Fail("RLE compression with a top-down picture (negative height)");
  }
}

// Checks in the order of reading: the signature, then the 18 bytes up to the end of the header
// size, then the whole header that this size announces. The field readers rely on the last check
// and do none of their own.
Info ReadInfo(std::span<const std::uint8_t> d) {
  if (d.size() < 2 || d[0] != 'B' || d[1] != 'M') {
    throw PictureError("not a BMP file: bad signature");
  }
  if (d.size() < kFileHeaderSize + 4) Fail("truncated header");
  Info info;
  info.headerSize = U32(d, kFileHeaderSize);
  if (info.headerSize != 12 && info.headerSize != 40 && info.headerSize != 108 &&
      info.headerSize != 124) {
    Fail("unsupported header size " + std::to_string(info.headerSize));
  }
  if (d.size() < kFileHeaderSize + info.headerSize) Fail("truncated header");
  if (info.headerSize == 12) {
    ReadCoreHeader(d, info);
  } else {
    ReadInfoHeader(d, info);
  }
  CheckDimensions(info);
  return info;
}

// Reads run-length coded indices into `out` (one byte a pixel, rows in file order, i.e.
// from the bottom). Pixels the data never reaches keep index 0.
void DecodeRle(std::span<const std::uint8_t> src, bool four, int width, int height,
               std::vector<std::uint8_t>& out, int stride) {
  std::size_t at = 0;
  std::int64_t x = 0, y = 0;
  const auto need = [&](std::size_t n) {
    // Subtracting cannot wrap, because `at` moves only over bytes already checked; at + n is never
    // formed.
    if (src.size() - at < n) Fail("truncated pixel data");
  };
  const auto put = [&](std::uint8_t index) {
    // A run does not wrap into the next row: one pixel past the width is an error.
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
        // With 4 bits the two halves of the value alternate, high half first: count 5 and value
        // 0x12 give 1, 2, 1, 2, 1.
        put(four ? static_cast<std::uint8_t>((i & 1) ? value & 0x0F : value >> 4) : value);
      }
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      // y may reach height, as the last row can have its own end of line before the end of the
      // bitmap. Only a pixel put there fails.
      if (++y > height) Fail("RLE data runs past the image");
    } else if (value == 1) {  // end of bitmap
      return;
    } else if (value == 2) {  // delta
      need(2);
      // Moves right and on to later rows without writing; the skipped pixels keep index 0. Like y,
      // x may stop exactly at the edge.
      x += src[at];
      y += src[at + 1];
      at += 2;
      if (x > width || y > height) Fail("RLE data runs past the image");
    } else {  // absolute run, padded to a 16-bit boundary
      // Here value is a pixel count of 3 or more. Five 4-bit pixels take 3 bytes and one byte of
      // padding, so `at` moves by 4.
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

// The colour channels of 16- and 32-bit pixels: bit-field masks inside a V4/V5 header, else
// right after the 40-byte header; the fixed 5-5-5 and 8-8-8 layouts without them.
struct Channels {
  Channel red, green, blue;
};

// Indexed and 24-bit pictures get empty channels, on which Extract must not be called; DecodeRows
// uses them for 16 and 32 bits only.
Channels ReadChannels(std::span<const std::uint8_t> d, const Info& info) {
  Channels c;
  if (info.compression == kBitFields) {
    // The masks start at byte 54 in both cases, because the longer headers hold them right after
    // their first 40 bytes.
    const std::size_t at = kFileHeaderSize + 40;
    if (d.size() < at + 12) Fail("truncated bit-field masks");
    c.red = MakeChannel(U32(d, at), info.bitCount, "red");
    c.green = MakeChannel(U32(d, at + 4), info.bitCount, "green");
    c.blue = MakeChannel(U32(d, at + 8), info.bitCount, "blue");
  } else if (info.bitCount == 16) {
    c.red = MakeChannel(0x7C00, 16, "red");
    c.green = MakeChannel(0x03E0, 16, "green");
    c.blue = MakeChannel(0x001F, 16, "blue");
  } else if (info.bitCount == 32) {
    c.red = MakeChannel(0xFF0000, 32, "red");
    c.green = MakeChannel(0x00FF00, 32, "green");
    c.blue = MakeChannel(0x0000FF, 32, "blue");
  }
  return c;
}

void ReadPalette(std::span<const std::uint8_t> d, const Info& info, PicturePixels& out) {
  const std::size_t afterHeader = kFileHeaderSize + info.headerSize;
  const std::uint32_t max = std::uint32_t{1} << info.bitCount;
  // Zero means a full palette, and a larger number than the pixels can address is cut to it: at 4
  // bits, both 0 and 300 give 16 entries.
  const std::uint32_t count =
      (info.colorsUsed == 0 || info.colorsUsed > max) ? max : info.colorsUsed;
  // The 12-byte header goes with 3-byte entries; the others have a fourth byte, which is not read.
  const std::size_t entry = info.headerSize == 12 ? 3 : 4;
  // ReadInfo made sure that the header fits, so the subtraction cannot wrap.
  if ((d.size() - afterHeader) / entry < count) Fail("truncated palette");
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = afterHeader + i * entry;
    // The file stores blue, green, red, while a Color has red in its lowest byte: bytes 0x10,
    // 0x20, 0x30 become 0x102030.
    out.palette[i] = static_cast<Color>(d[at + 2]) | (static_cast<Color>(d[at + 1]) << 8) |
                     (static_cast<Color>(d[at]) << 16);
  }
}

// Uncompressed rows, bottom-up unless the height was negative, into `out`'s top-down rows.
void DecodeRows(std::span<const std::uint8_t> src, const Info& info, const Channels& c,
                PicturePixels& out) {
  const int width = out.width, height = out.height;
  const bool topDown = info.height < 0;
  const std::int64_t rowBytes = RowStride(info.width, info.bitCount);
  // Counts the whole rows present, so the loops below need no bounds checks. The last row must be
  // complete too, including any padding in rowBytes.
  if (static_cast<std::int64_t>(src.size()) / rowBytes < height) Fail("truncated pixel data");

  for (int row = 0; row < height; ++row) {
    const std::uint8_t* s = src.data() + static_cast<std::size_t>(row) * rowBytes;
    // In a bottom-up picture of 3 rows, file row 0 goes to row 2 and file row 2 to row 0.
    const int y = topDown ? row : height - 1 - row;
    std::uint8_t* o = out.bytes.data() + static_cast<std::size_t>(y) * out.stride;
    switch (info.bitCount) {
      case 1:
        // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
        for (int x = 0; x < width; ++x) o[x] = (s[x >> 3] >> (7 - (x & 7))) & 1;
        break;
      case 4:
        for (int x = 0; x < width; ++x) o[x] = (x & 1) ? s[x >> 1] & 0x0F : s[x >> 1] >> 4;
        break;
      case 8:
        std::copy_n(s, width, o);
        break;
      case 24:
        // Copied unchanged, as the output holds blue, green, red in the file's own order; the 16-
        // and 32-bit case writes the same order.
        std::copy_n(s, static_cast<std::size_t>(width) * 3, o);
        break;
      case 16:
      case 32:
        for (int x = 0; x < width; ++x) {
          const std::uint32_t p = info.bitCount == 16 ? U16(src, row * rowBytes + 2 * x)
                                                      : U32(src, row * rowBytes + 4 * x);
          o[3 * x] = c.blue.Extract(p);
          o[3 * x + 1] = c.green.Extract(p);
          o[3 * x + 2] = c.red.Extract(p);
        }
        break;
    }
  }
}

}  // namespace

// Checks the headers first, then reads masks or palette, and only then allocates and decodes the
// pixels. Any failure throws, so no partly decoded picture is returned.
PicturePixels DecodeBmp(std::span<const std::uint8_t> d) {
  const Info info = ReadInfo(d);
  const int width = static_cast<int>(info.width);
  const int height = static_cast<int>(info.height < 0 ? -info.height : info.height);

  PicturePixels out;
  out.width = width;
  out.height = height;
  // Pictures of 1, 4 and 8 bits all come out as one palette index a byte, the others as three
  // colour bytes a pixel.
  out.bitsPerPixel = info.bitCount <= 8 ? 8 : 24;
  out.stride = static_cast<int>(RowStride(width, out.bitsPerPixel));

  const Channels channels = ReadChannels(d, info);
  if (info.bitCount <= 8) ReadPalette(d, info, out);

  const std::uint32_t offBits = U32(d, 10);
  // Must come before subspan, whose behaviour is undefined for an offset past the end. An offset
  // equal to the size gives an empty span, which the decoders then refuse as truncated.
  if (offBits > d.size()) Fail("truncated pixel data (pixel offset past the end of the file)");
  const std::span<const std::uint8_t> src = d.subspan(offBits);

  // Zero-filled, so that bytes no decoder writes, such as row padding, have a fixed value.
  out.bytes.assign(static_cast<std::size_t>(out.stride) * height, 0);

  if (info.compression == kRle8 || info.compression == kRle4) {
    // Run-length data is decoded in file order first and flipped afterwards. The buffer shares
    // out's stride, so whole rows can be copied.
    std::vector<std::uint8_t> fileOrder(out.bytes.size(), 0);
    DecodeRle(src, info.compression == kRle4, width, height, fileOrder, out.stride);
    for (int row = 0; row < height; ++row) {
      std::copy_n(fileOrder.begin() + static_cast<std::ptrdiff_t>(row) * out.stride, out.stride,
                  out.bytes.begin() + static_cast<std::ptrdiff_t>(height - 1 - row) * out.stride);
    }
    return out;
  }
  DecodeRows(src, info, channels, out);
  return out;
}

}  // namespace kv
