// What the list window's form tests share: the colours of the test picture and the fixture
// that makes Korvalen's forms over a temp folder and reads the composed list picture.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "korvalen/dialog/delete_dialog.h"
#include "korvalen/list/list_form.h"
#include "korvalen/player/player_form.h"
#include "tests/form/form_support.h"

namespace kv::test {

inline constexpr Rgb kBackground{0, 100, 200};  // blue 200, green 100, red 0
inline constexpr Rgb kBlended{0, 177, 100};     // half and half with the default green band

// Where the background picture lies on the window: pixels are read in the picture's own
// coordinates, also beyond its edges.
struct PictureOnWindow {
  PixelBuffer window;
  Point origin;
  Rgb At(int x, int y) const { return PixelAt(window, origin.x + x, origin.y + y); }
};

class ListFormTest : public FormTest {
 protected:
  ListForm* Create() {
    forms_.emplace(CreateKorvalenForms(*app_, ExePath()));
    main_ = &forms_->list;
    CountPaints(*main_);
    Pump();
    Settle();
    return main_;
  }
  // Turns the message loop until the listing or deletion under way has arrived.
  void Settle() {
    EXPECT_TRUE(PumpUntil([this] { return !main_->GetState().busy; }, 10)) << "no answer";
  }
  ListForm::State State() const { return main_->GetState(); }
  // The forms' onDestroy in the order the application runs them as it ends.
  std::vector<std::string> DestructionOrder() {
    std::vector<std::string> order;
    auto record = [&order](Form& form, std::string name) {
      form.onDestroy = [&order, name, destroy = form.onDestroy] {
        order.push_back(name);
        if (destroy) destroy();
      };
    };
    record(forms_->list, "list");
    record(forms_->player, "player");
    record(forms_->deleteDialog, "dialog");
    app_.reset();
    main_ = nullptr;
    forms_.reset();
    return order;
  }
  std::uint32_t Win() { return SDL_GetWindowID(main_->EnsureNativeWindow()); }
  // Config with a root folder in the temp dir and the usual bindings.
  void WriteStandardIni(const std::string& extra = "") {
    WriteIni("[Config]\nDirRoot=" + Path("root") + "\nBackGround=bg.bmp\nDirList_ParentDir=..\n" +
             extra +
             "[DirList_Key]\n0D=SELECT\n1B=cancel\n26=UP\n28=DOWN\n08=BACK\n21=PGDN\n22=PGUP\n"
             "2E=DELETE\n1001=SELECT\n1004=DOWN\n1005=UP\n50=PLAY\n");
  }
  void WriteBackground(int w, int h) {
    WriteBmp24(Path("bg.bmp"), w, h, [](int, int) { return kBackground; });
  }
  // The window after a whole repaint, seen from the centred picture's top-left corner
  // (halves truncated toward zero). The picture must lie inside the window.
  PictureOnWindow PictureShown() {
    main_->Repaint();
    const PixelBuffer window = main_->GetCanvas().Target();
    const Picture& background = State().background;
    const Point origin{(main_->Width() - background.Width()) / 2,
                       (main_->Height() - background.Height()) / 2};
    EXPECT_TRUE(origin.x >= 0 && origin.y >= 0 && window.width == main_->Width() &&
                window.height == main_->Height())
        << "the picture does not fit the window";
    return {window, origin};
  }
  static std::vector<std::string> Names(const ListForm& f) {
    std::vector<std::string> names;
    for (const ListEntry& e : *f.GetState().entries) names.push_back(e.name);
    return names;
  }

  std::optional<KorvalenForms> forms_;
  ListForm* main_ = nullptr;
};

}  // namespace kv::test
