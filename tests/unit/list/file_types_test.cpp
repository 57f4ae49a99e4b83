// The file types the list shows and plays: DirList_Extensions' value read into a set of
// extensions, and names matched against it.
#include "korvalen/list/file_types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

using List = std::vector<std::string>;

TEST(VideoExtensions, ParsesSeparatorsDotsAndCase) {
  const struct {
    const char* text;
    List expected;
  } cases[] = {
      {"mkv", {"mkv"}},
      {".mkv", {"mkv"}},
      {".MKV .Mp4", {"mkv", "mp4"}},
      {"mkv,mp4;webm", {"mkv", "mp4", "webm"}},
      {" mkv ,  .mp4 ;; ;webm\t", {"mkv", "mp4", "webm"}},
      {".avi .wmv .asf .mpg .mpeg .mp4 .m4v .mkv .webm .mov .ts .m2ts .mts .vob .ogv .flv",
       {"avi", "wmv", "asf", "mpg", "mpeg", "mp4", "m4v", "mkv", "webm", "mov", "ts", "m2ts", "mts",
        "vob", "ogv", "flv"}},
      {"mkv MKV .mkv", {"mkv"}},           // each once
      {"tar.gz mkv ..ts", {"mkv"}},        // a dot inside names no extension
      {"映像 mkv", {"映像", "mkv"}},       // not ASCII: kept as it is
      {"", {"avi", "wmv", "asf", "mpg"}},  // none named: the four
      {" ,; ", {"avi", "wmv", "asf", "mpg"}},
      {". .. tar.gz", {"avi", "wmv", "asf", "mpg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(VideoExtensions::Parse(c.text).List(), c.expected);
  }
  EXPECT_EQ(VideoExtensions().List(), (List{"avi", "wmv", "asf", "mpg"}));
}

TEST(VideoExtensions, MatchesTheLastExtensionInAnyCase) {
  const VideoExtensions byDefault;
  const VideoExtensions wide = VideoExtensions::Parse("mkv mp4 m2ts ts 映像");
  const struct {
    const char* name;
    const VideoExtensions& types;
    bool listed;
    const char* text;
  } cases[] = {
      {"Movie.AVI", byDefault, true, "Movie"},
      {"clip.part1.wmv", byDefault, true, "clip.part1"},
      {"a.Asf", byDefault, true, "a"},
      {"b.mpg", byDefault, true, "b"},
      {"show.mpeg", byDefault, false, ""},
      {"film.mkv", byDefault, false, ""},
      {"notes.txt", byDefault, false, ""},
      {"noext", byDefault, false, ""},
      {".avi", byDefault, true, ""},
      {"x.avi.txt", byDefault, false, ""},
      {"x.avi.", byDefault, false, ""},
      {"film.mkv", wide, true, "film"},
      {"Film.MP4", wide, true, "Film"},
      {"a.m2ts", wide, true, "a"},
      {"a.M2TS", wide, true, "a"},
      {"a.ts", wide, true, "a"},
      {"a.mts", wide, false, ""},  // the end of m2ts is not ts
      {"a.s", wide, false, ""},
      {"a.avi", wide, false, ""},  // the four are not added to a list that is set
      {"mkv", wide, false, ""},
      {"旅行.映像", wide, true, "旅行"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "unchanged";
    EXPECT_EQ(IsVideoFile(c.name, c.types, &text), c.listed);
    EXPECT_EQ(text, c.listed ? c.text : "unchanged");
    std::size_t length = 99;
    EXPECT_EQ(c.types.Matches(c.name, &length), c.listed);
    if (c.listed) {
      EXPECT_EQ(length, std::string(c.text).size());
    }
  }
}

}  // namespace
}  // namespace kv
