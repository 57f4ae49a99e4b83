// The built-in texts Korvalen shows, in each language it speaks. Each language is one table
// (texts_ja.cpp, texts_en.cpp); a text with "{}" has its values put in by FillText, in order.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace kv {

// The texts, one id each; kTextCount counts them.
enum class TextId : std::size_t {
  DeletePrompt,      // the confirmation box: "{}" the file's name
  ErrorPrompt,       // a refused deletion, or one not answered in time
  FolderUnreadable,  // a listing not answered in time: "{}" the folder's name
  LoadingNote,       // in place of the rows while a listing takes long
  NextEpisode,       // the next-episode box: "{}" the next entry's text, "{}" the seconds left
  Volume,            // the indication after VOLUP / VOLDOWN: "{}" whole decibels
  AudioTrack,        // the kind of track after AUDIO
  SubtitleTrack,     // the kind of track after SUBTITLE
  NoTrack,           // no track chosen (after the last subtitle)
  Count,
};
inline constexpr std::size_t kTextCount = static_cast<std::size_t>(TextId::Count);

// The languages of the configuration's Language key, Japanese first (the default).
enum class Language { Japanese, English };

struct LanguageTable {
  Language language;
  std::string_view code;         // the key's value: "ja", "en"
  std::string_view defaultFace;  // the face the list and the boxes use where none is set
  std::array<std::string_view, kTextCount> texts;
};

// Every language's table, Japanese first.
std::span<const LanguageTable* const> LanguageTables();
const LanguageTable& TableFor(Language language);

// The language the Language key's value names, in any ASCII letter case; Japanese for any
// other value.
Language LanguageFromCode(std::string_view code);

std::string_view Text(Language language, TextId id);
// The pattern with each "{}" replaced by the next value; a "{}" past the last value stays.
std::string FillText(std::string_view pattern, std::initializer_list<std::string_view> values);
std::string Text(Language language, TextId id, std::initializer_list<std::string_view> values);

}  // namespace kv
