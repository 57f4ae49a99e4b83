// The idle-pointer rule a form runs while it is shown with hidePointerWhenIdle. Internal to
// the framework.
#pragma once

#include <chrono>
#include <memory>

namespace kv {

// From its making until it goes, the pointer shows once the mouse moves and hides once the
// mouse has rested kPointerRest, whatever the count of HidePointer and ShowPointer says; when
// it goes, the count has its say again. It starts as if the mouse had just moved. Made and
// used on the user-interface thread while an application runs; it may outlive the
// application, and then leaves the pointer alone.
class PointerAutoHide {
 public:
  static constexpr std::chrono::milliseconds kPointerRest{100};

  PointerAutoHide();
  ~PointerAutoHide();
  PointerAutoHide(const PointerAutoHide&) = delete;
  PointerAutoHide& operator=(const PointerAutoHide&) = delete;

  // Any pointer movement, press or release over the form.
  void MouseActivity();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kv
