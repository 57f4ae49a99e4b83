// ListForm: the folder list's window. It owns the configuration, the background picture and the
// entry list of the current folder, draws the list and runs the list commands.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "korvalen/list/config.h"
#include "korvalen/list/entry_list.h"
#include "korvalen/list/list_rules.h"
#include "korvalen/player/resume_store.h"
#include "platform/bitmap/picture.h"
#include "platform/framework/application.h"
#include "platform/framework/form.h"

namespace kv {

class PlayerForm;
class DeleteDialog;
class MediaSession;

class ListForm : public Form {
 public:
  // exePath: where the configuration and the background are looked for (the running
  // program's own path; tests pass another). The player and the confirmation box are the
  // windows the commands show; they are not owned and must outlive the list's commands.
  ListForm(std::string exePath, PlayerForm& player, DeleteDialog& deleteDialog);
  ~ListForm() override;

  void DoKey(KeyCode code);
  void ReadFolder();

  // What the list stands on, for tests and benchmarks to look at: the configuration as
  // read at creation, the folder listed, its entries (nullptr before the first listing), the
  // cursor and the background picture. Valid until the next command, listing or creation.
  struct State {
    const Config& config;
    const std::string& folder;
    const EntryList* entries;
    CursorState cursor;
    const Picture& background;
    const ResumeStore* resume;  // nullptr while Play_Resume is off
  };
  State GetState() const {
    return {config_, currentDir_, list_.get(), {cursor_, topIndex_}, background_, resume_.get()};
  }

  // The file the resume positions are kept in: "positions" in Korvalen's state folder.
  static std::string ResumeFilePath();

 private:
  // onCreate: reads the configuration, hides the pointer, covers the configured monitor and
  // loads the background.
  void StartUp();
  // onClose: the pointer hidden at start-up shows again.
  void RestorePointer();
  // onDestroy.
  void Release();
  // onPaint.
  void PaintList();
  // Whether the file at `index` of the list was played to its end (with Play_Resume on).
  bool PlayedToEnd(std::size_t index) const;
  // Where the window shows the picture's top-left corner.
  Point PictureOrigin() const;
  // The window pixels the cursor band covers when the cursor is on entry `cursor` of the
  // page shown; empty when none are in the window.
  Rect BandArea(std::int32_t cursor) const;
  // Draws the band and the rows onto a canvas whose target shows the picture from
  // (originX, originY) on.
  void DrawList(Canvas& canvas, int originX, int originY);

  // Returns true when the picture changed and the window must be repainted.
  bool ChangeFolder(std::string step);  // a copy: the step may name an entry ReadFolder frees
  bool Play(const ListEntry& item);
  bool Delete(const ListEntry& item);
  void Cancel();
  std::string PathOf(const ListEntry& item) const;

  std::string exePath_;
  PlayerForm& player_;
  DeleteDialog& deleteDialog_;
  std::unique_ptr<EntryList> list_;
  Config config_;
  std::string currentDir_;
  std::int32_t topIndex_ = 0;
  std::int32_t cursor_ = 0;
  Picture background_;
  // Keys are dropped until then (after a clip that ended by itself).
  std::chrono::steady_clock::time_point keysDroppedUntil_{};
  std::unique_ptr<ResumeStore> resume_;  // lent to the player; null while Play_Resume is off
};

// Korvalen's three forms, created in the application in their order: the folder list first (it
// is the main form, destroyed last), then the player and the confirmation box it is handed.
// The application owns all three.
struct KorvalenForms {
  ListForm& list;
  PlayerForm& player;
  DeleteDialog& deleteDialog;
};
KorvalenForms CreateKorvalenForms(Application& app, std::string exePath);
// The same with the player's media session given (tests and benchmarks keep a pointer to it).
KorvalenForms CreateKorvalenForms(Application& app, std::string exePath,
                                  std::unique_ptr<MediaSession> session);

}  // namespace kv
