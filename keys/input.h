// Key codes of the pointer events, shared by every window of both programs.
#pragma once

#include <cstdint>

#include "platform/framework/forms.h"

namespace kv {

constexpr std::uint16_t MouseButtonCode(TMouseButton button) {
  switch (button) {
    case TMouseButton::Left:
      return 0x1001;
    case TMouseButton::Middle:
      return 0x1002;
    case TMouseButton::Right:
      return 0x1003;
  }
  return 0;
}

}  // namespace kv
