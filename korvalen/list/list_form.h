// ListForm: the selector window. It owns the configuration, the background picture and the
// entry list of the current folder, draws the list and runs the list commands.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "korvalen/list/config.h"
#include "korvalen/list/entry_list.h"
#include "korvalen/list/list_rules.h"
#include "platform/bitmap/picture.h"
#include "platform/framework/form.h"

namespace kv {

class PlayerForm;
class DeleteDialog;

class ListForm : public Form {
 public:
  // exePath: where the configuration and the background are looked for (the running
  // program's own path; tests pass another).
  explicit ListForm(std::string exePath);
  ~ListForm() override;

  // The windows the commands show; created after this one, set by the program entry.
  PlayerForm* videoForm = nullptr;
  DeleteDialog* deleteDialog = nullptr;

  void DoKey(std::uint16_t code);
  void ReadDir();

  // Read-only views for tests and benchmarks.
  const Config& Configuration() const { return config_; }
  const std::string& CurDir() const { return currentDir_; }
  const EntryList* List() const { return list_.get(); }
  CursorState Cursor() const { return {cursor_, topIndex_}; }
  const Picture& BackGround() const { return background_; }
  int PaintCount() const { return paintCount_; }
  // Composes the list picture (what PaintList draws, before centring).
  void ComposeList(Picture& surface);

 private:
  // OnCreate: reads the configuration, hides the pointer, covers the configured monitor and
  // loads the background.
  void StartUp();
  // OnClose: the pointer hidden at start-up shows again.
  void RestorePointer();
  // OnDestroy.
  void Release();
  // OnPaint.
  void PaintList();
  // Where the window shows the picture's top-left corner.
  Point PictureOrigin() const;
  // The window pixels the cursor band covers when the cursor is on entry `cursor` of the
  // page shown; empty when none are in the window.
  Rect BandArea(std::int32_t cursor) const;
  // Draws the band and the rows onto a canvas whose target shows the picture from
  // (originX, originY) on.
  void DrawList(Canvas& canvas, int originX, int originY);

  // Returns true when the picture changed and the window must be repainted.
  bool ChangeFolder(std::string step);  // a copy: the step may name an entry ReadDir frees
  bool Play(const FileItem& item);
  bool Delete(const FileItem& item);
  void Cancel();
  std::string PathOf(const FileItem& item) const;

  std::string exePath_;
  std::unique_ptr<EntryList> list_;
  Config config_;
  std::string currentDir_;
  std::int32_t topIndex_ = 0;
  std::int32_t cursor_ = 0;
  Picture background_;
  int paintCount_ = 0;
};

}  // namespace kv
