// The BMP reader against files built in memory: every accepted variant decoded to known
// pixels, and damaged files refused with a message naming the fault, picture untouched.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/bitmap/picture.h"
#include "tests/fixtures/bmp_builder.h"

namespace kv {
namespace {

using test::BmpFile;
using test::Bytes;
using test::ColorRows24;
using test::IndexRows;
using test::WordRows;

using Grid = std::vector<std::vector<Color>>;  // rows from the top

// The tests drive Picture::ReadBmp with byte vectors produced by BmpFile::Build. AcceptCases pairs
// file descriptions with the grid and depth expected after loading, and one loop reads each into a
// fresh Picture. RejectCases mostly starts from a valid file and breaks one field, and its loop
// reuses a single loaded picture so that a failed read leaving traces would show. The remaining
// tests cover conversion to 24 bits, resizing and reading from disk. Colours hold red in the low
// byte, so kA is pure red and kC pure blue.
constexpr Color kA = 0x0000FF, kB = 0x00FF00, kC = 0xFF0000;
constexpr Color kD = 0x123456, kE = 0xFFFFFF, kF = 0x000080;
// Six different colours on a 3 x 2 grid, so a flipped, mirrored or shifted result cannot match. kD
// also has three different channel values, which exposes swapped channels.
const Grid kPicture = {{kA, kB, kC}, {kD, kE, kF}};
// The same picture bottom row first, as a bottom-up file stores it.
const Grid kFileOrder = {{kD, kE, kF}, {kA, kB, kC}};

// The sizes are asserted before the loops because the loops index `expected` by the picture's own
// dimensions. `expected` needs at least one row, since its first row supplies the width. A failed
// ASSERT leaves only this helper, so the calling test carries on.
void ExpectPixels(const Picture& picture, const Grid& expected) {
  ASSERT_EQ(picture.Height(), static_cast<int>(expected.size()));
  ASSERT_EQ(picture.Width(), static_cast<int>(expected[0].size()));
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      EXPECT_EQ(picture.ColorAt(x, y), expected[y][x]) << "pixel (" << x << ", " << y << ")";
    }
  }
}

// A palette of distinct greys with the given colours placed at their indices.
std::vector<Color> Palette(int size, const std::vector<std::pair<int, Color>>& placed) {
  // Index 2, for instance, starts as 0x020202, so a lookup that lands on the wrong entry yields a
  // recognisable grey. Placed colours overwrite the greys afterwards; their indices must be below
  // `size`, as nothing checks them.
  std::vector<Color> p(size);
  for (int i = 0; i < size; ++i) p[i] = 0x010101u * static_cast<Color>(i % 256);
  for (auto [i, c] : placed) p[i] = c;
  return p;
}

// A 16-bit pixel from channel levels of the given widths, red highest.
std::uint32_t Pack(std::uint32_t r, std::uint32_t g, std::uint32_t b, int gBits, int bBits) {
  // The levels are not masked, so each must fit its width or it spills into the channel above.
  // With 5-6-5 widths, Pack(31, 0, 0, 6, 5) is 31 << 11 = 0xF800.
  return (r << (gBits + bBits)) | (g << bBits) | b;
}

// 32-bit 10-10-10 layout: red in bits 20..29, green 10..19, blue 0..9. The two low bits of
// each channel and the top two bits are set: widening to 8 bits must drop them.
std::uint32_t Pack101010(Color c) {
  // Each 8-bit value is shifted two bits further than its field starts, leaving room for the two
  // set bits. Blue 0x12 is stored as 18 * 4 + 3 = 75: taking the top eight bits gives 18 back,
  // while rounding 75 * 255 / 1023 would give 19 and fail the comparison.
  return 0xC0000000u | (std::uint32_t{RedOf(c)} << 22) | (std::uint32_t{GreenOf(c)} << 12) |
         (std::uint32_t{BlueOf(c)} << 2) | 0x3u | (0x3u << 10) | (0x3u << 20);
}

// Rows keep the order they are given in, so callers pass kFileOrder to get a bottom-up file. The
// packer is a parameter so that both 32-bit layouts share this loop.
std::vector<std::vector<std::uint32_t>> Words(const Grid& g, std::uint32_t (*pack)(Color)) {
  std::vector<std::vector<std::uint32_t>> out;
  for (const auto& row : g) {
    out.emplace_back();
    for (Color c : row) out.back().push_back(pack(c));
  }
  return out;
}

// Red goes to bits 16..23 here, while a Color keeps it in the low byte: kA, 0x0000FF, becomes
// 0xAAFF0000. The non-zero top byte would show up if it leaked into a channel.
std::uint32_t PackXrgb(Color c) {
  return 0xAA000000u | (std::uint32_t{RedOf(c)} << 16) | (std::uint32_t{GreenOf(c)} << 8) |
         BlueOf(c);
}

// `bitCount` is the depth of the picture after loading, not that of the file: palette files of 1,
// 4 and 8 bits are expected as 8, and 16-, 24- and 32-bit files as 24. `expected` is listed from
// the top row, whatever order the file stores.
struct AcceptCase {
  const char* name;
  BmpFile file;
  Grid expected;
  int bitCount;
};

// Most cases encode the same kPicture in different ways, so one expected grid serves many formats.
// Pixel rows are written bottom row first unless the height is negative, and fields a case leaves
// out keep the BmpFile defaults: 3 x 2, 24 bits, 40-byte header, no compression.
std::vector<AcceptCase> AcceptCases() {
  std::vector<AcceptCase> cases;
  // The file and grid are taken by value and then moved, so kPicture and the named files passed in
  // are copied and stay usable.
  const auto add = [&](const char* name, BmpFile f, Grid expected, int bits) {
    cases.push_back({name, std::move(f), std::move(expected), bits});
  };
  // The bottom row {4, 14, 15} packs to 0x4E 0xF0 plus two padding bytes. Indices 14 and 15 need
  // all but the lowest, or all, of the nibble's bits, so a reader that mixes up nibbles or masks
  // too few bits picks another entry.
  const std::vector<Color> pal16 =
      Palette(16, {{1, kA}, {2, kB}, {3, kC}, {4, kD}, {14, kE}, {15, kF}});
  // The used indices include both ends of the range, 0 and 255, and are out of order, so the
  // palette must be read in full and addressed by the whole byte.
  const std::vector<Color> pal256 =
      Palette(256, {{10, kA}, {200, kB}, {3, kC}, {255, kD}, {0, kE}, {7, kF}});
  const auto idx8 = IndexRows({{255, 0, 7}, {10, 200, 3}}, 8);

  // The two headers differ in more than length: with 12 bytes, width and height are 16-bit and
  // palette entries take three bytes instead of four. Running the same pictures through both
  // catches a wrong entry size, which would shift each colour after the first.
  for (std::uint32_t header : {40u, 12u}) {
    const bool core = header == 12;
    // Pixels fill a byte from its highest bit: {0, 0, 1} becomes 0x20 and {1, 0, 1} becomes 0xA0.
    // The second row is the top one, so it reads back as kB, kD, kB.
    BmpFile f1{.headerSize = header,
               .bitCount = 1,
               .palette = {kD, kB},
               .pixels = IndexRows({{0, 0, 1}, {1, 0, 1}}, 1)};
    add(core ? "1 bpp, 12-byte header" : "1 bpp", f1, {{kB, kD, kB}, {kD, kD, kB}}, 8);
    BmpFile f4{.headerSize = header,
               .bitCount = 4,
               .palette = pal16,
               .pixels = IndexRows({{4, 14, 15}, {1, 2, 3}}, 4)};
    add(core ? "4 bpp, 12-byte header" : "4 bpp", f4, kPicture, 8);
    BmpFile f8{.headerSize = header, .bitCount = 8, .palette = pal256, .pixels = idx8};
    add(core ? "8 bpp, 12-byte header" : "8 bpp", f8, kPicture, 8);
  }
  // These files give no masks and no compression. The 108- and 124-byte headers therefore contain
  // zero masks, which must not be rejected, since they mean nothing without bit fields.
  for (std::uint32_t header : {40u, 12u, 108u, 124u}) {
    static const char* names[] = {"24 bpp, 40-byte header", "24 bpp, 12-byte header",
                                  "24 bpp, 108-byte header", "24 bpp, 124-byte header"};
    const int n = header == 40 ? 0 : header == 12 ? 1 : header == 108 ? 2 : 3;
    add(names[n], BmpFile{.headerSize = header, .pixels = ColorRows24(kFileOrder)}, kPicture, 24);
  }
  // Only four entries are stored, so indices 255 and 9 have no colour in the file. They must come
  // out black rather than as bytes read from beyond the palette.
  add("8 bpp, short palette: indices past it are black",
      BmpFile{.bitCount = 8,
              .colorsUsed = 4,
              .palette = {kA, kB, kC, kD},
              .pixels = IndexRows({{2, 3, 255}, {0, 1, 9}}, 8)},
      {{kA, kB, kBlack}, {kC, kD, kBlack}}, 8);
  // Two entries are stored although the header claims seven. Believing it would need 28 palette
  // bytes where only 8 of palette and 8 of pixels follow the header.
  add("1 bpp, colour count above 2 is cut to 2",
      BmpFile{.bitCount = 1,
              .colorsUsed = 7,
              .palette = {kD, kB},
              .pixels = IndexRows({{0, 0, 1}, {1, 0, 1}}, 1)},
      {{kB, kD, kB}, {kD, kD, kB}}, 8);
  // A negative height means the rows are stored from the top, so this case passes kPicture itself
  // instead of kFileOrder.
  add("24 bpp, top-down", BmpFile{.height = -2, .pixels = ColorRows24(kPicture)}, kPicture, 24);
  // The six gap bytes move the pixels from offset 54 to 60. A reader that assumes pixels follow
  // the header directly would take the nines as colour.
  add("24 bpp, pixel offset past a gap",
      BmpFile{.gap = {9, 9, 9, 9, 9, 9}, .pixels = ColorRows24(kFileOrder)}, kPicture, 24);

  // 5-5-5: levels 31 and 0 give 255 and 0; 16 -> 132, 8 -> 66, 1 -> 8.
  const std::vector<std::vector<std::uint32_t>> rgb555 = {
      {Pack(31, 31, 31, 5, 5), 0, Pack(16, 8, 1, 5, 5)},
      {Pack(31, 0, 0, 5, 5), Pack(0, 31, 0, 5, 5), Pack(0, 0, 31, 5, 5)}};
  // The first row of the packed words is the bottom row here. The mixed pixel, levels 16, 8 and 1,
  // widens to red 0x84, green 0x42 and blue 0x08, which as a Color is 0x084284.
  const Grid expected16 = {{kA, kB, kC}, {kE, kBlack, 0x084284}};
  add("16 bpp, 5-5-5", BmpFile{.bitCount = 16, .pixels = WordRows(rgb555, 2)}, expected16, 24);
  // 5-6-5 bit fields: green 32 of 63 -> 130.
  const std::vector<std::vector<std::uint32_t>> rgb565 = {
      {Pack(31, 63, 31, 6, 5), 0, Pack(16, 32, 1, 6, 5)},
      {Pack(31, 0, 0, 6, 5), Pack(0, 63, 0, 6, 5), Pack(0, 0, 31, 6, 5)}};
  // Six bits of green let level 32 widen to 130, or 0x82, where the 5-5-5 case has 0x42. Each row
  // takes 6 bytes and is padded to 8.
  add("16 bpp, 5-6-5 bit fields",
      BmpFile{.bitCount = 16,
              .compression = 3,
              .masks = std::array<std::uint32_t, 3>{0xF800, 0x07E0, 0x001F},
              .pixels = WordRows(rgb565, 2)},
      {{kA, kB, kC}, {kE, kBlack, 0x088284}}, 24);
  add("32 bpp, 8-8-8 (top byte ignored)",
      BmpFile{.bitCount = 32, .pixels = WordRows(Words(kFileOrder, PackXrgb), 4)}, kPicture, 24);
  // The masks sit at the same file offset, 54, in all three files. After a 40-byte header they are
  // 12 extra bytes that push the pixels to offset 66; in the longer headers they are part of the
  // header itself.
  for (std::uint32_t header : {40u, 108u, 124u}) {
    static const char* names[] = {"32 bpp, 10-10-10 bit fields after a 40-byte header",
                                  "32 bpp, 10-10-10 bit fields inside a V4 header",
                                  "32 bpp, 10-10-10 bit fields inside a V5 header"};
    add(names[header == 40    ? 0
              : header == 108 ? 1
                              : 2],
        BmpFile{.headerSize = header,
                .bitCount = 32,
                .compression = 3,
                .masks = std::array<std::uint32_t, 3>{0x3FF00000, 0x000FFC00, 0x000003FF},
                .pixels = WordRows(Words(kFileOrder, Pack101010), 4)},
        kPicture, 24);
  }
  // The masks are deliberately red and blue swapped. If they were honoured, the pure red pixel
  // would come out blue; with compression 0 the standard 5-5-5 layout has to win.
  add("16 bpp, V5 header without bit fields is 5-5-5 (masks in the header ignored)",
      BmpFile{.headerSize = 124,
              .bitCount = 16,
              .masks = std::array<std::uint32_t, 3>{0x001F, 0x03E0, 0x7C00},
              .pixels = WordRows(rgb555, 2)},
      expected16, 24);

  // Index 0 is white, not black, so the pixels that deltas and early line ends skip must show
  // palette entry 0 and not some cleared colour. The RLE4 case leaves the colour count at zero, so
  // the 16 entries follow from its depth.
  const std::vector<Color> rlePal = Palette(
      16, {{0, kE}, {1, kA}, {2, kB}, {3, kC}, {4, kD}, {5, kF}, {6, 0x00FFFF}, {14, 0x808000}});
  // Bottom row: absolute run of 3 (padded) then a run of 1. Next row: run of 2, a delta
  // one right and one up, a run of 1 on the top row, end of line, end of bitmap.
  add("RLE8 with absolute runs and a delta",
      BmpFile{.width = 4,
              .height = 3,
              .bitCount = 8,
              .compression = 1,
              .colorsUsed = 16,
              .palette = rlePal,
              .pixels = {0, 3, 1, 2, 3, 0, 1, 4, 0, 0, 2, 5, 0, 2, 1, 1, 1, 6, 0, 0, 0, 1}},
      {{kE, kE, kE, 0x00FFFF}, {kF, kF, kE, kE}, {kA, kB, kC, kD}}, 8);
  // Bottom row: absolute run of 5 nibbles (3 bytes, padded). Top row: delta one right, a
  // run of 3 alternating nibbles, end of bitmap.
  add("RLE4 with an absolute run and a delta",
      BmpFile{.width = 5,
              .height = 2,
              .bitCount = 4,
              .compression = 2,
              .palette = rlePal,
              .pixels = {0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 0, 2, 1, 0, 3, 0x6E, 0, 1}},
      {{kE, 0x00FFFF, 0x808000, 0x00FFFF, kE}, {kA, kB, kC, kD, kF}}, 8);
  return cases;
}

TEST(BmpReader, DecodesEveryAcceptedVariant) {
  for (const AcceptCase& c : AcceptCases()) {
    SCOPED_TRACE(c.name);
    Picture picture;
    const Bytes bytes = c.file.Build();
    // A throw here ends the whole test, because there would be no picture to compare. The later
    // checks let the loop go on to the next variant.
    ASSERT_NO_THROW(picture.ReadBmp(bytes));
    EXPECT_EQ(picture.BitsPerPixel(), c.bitCount);
    EXPECT_EQ(picture.Stride() % 4, 0);
    ExpectPixels(picture, c.expected);
  }
}

// A loaded picture keeps what it shows through the conversion the canvas relies on.
TEST(BmpReader, PalettePictureConvertsTo24Bits) {
  // The check on Row comes before the pixel comparison because ColorAt alone could not tell
  // whether the stored bytes had really become colours.
  Picture picture;
  picture.ReadBmp(
      BmpFile{.bitCount = 4,
              .palette = Palette(16, {{1, kA}, {2, kB}, {3, kC}, {4, kD}, {14, kE}, {15, kF}}),
              .pixels = IndexRows({{4, 14, 15}, {1, 2, 3}}, 4)}
          .Build());
  picture.ConvertTo24Bits();
  EXPECT_EQ(picture.BitsPerPixel(), 24);
  // Byte 3 * 1 + 2 = 5 is the third byte of the second pixel, which is red in blue, green, red
  // order. Row 1 counts from the top, so that pixel is kE; its palette index was 14.
  EXPECT_EQ(picture.Row(1)[3 * 1 + 2], RedOf(kE));
  ExpectPixels(picture, kPicture);
}

// The words are looked for separately and in no particular order, so a message may be reworded as
// long as it still names the fault and, where listed, the bad value.
struct RejectCase {
  const char* name;
  Bytes bytes;
  std::vector<const char*> words;  // each must appear in the message
};

// The result is 78 bytes: 14 for the file header, 40 for the info header and two rows of 9 bytes
// padded to 12. The reject cases patch it at fixed offsets, so changing its header size would
// break them.
Bytes Valid24() {
  return BmpFile{.pixels = ColorRows24(kFileOrder)}.Build();
}

// Writes a little-endian field into its own copy, leaving the caller's bytes intact. `at + size`
// must lie within the vector. Two-byte fields need size 2: a four-byte write of the bit count at
// 28 would also overwrite the compression at 30.
Bytes With(Bytes b, std::size_t at, std::uint32_t value, int size = 4) {
  for (int i = 0; i < size; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return b;
}

std::vector<RejectCase> RejectCases() {
  const Bytes valid = Valid24();
  Bytes truncated = valid;
  // The byte removed is row padding, not colour, since the last row ends in three padding bytes. A
  // file that lacks only padding must be refused too.
  truncated.pop_back();
  Bytes badSig = valid;
  badSig[1] = 'X';
  // A 4-pixel-wide image with a complete two-entry palette, so that the RLE stream or the height
  // passed in is what the reader objects to.
  const auto rle8 = [](Bytes pixels, std::int32_t height = 2) {
    return BmpFile{.width = 4,
                   .height = height,
                   .bitCount = 8,
                   .compression = 1,
                   .colorsUsed = 2,
                   .palette = {kA, kB},
                   .pixels = std::move(pixels)}
        .Build();
  };
  // Sixteen pixel bytes are exactly two 3-pixel rows of 16 bits, each padded to 8. The data is
  // therefore long enough, and the masks are the fault that remains.
  const auto fields = [](std::array<std::uint32_t, 3> masks, std::uint16_t bits = 16) {
    return BmpFile{.bitCount = bits, .compression = 3, .masks = masks, .pixels = Bytes(16, 0)}
        .Build();
  };
  // Patched offsets are 10 for the pixel offset, 14 header size, 18 width, 22 height, 28 bit count
  // and 30 compression. The RLE streams overstep narrowly: a run of 5 in a row of 4, a run of 2
  // plus 3 literals, a delta three rows up in an image of 2, and two line ends followed by a pixel
  // on row 2. {4, 1, 0, 0} stops without the 0, 1 end mark, and {0, 4, 1, 1} announces four
  // literals but holds two.
  return {
      {"empty file", {}, {"signature"}},
      {"bad signature", badSig, {"signature"}},
      {"only the signature", {'B', 'M'}, {"truncated"}},
      {"header size 64", With(valid, 14, 64), {"header size", "64"}},
      {"bit count 3", With(valid, 28, 3, 2), {"bit count", "3"}},
      {"16 bpp with a 12-byte header",
       BmpFile{.headerSize = 12, .bitCount = 16, .pixels = Bytes(16, 0)}.Build(),
       {"bit count", "16"}},
      {"RLE8 at 24 bpp", With(valid, 30, 1), {"compression"}},
      {"RLE4 at 8 bpp", With(rle8({0, 1}), 30, 2), {"compression"}},
      {"bit fields at 24 bpp", With(valid, 30, 3), {"compression"}},
      {"unknown compression 4", With(valid, 30, 4), {"compression", "4"}},
      {"zero green mask", fields({0xF800, 0, 0x1F}), {"mask", "green"}},
      {"non-contiguous red mask", fields({0xF0F0, 0x0700, 0x1F}), {"mask", "red"}},
      {"mask beyond a 16-bit pixel", fields({0xF8000, 0x07E0, 0x1F}), {"mask"}},
      {"missing masks after a 40-byte header",
       [&] {
         // Cutting to 60 bytes leaves 6 of the 12 mask bytes. The header fields patched
         // afterwards, at 28 and 30, lie before the cut and so still exist.
         Bytes b = valid;
         b.resize(14 + 40 + 6);
         b = With(b, 30, 3);
         return With(b, 28, 32, 2);
       }(),
       {"truncated", "mask"}},
      {"truncated pixel data", truncated, {"truncated pixel data"}},
      {"pixel offset past the end", With(valid, 10, 0x10000), {"truncated"}},
      {"truncated palette",
       [] {
         // A colour count of zero at 8 bits means 256 entries, or 1024 bytes, but only 16 bytes
         // follow the header.
         Bytes b = BmpFile{.bitCount = 8, .palette = {kA, kB}, .pixels = Bytes(8, 0)}.Build();
         return b;
       }(),
       {"truncated palette"}},
      {"RLE run past the end of a row", rle8({5, 1, 0, 1}), {"RLE data runs past the image"}},
      {"RLE absolute run past the end of a row",
       rle8({2, 1, 0, 3, 1, 1, 1, 0, 0, 1}),
       {"RLE data runs past the image"}},
      {"RLE delta past the image", rle8({0, 2, 0, 3, 0, 1}), {"RLE data runs past the image"}},
      {"RLE rows past the image", rle8({0, 0, 0, 0, 1, 1, 0, 1}), {"RLE data runs past the image"}},
      {"RLE without end of bitmap", rle8({4, 1, 0, 0}), {"truncated pixel data"}},
      {"RLE absolute run cut short", rle8({0, 4, 1, 1}), {"truncated pixel data"}},
      {"RLE top-down", rle8({0, 1}, -2), {"RLE", "top-down"}},
      {"width 0", With(valid, 18, 0), {"width"}},
      {"width negative", With(valid, 18, static_cast<std::uint32_t>(-3)), {"width", "-3"}},
      {"height 0", With(valid, 22, 0), {"height"}},
      {"absurd size", With(With(valid, 18, 100000), 22, 100000), {"too large"}},
      {"12-byte header, width 0",
       With(BmpFile{.headerSize = 12, .pixels = ColorRows24(kFileOrder)}.Build(), 18, 0, 2),
       {"width"}},
  };
}

// Holds a 2 x 2 picture, a size the damaged files do not declare, so that a dimension or pixel
// taken over from a refused file differs from what was loaded. The file lists the bottom row
// first, so the picture shows kA, kB above kD, kE.
class BmpReject : public ::testing::Test {
 protected:
  void SetUp() override {
    picture_.ReadBmp(
        BmpFile{.width = 2, .height = 2, .pixels = ColorRows24({{kD, kE}, {kA, kB}})}.Build());
  }
  Picture picture_;
};

// The picture is not reloaded between cases, so each read must leave it whole for the next one as
// well.
TEST_F(BmpReject, RefusesDamagedFilesAndKeepsThePicture) {
  for (const RejectCase& c : RejectCases()) {
    SCOPED_TRACE(c.name);
    // An empty message stands for no exception, which is why the test reports "accepted" when it
    // stays empty. Another exception type is not caught here and fails the test on its own.
    std::string message;
    try {
      picture_.ReadBmp(c.bytes);
    } catch (const PictureError& e) {
      message = e.what();
    }
    ASSERT_FALSE(message.empty()) << "accepted";
    for (const char* word : c.words) {
      EXPECT_NE(message.find(word), std::string::npos) << "message: " << message;
    }
    EXPECT_EQ(picture_.BitsPerPixel(), 24);
    ExpectPixels(picture_, {{kA, kB}, {kD, kE}});
  }
}

// Checks both the stored index and the palette: black must hold for every entry, not just for the
// one the pixel uses.
TEST(Picture, NewPictureIsOneBlackPixel) {
  Picture picture;
  EXPECT_EQ(picture.Width(), 1);
  EXPECT_EQ(picture.Height(), 1);
  EXPECT_EQ(picture.BitsPerPixel(), 8);
  EXPECT_EQ(picture.Row(0)[0], 0);
  for (Color c : picture.Palette()) EXPECT_EQ(c, kBlack);
  EXPECT_EQ(picture.ColorAt(0, 0), kBlack);
}

// The conversion comes first because a new picture has 8 bits, and the expected stride of 16 holds
// for three bytes per pixel.
TEST(Picture, SetSizeGivesBlack24BitRowsAndClampsToOne) {
  Picture picture;
  picture.ConvertTo24Bits();
  picture.SetSize(5, 3);
  EXPECT_EQ(picture.Width(), 5);
  EXPECT_EQ(picture.Height(), 3);
  EXPECT_EQ(picture.Stride(), 16);  // 15 bytes padded to a multiple of 4
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(picture.ColorAt(x, y), kBlack);
  }
  picture.SetSize(0, -4);
  EXPECT_EQ(picture.Width(), 1);
  EXPECT_EQ(picture.Height(), 1);
  // 2^20 by 2^20 is 2^40 pixels, more than a 32-bit size can express. The refusal must come before
  // the width changes, as the next line checks.
  EXPECT_THROW(picture.SetSize(1 << 20, 1 << 20), PictureError);
  EXPECT_EQ(picture.Width(), 1);
}

TEST(Picture, ReadBmpFileReadsTheFileAndNamesFailures) {
  const std::string dir = ::testing::TempDir();
  const std::string path = dir + "kv_bmp_reader_test.bmp";
  test::WriteBytes(path, Valid24());
  Picture picture;
  picture.ReadBmpFile(path);
  ExpectPixels(picture, kPicture);
  // Removing the file turns `path` into the missing-file case of the loop below, so this must come
  // after the successful read and before the loop.
  std::remove(path.c_str());

  // Two ways to fail: a file that no longer exists, and a directory, which exists but holds no
  // readable file data. Both messages must contain the path, and the picture loaded earlier must
  // survive both.
  for (const std::string& bad : {path, dir}) {
    SCOPED_TRACE(bad);
    try {
      picture.ReadBmpFile(bad);
      ADD_FAILURE() << "no error";
    } catch (const PictureError& e) {
      EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
    }
    ExpectPixels(picture, kPicture);
  }
}

}  // namespace
}  // namespace kv
