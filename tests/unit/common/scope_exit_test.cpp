// ScopeExit runs its undo exactly once, whichever way the scope is left.
#include "platform/common/scope_exit.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace kv {
namespace {

TEST(ScopeExit, RunsOnceAtTheEndOfItsScope) {
  int runs = 0;
  {
    const ScopeExit undo([&runs] { ++runs; });
    // Still zero inside the block: building the guard must not run the undo.
    EXPECT_EQ(runs, 0);
  }
  EXPECT_EQ(runs, 1);
}

TEST(ScopeExit, RunsWhenAnExceptionLeavesTheScope) {
  bool flag = true;
  // The macro catches the exception, so by the check below unwinding has already destroyed the
  // guard.
  EXPECT_THROW(
      {
        const ScopeExit reset([&flag] { flag = false; });
        throw std::runtime_error("leaving");
      },
      std::runtime_error);
  EXPECT_FALSE(flag);
}

TEST(ScopeExit, RunsInReverseOrderOfDeclaration) {
  std::string order;
  {
    // Locals are destroyed last first, so a later undo can still rely on what an earlier one will
    // release.
    const ScopeExit first([&order] { order += "first "; });
    const ScopeExit second([&order] { order += "second "; });
  }
  EXPECT_EQ(order, "second first ");
}

}  // namespace
}  // namespace kv
