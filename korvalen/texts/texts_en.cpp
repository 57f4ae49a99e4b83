// English, drawn in a face with the Latin glyphs every Debian install has.
#include "korvalen/texts/texts.h"

namespace kv {

extern const LanguageTable kEnglishTexts;
const LanguageTable kEnglishTexts{
    Language::English,
    "en",
    "DejaVu Sans",
    {
        "Delete \"{}\"?",         // DeletePrompt
        "An error occurred",      // ErrorPrompt
        "Could not read \"{}\"",  // FolderUnreadable
        "Loading…",               // LoadingNote
        "Next: {}  {}",           // NextEpisode
        "Volume {} dB",           // Volume
        "Audio",                  // AudioTrack
        "Subtitles",              // SubtitleTrack
        "none",                   // NoTrack
    },
};

}  // namespace kv
