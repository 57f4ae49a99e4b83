#include "platform/os/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/fixtures/temp_folder.h"

namespace kv {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(IniFile, ValueRules) {
  const IniFile p = IniFile::Parse(
      "[Config]\n"
      "plain=value\n"
      "  spaced \t=\t  two words  \t\n"
      "eq=a=b\n"
      "dq=\"quoted value\"\n"
      "sq='single'\n"
      "inner=say \"hi\" there\n"
      "onlyopen=\"abc\n"
      "mixed=\"abc'\n"
      "doubled=\"\"x\"\"\n"
      "lonequote=\"\n"
      "quotedblanks=\"  keep  \"\n"
      "empty=\n"
      "emptyquotes=\"\"\n");
  struct Row {
    std::string_view key, value;
  };
  const Row rows[] = {
      {"plain", "value"},
      {"spaced", "two words"},
      {"eq", "a=b"},  // the first "=" separates
      {"dq", "quoted value"},
      {"sq", "single"},
      {"inner", "say \"hi\" there"},
      {"onlyopen", "\"abc"},
      {"mixed", "\"abc'"},
      {"doubled", "\"x\""},  // one pair only
      {"lonequote", "\""},
      {"quotedblanks", "  keep  "},
      {"empty", ""},
      {"emptyquotes", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.key));
    EXPECT_EQ(p.Value("Config", r.key, "DEFAULT"), r.value);
  }
}

TEST(IniFile, MissingGivesDefaultButEmptyDoesNot) {
  const IniFile p = IniFile::Parse("[Config]\nDirRoot=\n");
  EXPECT_EQ(p.Value("Config", "DirRoot", "/"), "");
  EXPECT_EQ(p.Value("Config", "Other", "/"), "/");
  EXPECT_EQ(p.Value("Nowhere", "DirRoot", "/"), "/");
}

TEST(IniFile, NamesMatchWithoutCase) {
  const IniFile p = IniFile::Parse("[config]\nMONITOR=1\n[DIRLIST_KEY]\n0d=select\n");
  EXPECT_EQ(p.Value("Config", "Monitor", ""), "1");
  EXPECT_EQ(p.Value("CONFIG", "monitor", ""), "1");
  EXPECT_EQ(p.Entries("DirList_Key"), (Pairs{{"0d", "select"}}));
}

TEST(IniFile, FirstOccurrenceWins) {
  const IniFile p = IniFile::Parse(
      "[Keys]\n"
      "1b=first\n"
      "0d=enter\n"
      "1B=second\n"
      "[Other]\n"
      "x=1\n"
      "[keys]\n"
      "0d=from the repeated section\n"
      "20=space\n");
  EXPECT_EQ(p.Value("Keys", "1b", ""), "first");
  // Read by name, the repeated key carries the first value on its own line too.
  EXPECT_EQ(p.Entries("Keys"), (Pairs{{"1b", "first"}, {"0d", "enter"}, {"1B", "first"}}));
  EXPECT_EQ(p.Value("Keys", "20", "none"), "none");  // the repeated section is ignored
  EXPECT_EQ(p.SectionNames(), (std::vector<std::string>{"Keys", "Other"}));
}

TEST(IniFile, LineStructure) {
  const IniFile p = IniFile::Parse(
      "orphan=before any section\r\n"
      "\r\n"
      "  [ Spaced ]  \r\n"
      "; comment=not a key\r\n"
      "no equals sign here\r\n"
      "=no key\r\n"
      "a=1\r\n"
      "b=2\r"  // a lone CR ends a line as well
      "c=3");  // last line without a line end
  EXPECT_EQ(p.Entries("Spaced"), (Pairs{{"a", "1"}, {"b", "2"}, {"c", "3"}}));
  EXPECT_EQ(p.SectionNames(), (std::vector<std::string>{"Spaced"}));
}

TEST(IniFile, ValuesAreCutTo2047FileBytes) {
  const std::string longAscii(3000, 'a');
  std::string utf8;
  for (int i = 0; i < 1000; ++i) utf8 += "あ";  // 3 bytes each: the cut falls inside one
  const IniFile p = IniFile::Parse("[S]\nascii=" + longAscii + "\nquoted=\"" +
                                   std::string(2047, 'q') + "\"\nutf8=" + utf8 + "\n");
  EXPECT_EQ(p.Value("S", "ascii", ""), std::string(2047, 'a'));
  EXPECT_EQ(p.Value("S", "quoted", ""), std::string(2047, 'q'));
  const std::string cut = p.Value("S", "utf8", "");
  EXPECT_EQ(cut.size(), 2046u);
  EXPECT_EQ(cut, utf8.substr(0, 2046));
}

TEST(IniFile, Cp932FileIsConvertedAndCutByItsOwnBytes) {
  // "あ" is 2 bytes in CP932 and 3 in UTF-8: the limit counts the file's bytes.
  std::string value = "a";
  std::string expected = "a";
  for (int i = 0; i < 1100; ++i) {
    value += "\x82\xA0";
    if (i < 1023) expected += "あ";
  }
  const IniFile p = IniFile::Parse(
      "[Config]\r\n"
      "DirList_Font=\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E\r\n"
      "DirRoot=/\x95\x5C/\r\n"  // 表: its second byte is "\"
      "\x95\x5C=table\r\n"
      "long=" +
      value +
      "\r\n"
      "[\x83\x5D]\r\n"  // ゾ: its second byte is "]"
      "k=v\r\n");
  EXPECT_EQ(p.Value("Config", "DirList_Font", ""), "ＭＳ Ｐゴシック");
  EXPECT_EQ(p.Value("Config", "DirRoot", ""), "/表/");
  EXPECT_EQ(p.Value("Config", "表", ""), "table");
  EXPECT_EQ(p.Value("Config", "long", ""), expected);
  EXPECT_EQ(p.Value("ゾ", "k", ""), "v");
}

TEST(IniFile, BomIsDroppedAndUtf8KeptAsIs) {
  const IniFile p = IniFile::Parse("\xEF\xBB\xBF[Config]\nDirRoot=/映像/\n");
  EXPECT_EQ(p.Value("Config", "DirRoot", ""), "/映像/");
}

TEST(IniFile, InvalidBytesDoNotLoseTheRest) {
  const IniFile p = IniFile::Parse("[Config]\nbad=x\xFFy\nok=fine\n");
  EXPECT_EQ(p.Value("Config", "bad", ""), "x\uFFFDy");
  EXPECT_EQ(p.Value("Config", "ok", ""), "fine");
}

TEST(IniFile, KeyListIsLimitedTo16383Bytes) {
  // Each key takes its length plus one byte of the 16383. "k0" takes 3, the 39-character
  // prefix name 40, leaving 16340: 163 long names of 100 bytes, and 40 bytes in which the next
  // long name is cut to its first 39 characters. That cut name is read by name and so finds
  // the prefix key's value.
  const std::string prefixName = "k" + std::string(38, '0');
  std::string ini = "[Keys]\nk0=short\n" + prefixName + "=prefix\n";
  std::vector<std::string> longNames;
  for (int i = 0; i < 200; ++i) {
    char digits[40];
    std::snprintf(digits, sizeof digits, "%038d", i);
    longNames.push_back("k" + std::string(60, '0') + digits);  // 99 characters
    ini += longNames.back() + "=v" + std::to_string(i) + "\n";
  }
  const Pairs names = IniFile::Parse(ini).Entries("Keys");
  ASSERT_EQ(names.size(), 2u + 163u + 1u);
  EXPECT_EQ(names[0], (std::pair<std::string, std::string>{"k0", "short"}));
  EXPECT_EQ(names[1], (std::pair<std::string, std::string>{prefixName, "prefix"}));
  for (std::size_t i = 0; i < 163; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(names[2 + i].first, longNames[i]);
    EXPECT_EQ(names[2 + i].second, "v" + std::to_string(i));
  }
  EXPECT_EQ(names.back(), (std::pair<std::string, std::string>{prefixName, "prefix"}));
}

using IniFileOnDisk = test::TempFolderTest;

TEST_F(IniFileOnDisk, ReadsAFile) {
  std::ofstream(dir_ + "/k.ini") << "[Config]\r\nMonitor=1\r\n";
  EXPECT_EQ(IniFile::Load(dir_ + "/k.ini").Value("Config", "Monitor", ""), "1");
}

TEST_F(IniFileOnDisk, MissingFolderAndFifoAreEmpty) {
  EXPECT_TRUE(IniFile::Load(dir_ + "/missing.ini").SectionNames().empty());
  EXPECT_TRUE(IniFile::Load(dir_).SectionNames().empty());
  // A FIFO without a writer would block a plain open for ever.
  ASSERT_EQ(mkfifo((dir_ + "/fifo.ini").c_str(), 0644), 0);
  EXPECT_TRUE(IniFile::Load(dir_ + "/fifo.ini").SectionNames().empty());
}

}  // namespace
}  // namespace kv
