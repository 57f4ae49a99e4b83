// The shared positions file through the real store and sync code, on a temp folder: the
// corrupt file kept beside, a truncated one mended, and two processes writing at the same
// moment, with the lock and without it, losing nothing.
#include "korvalen/player/shared_positions.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "korvalen/player/resume_store.h"
#include "tests/fixtures/temp_folder.h"

namespace kv {
namespace {

using std::chrono::minutes;

const FileIdentity kClip{1000, 17};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class SharedFileTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    path_ = dir_ + "/.korvalen/state";
  }

  // One box's stop of a clip, pushed into the shared file.
  SharedRead Push(const std::string& clip, minutes at,
                  std::chrono::milliseconds lockTimeout = std::chrono::seconds(5)) {
    ResumeStore box;
    box.KeyBelow("/mnt/films");
    box.KeepStop("/mnt/films/" + clip, kClip, at, minutes(100));
    return SyncSharedFile({path_, box.Table(), std::nullopt, lockTimeout, box.NowNs(), 1000});
  }

  ParsedState File() const { return ParseState(ReadText(path_)); }

  std::vector<std::string> Aside() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_ + "/.korvalen"))
      if (e.path().filename().string().rfind("state.corrupt-", 0) == 0)
        names.push_back(e.path().string());
    return names;
  }

  std::string path_;
};

TEST_F(SharedFileTest, AWriteMakesTheFileAndAReadOfAnUnchangedFileReadsNothing) {
  const SharedRead first = Push("a.avi", minutes(40));
  ASSERT_TRUE(first.reached);
  ASSERT_TRUE(first.table && first.stamp);
  EXPECT_FALSE(first.wroteUnlocked);
  EXPECT_EQ(File().origin, StateOrigin::Ours);
  EXPECT_EQ(File().table.entries.at("a.avi").position, minutes(40));
  const SharedRead again = SyncSharedFile({path_, std::nullopt, first.stamp, {}, 0, 0});
  EXPECT_TRUE(again.reached);
  EXPECT_FALSE(again.table);
  // Another box writes: the read sees both.
  Push("b.avi", minutes(10));
  const SharedRead changed = SyncSharedFile({path_, std::nullopt, first.stamp, {}, 0, 0});
  ASSERT_TRUE(changed.table);
  EXPECT_EQ(changed.table->entries.size(), 2u);
  EXPECT_TRUE(Aside().empty());
}

// A box that rewrites the file within the same second, at the same size, on a share that
// keeps times to the second: the rename still tells the change.
TEST_F(SharedFileTest, AChangeOfTheSameSizeAndTimeIsStillSeen) {
  const SharedRead first = Push("a.avi", minutes(40));
  ASSERT_TRUE(first.stamp);
  ASSERT_TRUE(Push("a.avi", minutes(41)).reached);
  const timespec times[2] = {
      {0, UTIME_OMIT},
      {first.stamp->modifiedNs / 1'000'000'000, first.stamp->modifiedNs % 1'000'000'000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
  ASSERT_EQ(std::filesystem::file_size(path_), static_cast<std::uintmax_t>(first.stamp->size));
  const SharedRead read = SyncSharedFile({path_, std::nullopt, first.stamp, {}, 0, 0});
  ASSERT_TRUE(read.table);
  EXPECT_EQ(read.table->entries.at("a.avi").position, minutes(41));
}

TEST_F(SharedFileTest, AFileNotOursIsKeptBesideAndANewOneStarted) {
  const std::string foreign[] = {"[Desktop Entry]\nName=x\n", std::string(64, '\xff'),
                                 "korvalen-st"};
  for (const std::string& text : foreign) {
    SCOPED_TRACE(text);
    std::filesystem::remove_all(dir_ + "/.korvalen");
    std::filesystem::create_directories(dir_ + "/.korvalen");
    WriteText(path_, text);
    EXPECT_TRUE(SyncSharedFile({path_, std::nullopt, std::nullopt, {}, 0, 0}).notOurs);
    EXPECT_EQ(ReadText(path_), text) << "a read never mends";
    ASSERT_TRUE(Push("a.avi", minutes(40)).reached);
    const std::vector<std::string> aside = Aside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadText(aside[0]), text);
    EXPECT_EQ(File().origin, StateOrigin::Ours);
    EXPECT_EQ(File().table.entries.size(), 1u);
  }
}

TEST_F(SharedFileTest, ATruncatedFileKeepsItsWholeLinesAndIsMended) {
  std::filesystem::create_directories(dir_ + "/.korvalen");
  WriteText(path_, "korvalen-state\t1\nclip\told.avi\t5\t6\t600000\t0\t9\nclip\tcut.avi\t5\t6\t60");
  ASSERT_TRUE(Push("a.avi", minutes(40)).reached);
  EXPECT_TRUE(Aside().empty());
  const ParsedState file = File();
  EXPECT_EQ(file.table.entries.count("old.avi"), 1u);
  EXPECT_EQ(file.table.entries.count("cut.avi"), 0u);
  EXPECT_EQ(file.table.entries.count("a.avi"), 1u);
}

TEST_F(SharedFileTest, AShareThatRefusesTheWriteIsNotReached) {
  // A file where the folder should be: nothing can be made below it, not even by root.
  WriteText(dir_ + "/.korvalen", "in the way");
  EXPECT_FALSE(Push("a.avi", minutes(40)).reached);
  EXPECT_EQ(ReadText(dir_ + "/.korvalen"), "in the way");
}

// Two boxes stop different clips at the same moment, 20 times over: every position is in the
// file afterwards. Forked processes, each through the store and the sync, released together.
void RaceTwoBoxes(
    const std::string& path, std::chrono::milliseconds lockTimeout,
    const std::function<SharedRead(const std::string&, minutes, std::chrono::milliseconds)>& push) {
  for (int round = 0; round < 20; ++round) {
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    pid_t boxes[2];
    for (int b = 0; b < 2; ++b) {
      boxes[b] = ::fork();
      ASSERT_GE(boxes[b], 0);
      if (boxes[b] == 0) {
        ::close(gate[1]);
        char c;
        (void)!::read(gate[0], &c, 1);  // returns when the gate closes
        const std::string clip =
            std::string(b == 0 ? "living" : "bedroom") + "-" + std::to_string(round) + ".avi";
        ::_exit(push(clip, minutes(10 + round), lockTimeout).reached ? 0 : 1);
      }
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (const pid_t box : boxes) {
      int status = 0;
      ASSERT_EQ(::waitpid(box, &status, 0), box);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
    const ParsedState file = ParseState(ReadText(path));
    for (int r = 0; r <= round; ++r)
      for (const char* box : {"living", "bedroom"}) {
        const std::string key = std::string(box) + "-" + std::to_string(r) + ".avi";
        ASSERT_EQ(file.table.entries.count(key), 1u) << key << " lost in round " << round;
        EXPECT_EQ(file.table.entries.at(key).position, minutes(10 + r));
      }
  }
}

TEST_F(SharedFileTest, TwoBoxesWritingAtOnceLoseNothingWithTheLock) {
  RaceTwoBoxes(path_, std::chrono::seconds(5),
               [this](const std::string& c, minutes m, std::chrono::milliseconds t) {
                 return Push(c, m, t);
               });
}

TEST_F(SharedFileTest, TwoBoxesWritingAtOnceLoseNothingWhereNoLockIsHad) {
  // The lock is held elsewhere for the whole race: both boxes give up on it at once.
  std::filesystem::create_directories(dir_ + "/.korvalen");
  const int holder = ::open((path_ + ".lock").c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  RaceTwoBoxes(path_, std::chrono::milliseconds(0),
               [this](const std::string& c, minutes m, std::chrono::milliseconds t) {
                 return Push(c, m, t);
               });
  // So told, the box merges once more a little later.
  EXPECT_TRUE(Push("late.avi", minutes(3), std::chrono::milliseconds(0)).wroteUnlocked);
  ::close(holder);
}

}  // namespace
}  // namespace kv
