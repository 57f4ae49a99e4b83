// Fontconfig configuration with our aliases, and the one font map every canvas shares.
#include "platform/bitmap/fonts.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangoft2.h>

#include <memory>

#include "platform/bitmap/fonts_internal.h"
#include "platform/common/types.h"

namespace kv {

namespace detail {
extern const char* const kFontAliasXml;
}

namespace {

struct FontState {
  FcConfig* config = nullptr;
  PangoFontMap* fontMap = nullptr;
};

// A configuration of our own with the aliases added, made current before the font map
// exists; ResolveFontFamily asks the same configuration.
FontState MakeState() {
  FontState s;
  s.config = FcInitLoadConfigAndFonts();
  if (s.config == nullptr) throw Error("fontconfig could not be initialised");
  const auto* xml = reinterpret_cast<const FcChar8*>(detail::kFontAliasXml);
  if (!FcConfigParseAndLoadFromMemory(s.config, xml, FcTrue)) {
    FcConfigDestroy(s.config);
    throw Error("the built-in font alias file does not parse");
  }
  FcConfigSetCurrent(s.config);
  // Made after the configuration is current, so the font map starts from it. Nothing is set
  // on the map afterwards: that makes Pango drop (and leak) the caches it has begun to fill.
  // Sizes are absolute pixels, so the map's resolution does not matter.
  s.fontMap = pango_ft2_font_map_new();
  return s;
}

const FontState& State() {
  // Built once; a failure is rethrown to this caller and retried by the next one.
  static const FontState state = MakeState();
  return state;
}

}  // namespace

void LoadFontAliases() {
  State();
}

PangoFontMap* detail::SharedFontMap() {
  return State().fontMap;
}

std::string ResolveFontFamily(const std::string& name) {
  FcConfig* config = State().config;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  std::string family;
  FcChar8* value = nullptr;
  if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch) {
    family = reinterpret_cast<const char*>(value);
  }
  if (match != nullptr) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return family;
}

}  // namespace kv
