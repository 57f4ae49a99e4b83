// ListForm: the folder list's window. It owns the configuration, the background picture and the
// entry list of the current folder, draws the list and runs the list commands.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keys/commands.h"
#include "korvalen/list/config.h"
#include "korvalen/list/entry_list.h"
#include "korvalen/list/list_rules.h"
#include "korvalen/player/resume_store.h"
#include "platform/bitmap/picture.h"
#include "platform/framework/application.h"
#include "platform/framework/background.h"
#include "platform/framework/form.h"
#include "platform/framework/timer.h"
#include "platform/os/paths.h"

namespace kv {

class PlayerForm;
class DeleteDialog;
class NextEpisodeBox;
class PromptBox;
class MediaSession;

class ListForm : public Form {
 public:
  // exePath: where the configuration and the background are looked for (the running
  // program's own path; tests pass another). The player, the confirmation box and the
  // next-episode box are the windows the commands show; they are not owned and must outlive
  // the list's commands.
  ListForm(std::string exePath, PlayerForm& player, DeleteDialog& deleteDialog,
           NextEpisodeBox& nextEpisodeBox);
  ~ListForm() override;

  void DoKey(KeyCode code);
  // What a bound key does, whoever gives it (a key, a remote): keys are dropped after a clip
  // that ended by itself, and while the file system has not answered, whatever their source.
  void DoCommand(ListCommand command);
  // Puts the cursor on entry `index` (scrolling as the keys would) and selects it; nothing
  // while a listing or deletion is under way or when there is no such entry.
  void SelectEntry(std::int32_t index);

  // PAIR and UNPAIR: what pairs and forgets remotes (nothing while unset).
  std::function<void()> onPair;
  std::function<void()> onUnpair;
  // Lists the current folder now, on the calling thread, abandoning a listing under way
  // (tests and benchmarks; the list itself lists on a thread of its own).
  void ReadFolder();

  // The calls that may block on a share that stopped answering. Each runs on a thread of its
  // own (BackgroundCall), so they must touch nothing but their arguments and what they own;
  // tests put slow ones in.
  std::function<std::unique_ptr<EntryList>(const std::string& folder, const std::string& root,
                                           const ListSettings& settings)>
      folderReader;
  std::function<DeleteResult(const std::string& path)> fileDeleter;
  // Called on CANCEL with ExitMode 2 right before the machine is asked to power off, so what
  // goes with it (the TV, through HDMI-CEC) is told first.
  std::function<void()> beforePowerOff;

  // How long a listing may take before the list shows its note in place of the rows (its
  // text: TextId::LoadingNote).
  static constexpr std::chrono::milliseconds kNoteDelay{300};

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
    bool busy;                  // a listing or a deletion is under way
    bool noteShown;             // the note stands where the rows were
  };
  State GetState() const {
    return {config_,     currentDir_,   list_.get(),           cursor_,
            background_, resume_.get(), listing_ || deleting_, noteShown_};
  }

  // The file the resume positions are kept in, in Korvalen's state folder: "positions", or
  // "shared-positions" for the local copy of a shared file.
  static std::string ResumeFilePath(bool shared);

  // Whether the file at `index` of the list was played to its end and is drawn so (with
  // Play_Resume on), for remotes.
  bool PlayedToEnd(std::size_t index) const;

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
  // The colour of the file at `index`: with Play_Resume on, a clip with a kept position is
  // drawn in the resume colour, one played to its end in the played colour.
  Color FileColor(std::size_t index) const;
  // Where the window shows the picture's top-left corner.
  Point PictureOrigin() const;
  // The window pixels the cursor band covers when the cursor is on entry `cursor` of the
  // page shown; empty when none are in the window.
  Rect BandArea(std::int32_t cursor) const;
  // Draws the band and the rows onto a canvas whose target shows the picture from
  // (originX, originY) on.
  void DrawList(Canvas& canvas, int originX, int originY);

  // The list's command once the list stands (no listing or deletion under way).
  void RunCommand(ListCommand command);
  // The entry under the cursor; none in an empty list.
  std::optional<ListEntry> EntryUnderCursor() const;
  // Moves the cursor by `delta` entries and repaints what changed: the two bands when the page
  // stays, else (or when `repaint` asks) the whole list.
  void MoveCursor(std::int64_t delta, bool repaint);
  // Starts listing the folder `step` leads to (inside the root only); its listing repaints.
  void ChangeFolder(const std::string& step);
  // Plays the clip in the player, shown modally over the list, which it leaves black; with
  // Play_Next on, then the neighbours the player asks for (list_play.cpp).
  void Play(const ListEntry& item);
  // One show of the player for the file `name` of the folder listed.
  ModalResult ShowPlayer(const std::string& name);
  // The index of the video file after (or before) the entry named `name`; none at the
  // folder's end (or start), or when the entry is no longer listed.
  std::optional<std::size_t> NeighbourFile(const std::string& name, bool forward) const;
  // The cursor on the entry named `name`, where it is listed.
  void PlaceCursorOn(const std::string& name);
  // The next-episode box over the player's last picture: whether the next clip plays.
  bool AskPlayNext(std::string nextText);
  // Asks, then deletes on a thread of its own; the folder's listing, or the error prompt once
  // the answer comes, repaints.
  void Delete(const ListEntry& item);
  void Cancel();
  std::string PathOf(const ListEntry& item) const;

  // Where the cursor goes once a listing arrives.
  enum class CursorPlacement {
    Start,       // a folder entered: the first entry
    LeftFolder,  // a folder left by "..": the folder left, in the middle row where it can be
    Kept,        // the same folder read again: where it was, pulled back into the list
  };
  // Starts listing `folder` on a thread of its own; the list stays as it is until the listing
  // arrives (ListingArrived), and the note shows once it has taken kNoteDelay.
  void StartListing(std::string folder, CursorPlacement placement, std::string leftName = {});
  void ListingArrived(std::unique_ptr<EntryList> list);
  void ShowNote();
  // BACK while listing: the listing is abandoned and the list stays where it was.
  void AbandonListing();
  void DeletionArrived(DeleteResult result);
  // Nothing answered within DirList_Timeout: the listing or deletion is abandoned (it finishes
  // or fails alone, its result thrown away) and the error prompt names what failed.
  void TimedOut();
  void StopWaiting();
  // The confirmation box, set up from the configuration with `prompt`, shown modally.
  ModalResult ShowDialog(std::string prompt);
  // A box's look from the configuration (the confirmation box's keys).
  void SetUpBox(PromptBox& box) const;
  std::string TextOf(TextId id, std::initializer_list<std::string_view> values = {}) const;

  std::string exePath_;
  PlayerForm& player_;
  DeleteDialog& deleteDialog_;
  NextEpisodeBox& nextEpisodeBox_;
  std::unique_ptr<EntryList> list_;
  Config config_;
  std::string currentDir_;
  CursorState cursor_;  // the entry under the cursor and the first row shown
  Picture background_;
  // Keys are dropped until then (after the player closed by itself at a clip's end).
  std::chrono::steady_clock::time_point keysDroppedUntil_{};
  std::unique_ptr<ResumeStore> resume_;  // lent to the player; null while Play_Resume is off

  // The listing under way and what it is for; the deletion under way. Each call keeps its
  // result from a thread that may outlive the form.
  std::unique_ptr<BackgroundCall<std::unique_ptr<EntryList>>> listing_;
  std::string listingFolder_;
  CursorPlacement listingPlacement_ = CursorPlacement::Start;
  std::string listingLeftName_;
  std::unique_ptr<BackgroundCall<DeleteResult>> deleting_;
  std::string deletingPath_;
  // The first listing timed out: no listing starts by itself again (SELECT starts one).
  bool unlisted_ = false;
  bool noteShown_ = false;
  Timer noteTimer_;
  Timer timeoutTimer_;
};

// Korvalen's four forms, created in the application (titled Korvalen) in their order: the folder
// list first (it is the main form, destroyed last), then the player, the confirmation box and the
// next-episode box it is handed. The application owns all four.
struct KorvalenForms {
  ListForm& list;
  PlayerForm& player;
  DeleteDialog& deleteDialog;
  NextEpisodeBox& nextEpisodeBox;
};
KorvalenForms CreateKorvalenForms(Application& app, std::string exePath);
// The same with the player's media session given (tests and benchmarks keep a pointer to it).
KorvalenForms CreateKorvalenForms(Application& app, std::string exePath,
                                  std::unique_ptr<MediaSession> session);

}  // namespace kv
