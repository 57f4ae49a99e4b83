// Undoing something on every way out of a scope, exceptions included.
#pragma once

#include <utility>

namespace kv {

// Runs its callable once when it goes out of scope: a file descriptor closed, a flag or a
// switch set back. Neither copied nor moved, so the undo runs exactly once, where it was
// declared; the callable must not throw.
//
//   const ScopeExit closeFolder([fd] { close(fd); });
template <class F>
class ScopeExit {
 public:
  explicit ScopeExit(F undo) : undo_(std::move(undo)) {}
  ~ScopeExit() { undo_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  F undo_;
};

}  // namespace kv
