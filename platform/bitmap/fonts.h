// The font alias file and the process-wide Pango font map that sees it.
#pragma once

#include <string>

namespace kv {

// Loads the built-in alias file (the Japanese face names configuration files use -> the IPA
// faces) into the current fontconfig configuration. Idempotent and cheap after the first
// call; every canvas calls it on creation. Throws Error when fontconfig cannot be initialised
// or the built-in file does not parse.
void LoadFontAliases();

// The family fontconfig picks for a face name with the aliases loaded, e.g. "IPAGothic" for
// "ＭＳ ゴシック"; the system's fallback family for an unknown name.
std::string ResolveFontFamily(const std::string& name);

}  // namespace kv
