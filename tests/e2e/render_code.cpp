// render_code: the pictures Pellimor's window must show, for the end-to-end screenshot checks.
// It draws with the same canvas, face, size, colours and cell as the viewer, but from its own
// description of them, so a viewer that drifts from that description fails the comparison
// instead of being copied.
//
// Usage: render_code OUTDIR CODE...   (codes in hexadecimal)
// Writes OUTDIR/<key code text>.ppm for each code and OUTDIR/empty.ppm (the bare client
// area). Exits 1 with a message on bad arguments or a file that cannot be written.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "keys/keys.h"
#include "platform/bitmap/canvas.h"
#include "platform/bitmap/picture.h"
#include "tests/e2e/ppm_file.h"

namespace {

kv::Font CodeFont() {
  kv::Font f;
  f.name = "ＭＳ ゴシック";
  f.size = 40;
  f.color = kv::kPlainText;
  return f;
}

// The client area, sized to the text 0000, painted in the plain background; then the text,
// opaque.
kv::Picture Render(const std::string& text) {
  kv::Canvas measure;
  measure.font = CodeFont();
  const kv::Size cell = measure.MeasureText("0000");
  kv::Picture picture;
  picture.ConvertTo24Bits();
  picture.SetSize(cell.width, cell.height);
  {
    kv::PictureCanvas c(picture);
    c.font = CodeFont();
    c.brush.color = kv::kPlainBackground;
    c.brush.fill = kv::Fill::Solid;
    c.FillArea({0, 0, cell.width, cell.height});
    if (!text.empty()) c.DrawText(0, 0, text);
  }
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: render_code OUTDIR CODE...\n");
    return 1;
  }
  const std::string dir = argv[1];
  if (!kv::test::WritePpm(dir + "/empty.ppm", Render(""))) {
    std::fprintf(stderr, "render_code: cannot write %s/empty.ppm\n", dir.c_str());
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    char* end = nullptr;
    const unsigned long code = std::strtoul(argv[i], &end, 16);
    if (end == argv[i] || *end != '\0' || code > 0xFFFF) {
      std::fprintf(stderr, "render_code: not a 16-bit hexadecimal code: %s\n", argv[i]);
      return 1;
    }
    const std::string text = kv::KeyCodeText(static_cast<std::uint32_t>(code));
    if (!kv::test::WritePpm(dir + "/" + text + ".ppm", Render(text))) {
      std::fprintf(stderr, "render_code: cannot write %s/%s.ppm\n", dir.c_str(), text.c_str());
      return 1;
    }
  }
  return 0;
}
