/*
 * Checks how ini text becomes a Config, from the parsing of one number, through a single key with
 * its default, to whole loads. Most tests parse a string into an IniFile, load it into a fresh
 * Config and compare fields, so they need no file on disk. The same rules return throughout: names
 * match in any letter case, the first occurrence of a key wins, surrounding quotes are dropped,
 * and a number that cannot be read gives the default. Some defaults hang on other keys: the played
 * and resume colours follow the file colour, the fonts follow the language, and a relative state
 * file follows the root folder.
 */
#include "korvalen/list/config.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace kv {
namespace {

// Hex and decimal treat the range differently. Hex digits fill a 32-bit pattern that is then taken
// as signed, so 0x80000000 is INT32_MIN, while decimal 2147483648 is out of range and fails.
TEST(StrToIntConfig, Table) {
  struct Row {
    std::string_view text;
    std::optional<std::int32_t> value;  // nullopt: conversion fails
  };
  // A sign may stand before the prefix but not after it, and a prefix needs at least one digit.
  // The minus is applied to the signed value of the pattern: 0xFFFFFFFF is -1, so -0xFFFFFFFF is
  // 1, and negating 0x80000000 gives INT32_MIN again.
  const Row rows[] = {
      {"1", 1},
      {"0x1", 1},
      {"0X1", 1},
      {"$1", 1},
      {"x1", 1},
      {"X1", 1},
      {"0x", std::nullopt},
      {"0X", std::nullopt},
      {"$", std::nullopt},
      {"x", std::nullopt},
      {"0xFF", 0xFF},
      {"$ff", 0xFF},
      {"0xFFFFFFFF", -1},
      {"0x80000000", INT32_MIN},
      {"0x7FFFFFFF", INT32_MAX},
      {"$000000001", 1},  // leading zeros are not significant digits
      {"0x0000000000FFFFFFFF", -1},
      {"$100000000", std::nullopt},  // nine significant digits
      {"0x1G", std::nullopt},
      {"-0x10", -16},
      {"-$10", -16},
      {"+$10", 16},
      {"-0x80000000", INT32_MIN},  // wraps instead of overflowing
      {"-0xFFFFFFFF", 1},
      {" 0x10", 16},  // the "0x" rewrite needs it at the start, the prefix itself does not
      {"12px", std::nullopt},
      {"1.5", std::nullopt},
      {"012", 12},  // no octal
      {"00000000000000000012", 12},
      {"2147483647", INT32_MAX},
      {"2147483648", std::nullopt},
      {"-2147483648", INT32_MIN},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"-0", 0},
      {" 5", 5},
      {"   -5", -5},
      {"\t5", std::nullopt},  // only spaces are skipped
      {"5 ", std::nullopt},
      {"+-5", std::nullopt},
      {"--5", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"- 5", std::nullopt},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"0x-1", std::nullopt},
      {"$-1", std::nullopt},
      {"５", std::nullopt},  // a full-width digit is no digit
  };
  for (const Row& r : rows) {
    // The added quotes make leading and trailing spaces, and the empty text, visible in a failure
    // message.
    SCOPED_TRACE("\"" + std::string(r.text) + "\"");
    // No row expects 777, so a failed conversion that still wrote something, even 0, is caught.
    std::int32_t out = 777;
    const bool ok = StrToIntConfig(r.text, out);
    EXPECT_EQ(ok, r.value.has_value());
    EXPECT_EQ(out, r.value.value_or(777));  // a failure leaves out untouched
  }
}

TEST(ReadConfigInt, DefaultOnMissingOrBadValue) {
  // Bad begins with valid digits, so a parser that stopped at the first odd character would give
  // 12 instead of the default 5.
  const IniFile p = IniFile::Parse("[Config]\nGood=0x10\nBad=12px\nEmpty=\n");
  EXPECT_EQ(ReadConfigInt(p, "Config", "Good", 5), 16);
  EXPECT_EQ(ReadConfigInt(p, "Config", "Bad", 5), 5);
  EXPECT_EQ(ReadConfigInt(p, "Config", "Empty", 5), 5);
  EXPECT_EQ(ReadConfigInt(p, "Config", "Missing", 5), 5);
}

// A Config before its first load holds zeros and empty values, not the working defaults. Those
// come with the load: rows is 0 here but 48 after a load that finds no file.
TEST(Config, StartsZeroAndEmpty) {
  const Config c;
  EXPECT_EQ(c.monitor, 0);
  EXPECT_EQ(c.list.rows, 0);
  EXPECT_EQ(c.list.fileColor, 0u);
  EXPECT_TRUE(c.rootFolder.empty());
  EXPECT_TRUE(c.list.keys.empty());
  EXPECT_TRUE(c.player.keys.empty());
  EXPECT_TRUE(c.dialog.keys.empty());
}

TEST(LoadConfig, NoFileGivesEveryDefault) {
  Config c;
  // A missing file is no error to the caller: the load still runs and fills in the defaults,
  // replacing the zeros of a fresh Config.
  LoadConfigFile(c, "/nonexistent/korvalen.ini");
  EXPECT_EQ(c.monitor, 0);
  EXPECT_EQ(c.rootFolder, "/");
  EXPECT_EQ(c.exitAction, ExitAction::Quit);
  EXPECT_EQ(c.backgroundFile, "");
  EXPECT_EQ(c.list.top, 0);
  EXPECT_EQ(c.list.left, 0);
  EXPECT_EQ(c.list.width, 640);
  EXPECT_EQ(c.list.margin, 10);
  EXPECT_EQ(c.list.rows, 48);
  EXPECT_EQ(c.list.rowHeight, 10);
  // Compared byte for byte: the letters ＭＳ and Ｐ are full-width characters, so ASCII letters here
  // would make a different name.
  EXPECT_EQ(c.list.fontName, "ＭＳ Ｐゴシック");
  EXPECT_EQ(c.list.fontSize, 9);
  EXPECT_EQ(c.list.fileColor, 0xFFFFFFu);
  EXPECT_EQ(c.list.folderColor, 0x00FFFFu);
  EXPECT_EQ(c.list.cursorColor, 0x00FF00u);
  EXPECT_EQ(c.list.parentEntryText, "");
  EXPECT_EQ(c.list.fileTypes.List(), (std::vector<std::string>{"avi", "wmv", "asf", "mpg"}));
  EXPECT_EQ(c.list.timeout, std::chrono::seconds(15));
  EXPECT_EQ(c.player.skip, std::chrono::seconds(15));
  // The load and a fresh PlaybackSettings have to agree, so a default changed in one place only
  // fails here. The next line pins the word itself.
  EXPECT_EQ(c.player.playback, PlaybackSettings{});
  EXPECT_EQ(c.player.playback.hardwareDecoding, "auto");
  EXPECT_FALSE(c.player.nightMode);
  EXPECT_EQ(c.dialog.fontName, "ＭＳ Ｐゴシック");
  EXPECT_EQ(c.dialog.fontSize, 0);
  EXPECT_EQ(c.dialog.fontColor, 0xFFFFFFu);
  EXPECT_EQ(c.dialog.backColor, 0x660000u);
  EXPECT_EQ(c.dialog.borderColor, 0xFFFFFFu);
  EXPECT_EQ(c.dialog.margin, 32);
  EXPECT_EQ(c.language, Language::Japanese);
  EXPECT_FALSE(c.player.playNext);
  EXPECT_EQ(c.list.resumeColor, 0xFFFFFFu);
  EXPECT_TRUE(c.list.keys.empty());
  EXPECT_TRUE(c.player.keys.empty());
  EXPECT_TRUE(c.dialog.keys.empty());
}

TEST(LoadConfig, ReadsEveryKey) {
  // The text mixes letter case, CRLF line ends, quotes and every number notation, and a few values
  // are bad on purpose, so some fields are expected to keep their defaults.
  const IniFile p = IniFile::Parse(
      "[config]\r\n"
      "MONITOR=$1\r\n"
      "DirRoot=\"/srv/映像/\"\r\n"
      "ExitMode=2\r\n"
      "BackGround=back.bmp\r\n"
      "DirList_Top=-5\r\n"
      "DirList_Left=7\r\n"
      "DirList_Width=2147483648\r\n"
      "DirList_Height=0\r\n"
      "DirList_Margin=3\r\n"
      "DirList_Lines=012\r\n"
      "DirList_LineHeight=1.5\r\n"
      "DirList_Font=IPAGothic\r\n"
      "DirList_FontSize=x0C\r\n"
      "DirList_FontColor=0xFF\r\n"
      "DirList_FontDirColor=255\r\n"
      "DirList_CursorCol=0x00ff00\r\n"
      "DirList_ParentDir=..\r\n"
      "dirlist_extensions=\" .MKV,mp4;;webm \"\r\n"
      "DirList_Extensions=avi\r\n"  // a second occurrence: the first wins
      "Play_FlushSec=30\r\n"
      "Dialog_Font='IPAMincho'\r\n"
      "Dialog_FontColor=0\r\n"
      "Dialog_BackColor=0xFFFFFFFF\r\n"
      "Dialog_BorderColor=-0x1\r\n"
      "Dialog_Margin=-2147483648\r\n"
      "DialogFontSize=20\r\n"  // no such key: the field stays 0
      "[DirList_Key]\r\n"
      "0d=select\r\n"
      "1b=Cancel\r\n"
      "0D=play\r\n"
      "[Play_Key]\r\n"
      "20=PLAY\r\n"
      "[Dialog_Key]\r\n"
      "1004=SELECT\r\n");
  Config c;
  LoadConfig(c, p);
  EXPECT_EQ(c.monitor, 1);
  // The quotes go, but the trailing slash stays as written.
  EXPECT_EQ(c.rootFolder, "/srv/映像/");
  EXPECT_EQ(c.exitAction, ExitAction::PowerOff);
  EXPECT_EQ(c.backgroundFile, "back.bmp");
  EXPECT_EQ(c.list.top, -5);
  EXPECT_EQ(c.list.left, 7);
  // The text is 2147483648, one above INT32_MAX, so the default stands instead of a wrapped or
  // clamped width.
  EXPECT_EQ(c.list.width, 640);
  EXPECT_EQ(c.list.margin, 3);
  // Written 012 and read as decimal; an octal reading would give 10.
  EXPECT_EQ(c.list.rows, 12);
  EXPECT_EQ(c.list.rowHeight, 10);
  EXPECT_EQ(c.list.fontName, "IPAGothic");
  EXPECT_EQ(c.list.fontSize, 12);
  // 0xFF for files and 255 for folders are the same number, so both colours come out equal.
  EXPECT_EQ(c.list.fileColor, 0x0000FFu);
  EXPECT_EQ(c.list.folderColor, 0x0000FFu);
  EXPECT_EQ(c.list.cursorColor, 0x00FF00u);
  EXPECT_EQ(c.list.parentEntryText, "..");
  // The value is lowered, trimmed and freed of its leading dot, and the gap between the two
  // semicolons adds no empty type. The later line with avi is ignored, not merged.
  EXPECT_EQ(c.list.fileTypes.List(), (std::vector<std::string>{"mkv", "mp4", "webm"}));
  EXPECT_EQ(c.player.skip, std::chrono::seconds(30));
  EXPECT_EQ(c.dialog.fontName, "IPAMincho");
  EXPECT_EQ(c.dialog.fontSize, 0);
  EXPECT_EQ(c.dialog.fontColor, 0u);
  // The value passes through a signed number: 0xFFFFFFFF is read as -1 and becomes 0xFFFFFFFF
  // again as a colour. It is not cut to 24 bits, and -0x1 for the border ends at the same value.
  EXPECT_EQ(c.dialog.backColor, 0xFFFFFFFFu);
  EXPECT_EQ(c.dialog.borderColor, 0xFFFFFFFFu);
  // Negative sizes are not clamped at load, so code that uses the margin can meet any 32-bit
  // value.
  EXPECT_EQ(c.dialog.margin, INT32_MIN);
  // The second line for 0x0D (PLAY, no word of the list's) changes nothing.
  EXPECT_EQ(c.list.keys.Entries(), (std::vector<KeyBinding<ListCommand>>{
                                       {0x0D, ListCommand::Select}, {0x1B, ListCommand::Cancel}}));
  EXPECT_EQ(c.list.keys.CommandFor(0x0D), ListCommand::Select);
  EXPECT_EQ(c.player.keys.Entries(),
            (std::vector<KeyBinding<PlayerCommand>>{{0x20, PlayerCommand::PlayPause}}));
  // The same word means a different command in each window: SELECT is Confirm here and Select in
  // the list. The code also shows that key names may be longer than two hex digits.
  EXPECT_EQ(c.dialog.keys.Entries(),
            (std::vector<KeyBinding<DialogCommand>>{{0x1004, DialogCommand::Confirm}}));
}

// DirList_Height is accepted and read by nothing: whatever its value, the record is the one a
// file without it gives.
TEST(LoadConfig, ListHeightKeyChangesNothing) {
  const std::string rest = "DirList_Width=800\n[DirList_Key]\n0D=SELECT\n";
  Config without;
  LoadConfig(without, IniFile::Parse("[Config]\n" + rest));
  // The values cover zero, a plausible height, a negative, the largest number and a word, since
  // none of them may matter.
  for (const char* height : {"0", "480", "-1", "0x7FFFFFFF", "tall"}) {
    SCOPED_TRACE(height);
    Config with;
    LoadConfig(with,
               IniFile::Parse(std::string("[Config]\nDirList_Height=") + height + "\n" + rest));
    // These two checks prove that the lines after DirList_Height were read. Without them, two
    // records that both missed those lines would still compare equal.
    EXPECT_EQ(with.list.width, 800);
    EXPECT_EQ(with.list.keys.CommandFor(0x0D), ListCommand::Select);
    EXPECT_TRUE(with == without);
  }
}

// Each section binds its own window's words only, a section's name is found in any letter
// case, and a code's first line decides it (000D is another key name than 0D to the file, the
// same code to the bindings).
TEST(LoadConfig, EachSectionBindsItsWindowsWords) {
  const IniFile p = IniFile::Parse(
      "[dirlist_key]\n0D=select\n20=PLAY\n1B=STOP\n000D=BACK\n"
      "[PLAY_KEY]\n0D=select\n20=play\n1B=stop\n"
      "[Dialog_Key]\n0D=SELECT\n20=PLAY\n1B=Cancel\n");
  Config c;
  LoadConfig(c, p);
  EXPECT_EQ(c.list.keys.CommandFor(0x0D), ListCommand::Select);
  // PLAY is a word of the player only, so the list leaves 0x20 without a command instead of
  // borrowing the other window's meaning.
  EXPECT_EQ(c.list.keys.CommandFor(0x20), std::nullopt);
  EXPECT_EQ(c.list.keys.CommandFor(0x1B), std::nullopt);
  EXPECT_EQ(c.player.keys.CommandFor(0x0D), std::nullopt);
  EXPECT_EQ(c.player.keys.CommandFor(0x20), PlayerCommand::PlayPause);
  EXPECT_EQ(c.player.keys.CommandFor(0x1B), PlayerCommand::Stop);
  EXPECT_EQ(c.dialog.keys.CommandFor(0x0D), DialogCommand::Confirm);
  EXPECT_EQ(c.dialog.keys.CommandFor(0x20), std::nullopt);
  EXPECT_EQ(c.dialog.keys.CommandFor(0x1B), DialogCommand::Cancel);
}

TEST(LoadConfig, EmptyFileTypesAreTheDefaultFour) {
  // Each value names no extension in its own way: nothing, empty quotes, separators alone, and a
  // dot with nothing after it.
  for (const char* value : {"", "\"\"", " , ; ", "."}) {
    SCOPED_TRACE(value);
    Config c;
    LoadConfig(c, IniFile::Parse(std::string("[Config]\nDirList_Extensions=") + value + "\n"));
    EXPECT_EQ(c.list.fileTypes, VideoExtensions());
  }
}

// 0 and -4 are readable numbers and still give 15, so the range is checked after the parsing.
// There is no upper cap, as INT32_MAX passes unchanged. $3C is 3 * 16 + 12 = 60.
TEST(LoadConfig, ListTimeoutTakesSecondsAndItsDefaultForAnythingBelowOne) {
  const struct {
    const char* lines;
    int seconds;
  } cases[] = {
      {"DirList_Timeout=3\n", 3},
      {"DirList_Timeout=$3C\n", 60},
      {"DirList_Timeout=2\nDirList_Timeout=9\n", 2},  // the first occurrence wins
      {"DirList_Timeout=0\n", 15},
      {"DirList_Timeout=-4\n", 15},
      {"DirList_Timeout=ten\n", 15},
      {"DirList_Timeout=\n", 15},
      {"DirList_Timeout=2147483647\n", 2147483647},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    Config config;
    LoadConfig(config, IniFile::Parse(std::string("[Config]\n") + c.lines));
    EXPECT_EQ(config.list.timeout, std::chrono::seconds(c.seconds));
  }
}

// A number outside 0 to 2 falls back to Quit and is not clamped to the nearest mode, so 3 does not
// become PowerOff.
TEST(LoadConfig, ExitModeNamesWhatCancelDoes) {
  const struct {
    const char* lines;
    ExitAction action;
  } cases[] = {
      {"", ExitAction::Quit},
      {"ExitMode=0\n", ExitAction::Quit},
      {"ExitMode=1\n", ExitAction::EndSession},
      {"ExitMode=0x2\n", ExitAction::PowerOff},
      {"ExitMode=3\n", ExitAction::Quit},
      {"ExitMode=-1\n", ExitAction::Quit},
      {"ExitMode=one\n", ExitAction::Quit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    Config config;
    LoadConfig(config, IniFile::Parse(std::string("[Config]\n") + c.lines));
    EXPECT_EQ(config.exitAction, c.action);
  }
}

// Text keys differ from number keys here: an empty number takes its default, but an empty DirRoot
// is a value of its own. Only a missing key gives "/".
TEST(LoadConfig, EmptyRootFolderIsNotTheDefault) {
  Config c;
  LoadConfig(c, IniFile::Parse("[Config]\nDirRoot=\n"));
  EXPECT_EQ(c.rootFolder, "");
}

// Loading twice into one Config must not pile up bindings: the second load has no Play_Key
// section, and the first one's binding is gone.
TEST(LoadConfig, ReplacesBindingsOfAnEarlierLoad) {
  Config c;
  LoadConfig(c, IniFile::Parse("[Play_Key]\n20=PLAY\n"));
  LoadConfig(c, IniFile::Parse(""));
  EXPECT_TRUE(c.player.keys.empty());
}

// The keys added later: off and the file colour unless set, by the same rules
// as every key (letter case, quotes, the first occurrence, a bad number gives the default).
TEST(LoadConfig, ResumeOnScreenDisplayAndPlayedColour) {
  // The switches are numbers, so 2 and -1 turn them on, while yes and 1.0 are no whole numbers and
  // leave them off.
  struct Row {
    std::string lines;
    bool resume, osd;
    Color played;
  } rows[] = {
      {"", false, false, 0x123456},
      {"Play_Resume=1\nPlay_Osd=1\nDirList_FontPlayedColor=0x808080\n", true, true, 0x808080},
      {"play_resume=\"1\"\nPLAY_OSD='1'\ndirlist_fontplayedcolor=$404040\n", true, true, 0x404040},
      {"Play_Resume=0\nPlay_Osd=0\n", false, false, 0x123456},
      {"Play_Resume=yes\nPlay_Osd=1.0\nDirList_FontPlayedColor=grey\n", false, false, 0x123456},
      {"Play_Resume=0\nPlay_Resume=1\nPlay_Osd=1\nPlay_Osd=0\n", false, true, 0x123456},
      {"Play_Resume=2\nPlay_Osd=-1\nDirList_FontPlayedColor=0\n", true, true, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.lines);
    Config c;
    // The file colour is set to something other than its default 0xFFFFFF, so a played colour that
    // follows it can be told from one fixed at white.
    LoadConfig(c, IniFile::Parse("[Config]\nDirList_FontColor=0x123456\n" + r.lines));
    EXPECT_EQ(c.player.resume, r.resume);
    EXPECT_EQ(c.player.onScreenDisplay, r.osd);
    EXPECT_EQ(c.list.playedColor, r.played);
  }
  Config c;
  // A key's name is hex without a prefix: 41 means 0x41, whereas 41 as a value would be decimal.
  LoadConfig(c, IniFile::Parse("[Play_Key]\n41=audio\n53=Subtitle\n"));
  EXPECT_EQ(c.player.keys.CommandFor(0x41), PlayerCommand::NextAudio);
  EXPECT_EQ(c.player.keys.CommandFor(0x53), PlayerCommand::NextSubtitle);
}

// Play_Next, DirList_FontResumeColor and Language: off, the file colour and Japanese unless
// set, by the same rules; the language chooses the faces no key names.
TEST(LoadConfig, NextEpisodeResumeColourAndLanguage) {
  constexpr std::string_view kGothic = "ＭＳ Ｐゴシック";
  // An unknown language such as fr gives Japanese. In the last row the first Language line wins,
  // and the empty DirList_Font counts as set: the list's face stays empty while the dialog's, with
  // no key, takes the language's.
  struct Row {
    std::string lines;
    bool playNext;
    Color resume;
    Language language;
    std::string_view listFace, dialogFace;
  } rows[] = {
      {"", false, 0x123456, Language::Japanese, kGothic, kGothic},
      {"Play_Next=1\nDirList_FontResumeColor=0x00FF00\nLanguage=en\n", true, 0x00FF00,
       Language::English, "DejaVu Sans", "DejaVu Sans"},
      {"play_next='2'\ndirlist_fontresumecolor=$10\nLANGUAGE=\"EN\"\n", true, 0x10,
       Language::English, "DejaVu Sans", "DejaVu Sans"},
      {"Play_Next=0\nLanguage=ja\n", false, 0x123456, Language::Japanese, kGothic, kGothic},
      {"Play_Next=on\nDirList_FontResumeColor=green\nLanguage=fr\n", false, 0x123456,
       Language::Japanese, kGothic, kGothic},
      // A configured face is kept whatever the language.
      {"Language=en\nDirList_Font=IPAGothic\nDialog_Font=Noto Sans\n", false, 0x123456,
       Language::English, "IPAGothic", "Noto Sans"},
      {"Language=ja\nLanguage=en\nDirList_Font=\n", false, 0x123456, Language::Japanese, "",
       kGothic},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.lines);
    Config c;
    LoadConfig(c, IniFile::Parse("[Config]\nDirList_FontColor=0x123456\n" + r.lines));
    EXPECT_EQ(c.player.playNext, r.playNext);
    EXPECT_EQ(c.list.resumeColor, r.resume);
    EXPECT_EQ(c.language, r.language);
    EXPECT_EQ(c.list.fontName, r.listFace);
    EXPECT_EQ(c.dialog.fontName, r.dialogFace);
  }
}

// The home theatre's keys: words libmpv takes, checked as read; a word that is not one of
// them gives the default, as a bad number does.
TEST(LoadConfig, DecodingSoundDevicePassthroughAndNightMode) {
  // The hardware decoding word and the passthrough formats are lowered, but the device keeps its
  // case, as in CARD=PCH. A value with extra words is refused whole: "vaapi --vo=gpu" gives auto,
  // not vaapi. The passthrough list splits at spaces and commas, drops words it does not know,
  // keeps the order and lists each format once.
  struct Row {
    std::string lines;
    std::string hwdec, device;
    std::vector<std::string> passthrough;
    bool night;
  } rows[] = {
      {"", "auto", "", {}, false},
      {"Play_HardwareDecoding=vaapi\nPlay_AudioDevice=alsa/hdmi:CARD=PCH,DEV=0\n"
       "Play_Passthrough=ac3 dts\nPlay_NightMode=1\n",
       "vaapi",
       "alsa/hdmi:CARD=PCH,DEV=0",
       {"ac3", "dts"},
       true},
      {"play_hardwaredecoding=\"NO\"\nPLAY_AUDIODEVICE='pulse/hdmi-stereo'\n"
       "play_passthrough=TrueHD,EAC3\nplay_nightmode=$1\n",
       "no",
       "pulse/hdmi-stereo",
       {"truehd", "eac3"},
       true},
      {"Play_HardwareDecoding=cuda-nvdec\nPlay_Passthrough=aac mp3\nPlay_NightMode=on\n",
       "auto",
       "",
       {},
       false},
      {"Play_HardwareDecoding=vaapi --vo=gpu\nPlay_AudioDevice=pulse/a b\n", "auto", "", {}, false},
      {"Play_HardwareDecoding=v4l2m2m\nPlay_HardwareDecoding=no\nPlay_NightMode=0\n",
       "v4l2m2m",
       "",
       {},
       false},
      {"Play_Passthrough=dts-hd dts-hd ac3\nPlay_NightMode=-1\n",
       "auto",
       "",
       {"dts-hd", "ac3"},
       true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.lines);
    Config c;
    LoadConfig(c, IniFile::Parse("[Config]\n" + r.lines));
    EXPECT_EQ(c.player.playback.hardwareDecoding, r.hwdec);
    EXPECT_EQ(c.player.playback.audioDevice, r.device);
    EXPECT_EQ(c.player.playback.passthrough, r.passthrough);
    EXPECT_EQ(c.player.nightMode, r.night);
  }
  Config c;
  LoadConfig(c, IniFile::Parse("[Play_Key]\n4E=night\n"));
  EXPECT_EQ(c.player.keys.CommandFor(0x4E), PlayerCommand::NightMode);
}

TEST(LoadConfig, RemoteDevices) {
  using V = std::vector<std::string>;
  // Only commas and semicolons separate patterns. Spaces around a pattern are trimmed but those
  // inside it stay, so "*Remote Control" is one pattern, unlike the file types, where a space
  // separates.
  struct Row {
    std::string lines;
    V patterns;
  } rows[] = {
      {"", V{}},
      {"Remote_Devices=Flirc*\n", V{"Flirc*"}},
      {"remote_devices=\" Flirc* , *Remote Control;MCE*\"\n",
       V{"Flirc*", "*Remote Control", "MCE*"}},
      {"Remote_Devices=\n", V{}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.lines);
    Config c;
    LoadConfig(c, IniFile::Parse("[Config]\n" + r.lines));
    EXPECT_EQ(c.remoteDevices, r.patterns);
  }
}

// The web remote listens only on a port of 1 to 65535; anything else leaves it off.
TEST(LoadConfig, RemotePortAndAddress) {
  struct Row {
    const char* lines;
    // 0 stands for off. The range has to be checked before the number is narrowed to 16 bits: -80
    // would otherwise turn into 65456, a valid port. $1F90 is 4096 + 3840 + 144 = 8080.
    std::uint16_t port;
    const char* address;
  } rows[] = {
      {"", 0, ""},
      {"Remote_Port=8080\nRemote_Address=127.0.0.1\n", 8080, "127.0.0.1"},
      {"remote_port=$1F90\n", 8080, ""},
      {"Remote_Port=1\n", 1, ""},
      {"Remote_Port=65535\nRemote_Address=::1\n", 65535, "::1"},
      {"Remote_Port=0\n", 0, ""},
      {"Remote_Port=65536\n", 0, ""},
      {"Remote_Port=-80\n", 0, ""},
      {"Remote_Port=http\n", 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.lines);
    Config c;
    LoadConfig(c, IniFile::Parse(std::string("[Config]\n") + r.lines));
    EXPECT_EQ(c.remote.port, r.port);
    EXPECT_EQ(c.remote.address, r.address);
  }
}

// HDMI-CEC's switches: on unless a number 0 turns one off; anything else keeps the default.
TEST(LoadConfig, CecSwitches) {
  struct Row {
    std::string lines;
    // The expected values stand in the order Cec, Cec_ActiveSource, Cec_StandbyOnPowerOff. The
    // switches are independent: Cec=0 leaves the other two on. The word off is not a number, so it
    // keeps the default, which here is on.
    CecSettings cec;
  } rows[] = {
      {"", {true, true, true}},
      {"Cec=0\n", {false, true, true}},
      {"cec_activesource=0\nCEC_STANDBYONPOWEROFF=\"0\"\n", {true, false, false}},
      {"Cec=off\nCec_ActiveSource=\nCec_StandbyOnPowerOff=0x0\n", {true, true, false}},
      {"Cec=2\nCec=0\n", {true, true, true}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.lines);
    Config c;
    LoadConfig(c, IniFile::Parse("[Config]\n" + r.lines));
    EXPECT_EQ(c.cec, r.cec);
  }
}

// Off unless set to a number other than 0, as the other switches.
TEST(LoadConfig, MatchRefreshRate) {
  // The default is the opposite of the CEC switches', so a word that is no number, even on, leaves
  // this one off.
  struct Row {
    std::string lines;
    bool on;
  } rows[] = {{"", false},
              {"Play_MatchRefreshRate=1\n", true},
              {"play_matchrefreshrate=\"2\"\n", true},
              {"Play_MatchRefreshRate=0\n", false},
              {"Play_MatchRefreshRate=on\n", false},
              {"Play_MatchRefreshRate=0x1\n", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.lines);
    Config c;
    LoadConfig(c, IniFile::Parse("[Config]\n" + r.lines));
    EXPECT_EQ(c.player.matchRefreshRate, r.on);
  }
}

// Play_StateFile: below DirRoot when relative, as it is when absolute, none when missing or
// empty; both made full without looking at the disk.
TEST(LoadConfig, StateFileBelowTheRootUnlessAbsolute) {
  // Paths are tidied as text: "./a/../positions" loses both the dot and the a/.. pair whether or
  // not a folder a exists, and doubled slashes become one, at the start as well.
  struct Row {
    std::string lines, stateFile;
  } rows[] = {
      {"", ""},
      {"Play_StateFile=\n", ""},
      {"Play_StateFile=.korvalen/state\n", "/srv/films/.korvalen/state"},
      {"play_statefile=\".korvalen/state\"\n", "/srv/films/.korvalen/state"},
      {"Play_StateFile=./a/../positions\n", "/srv/films/positions"},
      {"Play_StateFile=/var/lib/korvalen/state\n", "/var/lib/korvalen/state"},
      {"Play_StateFile=//nfs//state/./file\n", "/nfs/state/file"},
      {"Play_StateFile=state\nDirRoot=/srv/other/\n", "/srv/films/state"},  // the first DirRoot
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.lines);
    Config c;
    // DirRoot stands ahead of the row's lines, so a second DirRoot in a row comes too late to
    // count.
    LoadConfig(c, IniFile::Parse("[Config]\nDirRoot=/srv/films\n" + r.lines));
    EXPECT_EQ(c.player.stateFile, r.stateFile);
  }
  // A slash at the end of the root is not doubled. In the next case ".." climbs out of the root,
  // /srv/films giving /srv/s, so the result need not lie below it.
  EXPECT_EQ(SharedStateFilePath("s", "/srv/films/"), "/srv/films/s");
  EXPECT_EQ(SharedStateFilePath("../s", "/srv/films"), "/srv/s");
  // An empty name has to stay empty; joined to the root it would name the folder itself instead of
  // meaning no state file.
  EXPECT_EQ(SharedStateFilePath("", "/srv/films"), "");
}

}  // namespace
}  // namespace kv
