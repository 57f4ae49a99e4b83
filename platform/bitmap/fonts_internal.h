// Internal to platform/bitmap: the shared Pango font map built on the aliased configuration.
#pragma once

typedef struct _PangoFontMap PangoFontMap;

namespace kv::detail {

// The process-wide PangoFT2 font map, made after the aliases are loaded; owned by this
// module for the whole process (never freed, so glyph caches survive every canvas).
PangoFontMap* SharedFontMap();

}  // namespace kv::detail
