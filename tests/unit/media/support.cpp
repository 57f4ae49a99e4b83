/*
 * Prepares what the media tests share, through a test environment that registers itself during
 * static initialization. Its SetUp fills g_dir, which Clip and ClipDir read, so neither is of use
 * before it has run. The two counters list the process's own /proc folders, for finding leaks.
 */
#include "tests/unit/media/support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/framework/application.h"
#include "tests/fixtures/clips.h"
#include "tests/fixtures/media_switches.h"

namespace kv::test {

namespace {

std::string g_dir;

// One application object and one clip folder for the whole program.
class MediaEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Set before the Application is made; the final 0 keeps a driver already chosen in the
    // environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const TestClips clips = PrepareClips();
    g_dir = clips.dir;
    owned_ = clips.owned;
    app_ = std::make_unique<Application>();
    // Silent outputs unless a test asks for the render API.
    switches_ =
        std::make_unique<MediaSwitches>(MediaSwitches::Options{{"vo", "null"}, {"ao", "null"}});
  }
  void TearDown() override {
    switches_.reset();
    app_.reset();
    std::error_code ec;
    if (owned_) std::filesystem::remove_all(g_dir, ec);
  }

 private:
  std::unique_ptr<Application> app_;
  std::unique_ptr<MediaSwitches> switches_;
  bool owned_ = false;
};

// GoogleTest takes ownership of the environment and deletes it.
const auto* const kMediaEnvironment = ::testing::AddGlobalTestEnvironment(new MediaEnvironment);

int CountEntries(const char* dir) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

}  // namespace

const std::string& ClipDir() {
  return g_dir;
}

std::string Clip(const std::string& name) {
  return g_dir + "/" + name;
}

// Includes the descriptor the listing itself opens, so only differences between two counts mean
// anything.
int OpenFdCount() {
  return CountEntries("/proc/self/fd");
}

int ThreadCount() {
  return CountEntries("/proc/self/task");
}

}  // namespace kv::test
