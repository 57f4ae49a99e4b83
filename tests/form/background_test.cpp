// Background calls: the work's result reaches `done` on the user-interface thread, once; a
// call destroyed first never runs `done` and never waits for its work; what the work throws
// comes back to the user-interface thread.
#include "platform/framework/background.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/common/types.h"
#include "tests/form/form_support.h"

namespace kv::test {
namespace {

// Holds the work until the test lets it go.
class Gate {
 public:
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  void WaitOpen() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// A result that tells when it is destroyed, wherever that happens.
struct Tracked {
  std::shared_ptr<std::atomic<bool>> gone;
  int value = 0;
  Tracked(std::shared_ptr<std::atomic<bool>> g, int v) : gone(std::move(g)), value(v) {}
  Tracked(Tracked&& other) noexcept = default;
  ~Tracked() {
    if (gone) *gone = true;
  }
};

using BackgroundTest = FormTest;

TEST_F(BackgroundTest, TheResultIsKeptOnceTheWorkReturnsAndReachesDoneOnceOnTheUiThread) {
  const std::thread::id uiThread = std::this_thread::get_id();
  std::atomic<bool> workOffUi{false};
  int doneRuns = 0;
  std::unique_ptr<int> delivered;
  bool doneOnUi = false;
  BackgroundCall<std::unique_ptr<int>> call(
      [&workOffUi, uiThread] {
        workOffUi = std::this_thread::get_id() != uiThread;
        return std::make_unique<int>(42);
      },
      [&](std::unique_ptr<int>& result) {
        ++doneRuns;
        doneOnUi = std::this_thread::get_id() == uiThread;
        delivered = std::move(result);
      });
  // The result is there as soon as the work returns, before any message loop turns.
  while (!call.Finished()) std::this_thread::yield();
  ASSERT_NE(call.Result(), nullptr);
  ASSERT_NE(*call.Result(), nullptr);
  EXPECT_EQ(**call.Result(), 42);
  EXPECT_EQ(doneRuns, 0);
  EXPECT_TRUE(workOffUi);

  ASSERT_TRUE(PumpUntil([&] { return doneRuns > 0; }, 10));
  PumpFor(0.1);
  EXPECT_EQ(doneRuns, 1);
  EXPECT_TRUE(doneOnUi);
  ASSERT_NE(delivered, nullptr);
  EXPECT_EQ(*delivered, 42);
  EXPECT_EQ(*call.Result(), nullptr);  // done took it
}

TEST_F(BackgroundTest, DoneMayDestroyItsCallAndStillReadsItsResult) {
  auto gone = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<BackgroundCall<Tracked>> call;
  int seen = 0;
  bool goneInDone = true;
  call = std::make_unique<BackgroundCall<Tracked>>([gone] { return Tracked(gone, 7); },
                                                   [&](Tracked& result) {
                                                     call.reset();
                                                     goneInDone = *gone;
                                                     seen = result.value;
                                                   });
  // The work's thread lets its hold on the result go right after it returns: by the time
  // done runs, the call is what keeps it.
  while (!call->Finished()) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(PumpUntil([&] { return call == nullptr; }, 10));
  EXPECT_FALSE(goneInDone);
  EXPECT_EQ(seen, 7);
  EXPECT_TRUE(PumpUntil([&] { return gone->load(); }, 10));  // once done has returned
}

TEST_F(BackgroundTest, ACallDestroyedBeforeItsWorkReturnsNeverWaitsAndNeverRunsDone) {
  auto gate = std::make_shared<Gate>();
  auto workReturned = std::make_shared<std::atomic<bool>>(false);
  auto resultGone = std::make_shared<std::atomic<bool>>(false);
  int doneRuns = 0;
  {
    const BackgroundCall<Tracked> call(
        [gate, workReturned, resultGone] {
          gate->WaitOpen();
          *workReturned = true;
          return Tracked(resultGone, 1);
        },
        [&](Tracked&) { ++doneRuns; });
  }  // destroyed while its work is held: this would hang if the destructor waited
  EXPECT_FALSE(*workReturned);
  gate->Open();
  // The abandoned result is thrown away by the work's thread.
  ASSERT_TRUE(PumpUntil([&] { return workReturned->load() && resultGone->load(); }, 10));
  PumpFor(0.2);
  EXPECT_EQ(doneRuns, 0);
}

TEST_F(BackgroundTest, ACallDestroyedAfterItsWorkReturnedButBeforeDoneNeverRunsDone) {
  int doneRuns = 0;
  {
    const BackgroundCall<int> call([] { return 3; }, [&](int&) { ++doneRuns; });
    while (!call.Finished()) std::this_thread::yield();
  }  // its wake-up is already queued
  PumpFor(0.2);
  EXPECT_EQ(doneRuns, 0);
}

TEST_F(BackgroundTest, WhatTheWorkThrowsReachesTheUiThreadInPlaceOfDone) {
  int doneRuns = 0;
  BackgroundCall<int> call([]() -> int { throw Error("the share went away"); },
                           [&](int&) { ++doneRuns; });
  ASSERT_TRUE(PumpUntil([&] { return !errors_.empty(); }, 10));
  PumpFor(0.1);
  EXPECT_EQ(doneRuns, 0);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("the share went away"), std::string::npos) << errors_[0];
  ASSERT_TRUE(call.Finished());
  EXPECT_THROW(call.Result(), Error);
}

TEST_F(BackgroundTest, AnEmptyDoneStillEndsAWaitOnTheCall) {
  BackgroundCall<int> call([] { return 5; }, {});
  ASSERT_TRUE(Application::Current()->ProcessUntil([&] { return call.Finished(); }));
  ASSERT_NE(call.Result(), nullptr);
  EXPECT_EQ(*call.Result(), 5);
}

}  // namespace
}  // namespace kv::test
