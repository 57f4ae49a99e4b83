// Every form alive, in creation order; the dispatcher finds a window's form here and the
// modal loop disables the others. The shown forms in the order they were shown: the last is
// the topmost, the one that has the focus and that a modal form is kept above.
#pragma once

#include <vector>

namespace kv {

class TForm;
std::vector<TForm*>& LiveForms();
std::vector<TForm*>& ShownForms();

}  // namespace kv
