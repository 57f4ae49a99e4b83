// Every form alive, in creation order; the dispatcher finds a window's form here and the
// modal loop disables the others.
#pragma once

#include <vector>

namespace kv {

class TForm;
std::vector<TForm*>& LiveForms();

}  // namespace kv
