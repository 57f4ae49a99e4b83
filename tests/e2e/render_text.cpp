// render_text: how one row of the folder list must look, for the end-to-end checks of the
// list's order. It draws the text with the project's own canvas and face, at the size and in
// the colour given, from the row's left margin on a plain background, so a row of a screenshot
// can be compared with it pixel for pixel.
//
// Usage: render_text OUT.ppm WIDTH HEIGHT SIZE TEXT_RRGGBB BACK_RRGGBB TEXT [FACE]
// (the face is the list's default, ＭＳ Ｐゴシック, unless FACE names another). Exits 1 with a
// message on bad arguments or a file that cannot be written.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/bitmap/canvas.h"
#include "platform/bitmap/picture.h"
#include "tests/e2e/ppm_file.h"

namespace {

// A colour given as RRGGBB, as the canvas takes it (0x00BBGGRR).
bool ParseRgb(const char* text, kv::Color& color) {
  char* end = nullptr;
  const unsigned long rgb = std::strtoul(text, &end, 16);
  if (end == text || *end != '\0' || rgb > 0xFFFFFF) return false;
  color = static_cast<kv::Color>((rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  kv::Color text = 0, back = 0;
  const bool counted = argc == 8 || argc == 9;
  const int width = counted ? std::atoi(argv[2]) : 0;
  const int height = counted ? std::atoi(argv[3]) : 0;
  if (!counted || width <= 0 || height <= 0 || !ParseRgb(argv[5], text) ||
      !ParseRgb(argv[6], back)) {
    std::fprintf(stderr,
                 "usage: render_text OUT.ppm WIDTH HEIGHT SIZE TEXT_RRGGBB BACK_RRGGBB TEXT "
                 "[FACE]\n");
    return 1;
  }
  kv::Picture picture;
  picture.ConvertTo24Bits();
  picture.SetSize(width, height);
  {
    kv::PictureCanvas c(picture);
    c.brush.color = back;
    c.brush.fill = kv::Fill::Solid;
    c.FillArea({0, 0, width, height});
    c.brush.fill = kv::Fill::None;
    if (argc == 9) c.font.name = argv[8];
    c.font.size = std::atoi(argv[4]);
    c.font.color = text;
    c.DrawText(0, 0, argv[7]);
  }
  if (!kv::test::WritePpm(argv[1], picture)) {
    std::fprintf(stderr, "render_text: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
