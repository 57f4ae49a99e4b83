// ReadWholeFile: the bytes of a regular file, and a FileError naming the path for anything
// else, in temp folders.
#include "platform/os/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "tests/fixtures/temp_folder.h"

namespace kv {
namespace {

class ReadWholeFileTest : public test::TempFolderTest {
 protected:
  std::string P(const std::string& name) const { return dir_ + "/" + name; }
  std::string File(const std::string& name, const std::string& bytes) const {
    std::ofstream(P(name), std::ios::binary) << bytes;
    return P(name);
  }
};

// Bytes that differ from offset to offset, so a piece read twice or skipped shows.
std::string Pattern(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
  return s;
}

TEST_F(ReadWholeFileTest, GivesTheBytesOrAnErrorNamingThePath) {
  const std::string large = Pattern(300000);  // several reads
  const struct Case {
    const char* name;
    std::function<std::string()> make;  // makes the case, returns the path to read
    std::int64_t maxBytes;
    std::optional<std::string> bytes;  // what is read; none: a FileError
    const char* fault;                 // words the error must hold besides the path
  } cases[] = {
      {"a small file", [&] { return File("a.ini", "[Config]\r\n"); }, 100, "[Config]\r\n", ""},
      {"an empty file", [&] { return File("empty", ""); }, 100, "", ""},
      {"a file larger than one read", [&] { return File("large", large); }, 300000, large, ""},
      {"bytes that are not text", [&] { return File("zeros", std::string("\0\xff\0", 3)); }, 3,
       std::string("\0\xff\0", 3), ""},
      {"no bound given", [&] { return File("unbounded", large); },
       std::numeric_limits<std::int64_t>::max(), large, ""},
      {"a link to a file",
       [&] {
         EXPECT_EQ(symlink(File("target", "linked").c_str(), P("link").c_str()), 0);
         return P("link");
       },
       100, "linked", ""},
      {"one byte past the bound", [&] { return File("big", "12345"); }, 4, std::nullopt,
       "file too large"},
      {"a missing file", [&] { return P("missing"); }, 100, std::nullopt, "cannot open"},
      {"a folder", [&] { return dir_; }, 100, std::nullopt, "not a regular file"},
      {"a FIFO without a writer, which must not block",
       [&] {
         mkfifo(P("fifo").c_str(), 0644);
         return P("fifo");
       },
       100, std::nullopt, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.make();
    if (c.bytes) {
      EXPECT_EQ(ReadWholeFile(path, c.maxBytes), *c.bytes);
      continue;
    }
    try {
      ReadWholeFile(path, c.maxBytes);
      ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(path), std::string::npos) << message;
      EXPECT_NE(message.find(c.fault), std::string::npos) << message;
    }
  }
}

TEST_F(ReadWholeFileTest, AnUnreadableFileIsAnError) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
  const std::string path = File("locked", "secret");
  chmod(path.c_str(), 0);
  EXPECT_THROW(ReadWholeFile(path), FileError);
}

}  // namespace
}  // namespace kv
