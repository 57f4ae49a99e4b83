// Japanese: every text as Korvalen has always shown it.
#include "korvalen/texts/texts.h"

namespace kv {

// The face configuration files name for the proportional Gothic face (the alias file maps it
// to IPAPGothic).
extern const LanguageTable kJapaneseTexts;
const LanguageTable kJapaneseTexts{
    Language::Japanese,
    "ja",
    "ＭＳ Ｐゴシック",
    {
        "\"{}\"を削除しますか？",        // DeletePrompt
        "エラーが発生しました",          // ErrorPrompt
        "\"{}\"を読み込めませんでした",  // FolderUnreadable
        "読み込み中…",                   // LoadingNote
        "次は {}  {}",                   // NextEpisode
        "音量 {} dB",                    // Volume
        "音声",                          // AudioTrack
        "字幕",                          // SubtitleTrack
        "なし",                          // NoTrack
    },
};

}  // namespace kv
