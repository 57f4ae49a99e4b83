/*
 * Checks the path helpers in two groups. The text functions run through tables or single calls
 * that pair an input with its exact result; the PathsOnDisk tests make real files, folders, links
 * and FIFOs in a temp folder for IsRegularFile and DeleteRegularFile. The delete tests check the
 * returned result and, in most cases, whether the entry is still there.
 */
#include "platform/os/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/fixtures/temp_folder.h"

namespace kv {
namespace {

TEST(Paths, IniPathFor) {
  struct Row {
    std::string_view exe, ini;
  };
  const Row rows[] = {
      {"/opt/kv/korvalen", "/opt/kv/korvalen.ini"},
      {"/opt/a.b/prog", "/opt/a.b/prog.ini"},  // a dot in a folder is no extension
      {"/opt/kv/prog.bin", "/opt/kv/prog.ini"},
      {"/opt/kv/prog.tar.gz", "/opt/kv/prog.tar.ini"},  // only the last extension goes
      {"prog", "prog.ini"},
      {"/opt/映像/再生.exe", "/opt/映像/再生.ini"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.exe));
    EXPECT_EQ(IniPathFor(r.exe), r.ini);
  }
}

TEST(Paths, ExecutablePathIsThisTestProgram) {
  const std::string exe = ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.front(), '/');
  EXPECT_TRUE(IsRegularFile(exe));
  // Ties the test to the name of its binary: renaming the test program means changing this string.
  EXPECT_EQ(LastComponent(exe), "kv_os_tests");
}

TEST(Paths, DelimiterHelpers) {
  EXPECT_EQ(FolderOf("/a/b/c"), "/a/b");
  // The root keeps its slash as a folder, while a bare name, which has no delimiter, gives an
  // empty folder.
  EXPECT_EQ(FolderOf("/c"), "/");
  EXPECT_EQ(FolderOf("c"), "");
  EXPECT_EQ(WithTrailingSlash("/a"), "/a/");
  EXPECT_EQ(WithTrailingSlash("/a/"), "/a/");
  EXPECT_EQ(WithTrailingSlash(""), "/");
  EXPECT_EQ(WithoutTrailingSlash("/a/"), "/a");
  EXPECT_EQ(WithoutTrailingSlash("/a"), "/a");
  // A trailing delimiter is dropped before the last name is taken, so a folder path still gives
  // its name; "/" has no name left and gives an empty string.
  EXPECT_EQ(LastComponent("/movies/old.avi/"), "old.avi");
  EXPECT_EQ(LastComponent("/movies/映画"), "映画");
  EXPECT_EQ(LastComponent("/"), "");
  EXPECT_EQ(LastComponent("name"), "name");
}

TEST(Paths, AbsolutePath) {
  struct Row {
    std::string_view path, cwd, full;
  };
  // A trailing slash in the input survives, but none is added: "/a/b/.." gives "/a" and "/a/b/../"
  // gives "/a/". A ".." at the root is dropped, so "/../../x" gives "/x".
  const Row rows[] = {
      {"/a/b", "/cwd", "/a/b"},
      {"b/c", "/cwd", "/cwd/b/c"},
      {"b/c", "/cwd/", "/cwd/b/c"},
      {"/a/./b/.", "/cwd", "/a/b"},
      {"/a/b/../c", "/cwd", "/a/c"},
      {"/a/b/..", "/cwd", "/a"},
      {"/a/b/../", "/cwd", "/a/"},
      {"/..", "/cwd", "/"},
      {"/../../x", "/cwd", "/x"},
      {"/a/..", "/cwd", "/"},
      {"..", "/cwd/sub", "/cwd"},
      {"../..", "/cwd", "/"},
      {"//a///b//", "/cwd", "/a/b/"},  // repeated delimiters collapse, the trailing one stays
      {"/a/b/", "/cwd", "/a/b/"},
      {"/", "/cwd", "/"},
      {"movies/", "/home/u", "/home/u/movies/"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.path) + " in " + std::string(r.cwd));
    EXPECT_EQ(AbsolutePath(r.path, r.cwd), r.full);
  }
}

TEST(Paths, AbsolutePathUsesTheCurrentDirectory) {
  char buf[4096];
  ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
  // Without a second argument the process's current directory is the base, and "x/.." cancels out,
  // so both sides name y in that directory.
  EXPECT_EQ(AbsolutePath("x/../y"), AbsolutePath("y", buf));
}

TEST(Paths, StartsWithRoot) {
  struct Row {
    std::string_view target, root;
    bool passes;
  };
  const Row rows[] = {
      {"/movies/drama/", "/movies", true},
      {"/movies/", "/movies/", true},
      {"/Movies/Drama/", "/MOVIES/", true},  // ASCII case folded on both sides
      {"/movies/", "/movies/drama", false},  // target shorter than the root
      {"/", "/movies/", false},
      {"/other/", "/movies/", false},
      {"/movies/", "movies/", false},  // a relative root never matches a full path
      {"/ÄRGER/", "/ärger/", false},   // only A-Z fold, not other letters
      {"/anything/", "", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.target) + " vs " + std::string(r.root));
    EXPECT_EQ(StartsWithRoot(r.target, r.root), r.passes);
  }
}

class PathsOnDisk : public test::TempFolderTest {
 protected:
  std::string MakeFile(const std::string& name, mode_t mode) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path) << "data";
    // Set after writing because a mode given at creation would be narrowed by the umask; chmod
    // applies it exactly, and a read-only mode cannot get in the way of the write.
    chmod(path.c_str(), mode);
    return path;
  }
};

TEST_F(PathsOnDisk, IsRegularFileOnlyForRegularFiles) {
  const std::string file = MakeFile("clip.avi", 0644);
  EXPECT_TRUE(IsRegularFile(file));
  EXPECT_FALSE(IsRegularFile(dir_));
  EXPECT_FALSE(IsRegularFile(dir_ + "/missing"));
  ASSERT_EQ(symlink(file.c_str(), (dir_ + "/link").c_str()), 0);
  // The link itself is no regular file; its target decides.
  EXPECT_TRUE(IsRegularFile(dir_ + "/link"));
}

TEST_F(PathsOnDisk, DeleteRemovesAWritableFile) {
  const std::string file = MakeFile("clip.avi", 0644);
  EXPECT_EQ(DeleteRegularFile(file), DeleteResult::Deleted);
  EXPECT_NE(access(file.c_str(), F_OK), 0);
}

TEST_F(PathsOnDisk, DeleteRefusesAReadOnlyFileEvenForRoot) {
  // Unlinking depends on the folder's permissions, not the file's, so the system would allow this
  // one. The refusal has to come from a look at the mode bits.
  const std::string file = MakeFile("keep.avi", 0444);
  EXPECT_EQ(DeleteRegularFile(file), DeleteResult::Refused);
  EXPECT_EQ(access(file.c_str(), F_OK), 0);
}

TEST_F(PathsOnDisk, DeleteTakesAnyWriteBitAsWritable) {
  // 0420 is read for the owner and write for the group: the owner cannot write the file, yet one
  // write bit is enough for the delete.
  const std::string file = MakeFile("group.avi", 0420);
  EXPECT_EQ(DeleteRegularFile(file), DeleteResult::Deleted);
}

TEST_F(PathsOnDisk, DeleteRefusesMissingAndFolders) {
  EXPECT_EQ(DeleteRegularFile(dir_ + "/missing.avi"), DeleteResult::Refused);
  const std::string sub = dir_ + "/sub";
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  EXPECT_EQ(DeleteRegularFile(sub), DeleteResult::Refused);
  struct stat st;
  // Only the return value matters here: the refused folder must still exist.
  EXPECT_EQ(stat(sub.c_str(), &st), 0);
  const std::string fifo = dir_ + "/pipe.avi";
  // Made writable so that its kind, not its mode, is the ground for refusing it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  EXPECT_EQ(DeleteRegularFile(fifo), DeleteResult::Refused);
  EXPECT_EQ(lstat(fifo.c_str(), &st), 0);
}

TEST_F(PathsOnDisk, DeleteRefusedWhenTheFolderForbidsIt) {
  if (geteuid() == 0) GTEST_SKIP() << "root may unlink in a read-only folder";
  const std::string file = MakeFile("clip.avi", 0644);
  // The file is writable, but without write permission on the folder the unlink itself fails, and
  // that must come back as Refused too.
  chmod(dir_.c_str(), 0555);
  EXPECT_EQ(DeleteRegularFile(file), DeleteResult::Refused);
  // The check above is an EXPECT, so this line runs even after a mismatch and the folder can be
  // emptied again.
  chmod(dir_.c_str(), 0755);
  EXPECT_EQ(access(file.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace kv
