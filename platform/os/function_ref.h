// A callable borrowed for the length of one call.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace kv {

template <class Signature>
class FunctionRef;

// Refers to a callable that outlives it, as a parameter does: no allocation and no copy of
// the callable, where a std::function may allocate to hold a lambda's captures.
template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> &&
           std::is_invocable_r_v<R, F&, Args...>) FunctionRef(F&& f)
  noexcept  // implicit: a lambda is passed where one is wanted
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* object, Args... args) -> R {
          return std::invoke(*static_cast<std::remove_reference_t<F>*>(object),
                             std::forward<Args>(args)...);
        }) {}

  R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  void* object_;
  R (*call_)(void*, Args...);
};

}  // namespace kv
