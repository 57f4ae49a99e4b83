// The font alias file and the process-wide Pango font map that sees it.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// The face text is drawn in where the configuration names none: the proportional Gothic face,
// under the name configuration files use for it (the alias file maps it to IPAPGothic).
inline constexpr std::string_view kDefaultFontFace = "ＭＳ Ｐゴシック";

// Loads the built-in alias file (the Japanese face names configuration files use -> the IPA
// faces) into the current fontconfig configuration. Idempotent and cheap after the first
// call; every canvas calls it on creation. Throws Error when fontconfig cannot be initialised
// or the built-in file does not parse.
void LoadFontAliases();

// The family fontconfig picks for a face name with the aliases loaded, e.g. "IPAGothic" for
// "ＭＳ ゴシック"; the system's fallback family for an unknown name.
std::string ResolveFontFamily(const std::string& name);

}  // namespace kv
