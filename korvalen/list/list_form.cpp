#include "korvalen/list/list_form.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "keys/commands.h"
#include "keys/input.h"
#include "korvalen/dialog/delete_dialog.h"
#include "korvalen/dialog/next_episode_box.h"
#include "korvalen/list/folder_listing.h"
#include "korvalen/list/name_order.h"
#include "korvalen/player/player_form.h"
#include "platform/framework/screen.h"
#include "platform/media/media_session.h"
#include "platform/os/session.h"
#include "platform/os/state_file.h"

namespace kv {

ListForm::ListForm(std::string exePath, PlayerForm& player, DeleteDialog& deleteDialog,
                   NextEpisodeBox& nextEpisodeBox)
    : folderReader(ListFolderEntries),
      fileDeleter(DeleteRegularFile),
      exePath_(std::move(exePath)),
      player_(player),
      deleteDialog_(deleteDialog),
      nextEpisodeBox_(nextEpisodeBox),
      noteTimer_([this] { ShowNote(); }),
      timeoutTimer_([this] { TimedOut(); }) {
  borderStyle = BorderStyle::None;
  color = kBlack;
  stayOnTop = true;
  fullScreen = true;
  visibleAtCreation = true;
  onCreate = [this] { StartUp(); };
  onClose = [this] { RestorePointer(); };
  onDestroy = [this] { Release(); };
  onPaint = [this] { PaintList(); };
  // Keys, buttons and wheel turns, each as one key code.
  ConnectInput(*this, [this](KeyCode code) { DoKey(code); });
  longPress = [this](KeyCode code) { return LongPressUseIn(config_.list.keys, code); };
}

ListForm::~ListForm() = default;

KorvalenForms CreateKorvalenForms(Application& app, std::string exePath) {
  return CreateKorvalenForms(app, std::move(exePath), std::make_unique<MediaSession>());
}

KorvalenForms CreateKorvalenForms(Application& app, std::string exePath,
                                  std::unique_ptr<MediaSession> session) {
  // The program's name: its windows' caption and the error box's.
  app.title = "Korvalen";
  // The list needs the other two at construction, so they are made first; the
  // application still creates them after it.
  auto player = std::make_unique<PlayerForm>(std::move(session));
  auto deleteDialog = std::make_unique<DeleteDialog>();
  auto nextEpisodeBox = std::make_unique<NextEpisodeBox>();
  ListForm* list =
      app.CreateForm<ListForm>(std::move(exePath), *player, *deleteDialog, *nextEpisodeBox);
  return {*list, *app.AdoptForm(std::move(player)), *app.AdoptForm(std::move(deleteDialog)),
          *app.AdoptForm(std::move(nextEpisodeBox))};
}

void ListForm::StartUp() {
  config_ = Config{};
  LoadConfigFile(config_, IniPathFor(exePath_));
  HidePointer();
  // The corrected index stays in the configuration, so the player and the dialog get it too.
  config_.monitor = Monitors::ExistingOrFirst(config_.monitor);
  SetBounds(Monitors::Bounds(config_.monitor));
  background_ = Picture();
  const std::string name = WithTrailingSlash(FolderOf(exePath_)) + config_.backgroundFile;
  // A broken picture is reported once; the list then runs with the one black pixel.
  try {
    if (IsRegularFile(name)) background_.ReadBmpFile(name);
  } catch (const std::exception& e) {
    Application::Current()->ShowError(e);
  }
  // The local positions file is small: read here, once. A shared one is read and written off
  // this thread; the local one keeps meanwhile what the share has not taken yet.
  resume_.reset();
  if (config_.player.resume) {
    const bool shared = !config_.player.stateFile.empty();
    resume_ = std::make_unique<ResumeStore>(ResumeStore::Load(ResumeFilePath(shared)));
    // Under the player (disabled while it shows) the list repaints when it comes back.
    resume_->onMerged = [this] {
      if (Enabled()) Repaint();
    };
    if (shared) {
      resume_->KeyBelow(AbsolutePath(config_.rootFolder));
      resume_->ShareWith(config_.player.stateFile, config_.list.timeout);
    }
  }
  // The player keeps night mode from then on, as NIGHT leaves it.
  player_.nightMode = config_.player.nightMode;
  currentDir_ = config_.rootFolder;
  list_.reset();
  cursor_ = {};
  // The first listing starts now, while the window is being made and shown.
  unlisted_ = false;
  StartListing(currentDir_, CursorPlacement::Start);
}

std::string ListForm::ResumeFilePath(bool shared) {
  const std::string folder = StateFolder("korvalen");
  if (folder.empty()) return {};
  // Keyed below the root folder, the shared file's local copy is a file of its own.
  return folder + (shared ? "shared-positions" : "positions");
}

void ListForm::RestorePointer() {
  ShowPointer();
}

void ListForm::Release() {
  StopWaiting();
  background_ = Picture();
  config_ = Config{};
  list_.reset();
  resume_.reset();
}

void ListForm::ReadFolder() {
  StopWaiting();
  list_ = folderReader(currentDir_, config_.rootFolder, config_.list);
}

void ListForm::StopWaiting() {
  listing_.reset();
  deleting_.reset();
  noteTimer_.Stop();
  timeoutTimer_.Stop();
  noteShown_ = false;
}

void ListForm::StartListing(std::string folder, CursorPlacement placement, std::string leftName) {
  StopWaiting();
  listingFolder_ = std::move(folder);
  listingPlacement_ = placement;
  listingLeftName_ = std::move(leftName);
  // Positions kept in another room show in this listing as soon as the share tells them.
  if (resume_) resume_->Refresh();
  // Everything the listing needs goes with it by value: an abandoned one runs on alone.
  listing_ = std::make_unique<BackgroundCall<std::unique_ptr<EntryList>>>(
      [reader = folderReader, folder = listingFolder_, root = config_.rootFolder,
       settings = config_.list] { return reader(folder, root, settings); },
      [this](std::unique_ptr<EntryList>& list) { ListingArrived(std::move(list)); });
  noteTimer_.Start(kNoteDelay);
  timeoutTimer_.Start(config_.list.timeout);
}

void ListForm::ListingArrived(std::unique_ptr<EntryList> list) {
  StopWaiting();
  if (!list) list = std::make_unique<EntryList>();
  currentDir_ = listingFolder_;
  list_ = std::move(list);
  const auto count = static_cast<std::int32_t>(list_->size());
  switch (listingPlacement_) {
    case CursorPlacement::Start:
      cursor_ = {};
      break;
    case CursorPlacement::LeftFolder: {
      std::int32_t index = 0;
      for (std::size_t i = 0; i < list_->size(); ++i)
        if (list_->Name(i) == listingLeftName_) index = static_cast<std::int32_t>(i);
      cursor_ = CursorOnLeftFolder(index, count, config_.list.rows);
      break;
    }
    case CursorPlacement::Kept: {
      SettleCursor(cursor_, 0, count, config_.list.rows);
      break;
    }
  }
  Repaint();
}

void ListForm::ShowNote() {
  if (!listing_) return;
  noteShown_ = true;
  Repaint();
}

void ListForm::AbandonListing() {
  StopWaiting();
  Repaint();
}

void ListForm::DeletionArrived(DeleteResult result) {
  StopWaiting();
  if (result == DeleteResult::Deleted) {
    if (resume_) {
      resume_->Forget(deletingPath_);
      resume_->Save();
    }
    StartListing(currentDir_, CursorPlacement::Kept);
  } else {
    ShowDialog(TextOf(TextId::ErrorPrompt));
    Repaint();
  }
}

void ListForm::TimedOut() {
  const bool wasListing = listing_ != nullptr;
  const std::string folder = listingFolder_;
  StopWaiting();
  if (!wasListing) {
    ShowDialog(TextOf(TextId::ErrorPrompt));
    Repaint();
    return;
  }
  // The note goes before the prompt shows: the list stands where it was behind it.
  if (!list_) unlisted_ = true;
  Repaint();
  // Named as the list shows a folder; the file system's root has no name but its path.
  std::string name = LastComponent(folder);
  if (name.empty()) name = folder;
  ShowDialog(TextOf(TextId::FolderUnreadable, {name}));
}

void ListForm::DrawList(Canvas& canvas, int originX, int originY) {
  canvas.font.name = config_.list.fontName;
  canvas.font.size = config_.list.fontSize;
  canvas.brush.fill = Fill::None;
  canvas.pen.stroke = Stroke::None;
  const PixelBuffer pixels = canvas.Target();
  const std::int64_t left = std::int64_t{config_.list.left} - originX;
  const std::int64_t top = std::int64_t{config_.list.top} - originY;
  if (noteShown_) {
    // In place of the rows, where the first one's text would be.
    canvas.font.color = config_.list.fileColor;
    canvas.DrawText(ClampToInt(left + config_.list.margin), ClampToInt(top),
                    TextOf(TextId::LoadingNote));
    return;
  }
  if (!list_) return;
  const std::int64_t lineHeight = config_.list.rowHeight;
  const std::int64_t room =
      static_cast<std::int64_t>(config_.list.width) - 2 * std::int64_t{config_.list.margin};
  const int textHeight = canvas.MeasureText("Ag").height;
  const auto count = static_cast<std::int32_t>(list_->size());
  auto width = [&canvas](std::string_view s) { return canvas.MeasureText(s).width; };
  ForEachVisibleRow(top, lineHeight, config_.list.rows, cursor_.topIndex, cursor_.cursor, count,
                    pixels.height, textHeight, [&](std::int32_t r) {
                      const std::int64_t y = top + r * lineHeight;
                      const std::int64_t idx = static_cast<std::int64_t>(cursor_.topIndex) + r;
                      if (idx == cursor_.cursor)
                        BlendRect(pixels, ClampToInt(left), ClampToInt(y),
                                  ClampToInt(left + config_.list.width - 1),
                                  ClampToInt(y + lineHeight - 1), config_.list.cursorColor);
                      if (idx < count) {
                        const auto i = static_cast<std::size_t>(idx);
                        canvas.font.color =
                            list_->IsDir(i) ? config_.list.folderColor : FileColor(i);
                        canvas.DrawText(ClampToInt(left + config_.list.margin), ClampToInt(y),
                                        ShortenText(list_->Text(i), room, width));
                      }
                    });
}

Color ListForm::FileColor(std::size_t index) const {
  // Only the store in memory is asked: painting never touches the disk.
  if (!resume_ || resume_->size() == 0) return config_.list.fileColor;
  const std::string path = PathOf((*list_)[index]);
  // A clip played to its end and watched again part way starts where it stopped: half
  // watched.
  if (resume_->KeptPosition(path)) return config_.list.resumeColor;
  if (resume_->AnyPlayed() && resume_->PlayedToEnd(path)) return config_.list.playedColor;
  return config_.list.fileColor;
}

bool ListForm::PlayedToEnd(std::size_t index) const {
  if (!resume_ || !resume_->AnyPlayed() || list_ == nullptr || index >= list_->size()) return false;
  // As the list draws it: one watched again part way counts as half watched.
  const std::string path = PathOf((*list_)[index]);
  return !resume_->KeptPosition(path) && resume_->PlayedToEnd(path);
}

std::string ListForm::TextOf(TextId id, std::initializer_list<std::string_view> values) const {
  return Text(config_.language, id, values);
}

Point ListForm::PictureOrigin() const {
  // The picture is centred; truncating division, so a picture one pixel wider than the
  // window sits at 0, not -1.
  return {(Width() - background_.Width()) / 2, (Height() - background_.Height()) / 2};
}

Rect ListForm::BandArea(std::int32_t cursor) const {
  // The rectangle DrawList blends for the cursor on this row, corners included and in
  // either order as the configuration gives them, in window pixels.
  const Point origin = PictureOrigin();
  const std::int64_t row = std::int64_t{cursor} - cursor_.topIndex;
  const std::int64_t x1 = std::int64_t{origin.x} + config_.list.left;
  const std::int64_t y1 =
      std::int64_t{origin.y} + config_.list.top + row * std::int64_t{config_.list.rowHeight};
  const std::int64_t x2 = x1 + config_.list.width - 1;
  const std::int64_t y2 = y1 + config_.list.rowHeight - 1;
  const Rect band{ClampToInt(std::min(x1, x2)), ClampToInt(std::min(y1, y2)),
                  ClampToInt(std::max(x1, x2) + 1), ClampToInt(std::max(y1, y2) + 1)};
  return band.Intersection({0, 0, Width(), Height()});
}

void ListForm::PaintList() {
  if (!list_ && !listing_ && !unlisted_) StartListing(currentDir_, CursorPlacement::Start);
  // Only the part of the picture inside the area being painted is composed, straight into
  // the window surface, at the cost of that area whatever the picture's size.
  const PixelBuffer& back = GetCanvas().Target();
  const Rect clip = GetCanvas().ClipRect();
  const Point origin = PictureOrigin();
  const std::int64_t x = origin.x, y = origin.y;
  const Rect area = Rect{ClampToInt(x), ClampToInt(y), ClampToInt(x + background_.Width()),
                         ClampToInt(y + background_.Height())}
                        .Intersection(clip);
  if (back.bits == nullptr || area.IsEmpty()) return;
  const std::int64_t l = area.left, t = area.top, r = area.right, b = area.bottom;
  Canvas view(PixelBuffer{back.bits + t * back.stride + back.bytesPerPixel * l,
                          static_cast<int>(r - l), static_cast<int>(b - t), back.stride,
                          back.bytesPerPixel});
  view.DrawPicture(static_cast<int>(x - l), static_cast<int>(y - t), background_);
  DrawList(view, static_cast<int>(l - x), static_cast<int>(t - y));
}

void ListForm::DoKey(KeyCode code) {
  if (const std::optional<ListCommand> command = config_.list.keys.CommandFor(code))
    DoCommand(*command);
}

void ListForm::DoCommand(ListCommand command) {
  if (std::chrono::steady_clock::now() < keysDroppedUntil_) return;
  if (listing_ || deleting_) {
    // While the file system has not answered, BACK leaves a folder being entered (the list
    // stays where it was) and CANCEL ends as configured; every other key is ignored.
    if (command == ListCommand::Cancel) Cancel();
    if (command == ListCommand::Back && listing_ && list_) AbandonListing();
    return;
  }
  if (!list_) {
    // The first listing timed out: SELECT tries again.
    if (command == ListCommand::Select) StartListing(currentDir_, CursorPlacement::Start);
    if (command == ListCommand::Cancel) Cancel();
    return;
  }
  RunCommand(command);
}

void ListForm::SelectEntry(std::int32_t index) {
  if (std::chrono::steady_clock::now() < keysDroppedUntil_) return;
  if (listing_ || deleting_ || !list_ || index < 0 ||
      static_cast<std::size_t>(index) >= list_->size())
    return;
  MoveCursor(std::int64_t{index} - cursor_.cursor, false);
  RunCommand(ListCommand::Select);
}

std::optional<ListEntry> ListForm::EntryUnderCursor() const {
  if (!list_ || cursor_.cursor < 0 || static_cast<std::size_t>(cursor_.cursor) >= list_->size())
    return std::nullopt;
  ListEntry entry = (*list_)[static_cast<std::size_t>(cursor_.cursor)];
  if (entry.name.empty()) return std::nullopt;
  return entry;
}

void ListForm::RunCommand(ListCommand command) {
  // A copy: the player and the box run nested loops, in which the list may be listed anew.
  const std::optional<ListEntry> item = EntryUnderCursor();
  std::int64_t delta = 0;
  bool repaint = false;
  switch (command) {
    case ListCommand::Select:
      if (item && item->isDir) {
        ChangeFolder(item->name);
      } else if (item) {
        Play(*item);
        repaint = true;
      }
      break;
    case ListCommand::Cancel:
      Cancel();
      break;
    case ListCommand::Up:
      delta = -1;
      break;
    case ListCommand::Down:
      delta = 1;
      break;
    case ListCommand::Back:
      ChangeFolder("..");
      break;
    case ListCommand::PageTowardEnd:
      delta = PageDelta(config_.list.rows, true);
      break;
    case ListCommand::PageTowardStart:
      delta = PageDelta(config_.list.rows, false);
      break;
    case ListCommand::Delete:
      if (item && !item->isDir) Delete(*item);
      break;
    case ListCommand::Pair:
      if (onPair) onPair();
      break;
    case ListCommand::Unpair:
      if (onUnpair) onUnpair();
      break;
  }
  MoveCursor(delta, repaint);
}

void ListForm::MoveCursor(std::int64_t delta, bool repaint) {
  if (list_) {
    const CursorState was = cursor_;
    if (SettleCursor(cursor_, delta, static_cast<std::int32_t>(list_->size()), config_.list.rows)) {
      // The cursor moved within the page: only its old and new bands change, so a key costs
      // two rows of the window instead of the whole of it.
      if (!repaint && cursor_.topIndex == was.topIndex) {
        Repaint(BandArea(was.cursor).Union(BandArea(cursor_.cursor)));
        return;
      }
      repaint = true;
    }
  }
  if (repaint) Repaint();
}

std::string ListForm::PathOf(const ListEntry& item) const {
  return AbsolutePath(WithTrailingSlash(currentDir_) + item.name);
}

void ListForm::ChangeFolder(const std::string& step) {
  const std::string target = WithTrailingSlash(AbsolutePath(WithTrailingSlash(currentDir_) + step));
  if (!StartsWithRoot(target, config_.rootFolder)) return;
  // The folder changes when its listing arrives, which repaints.
  if (step == "..")
    StartListing(target, CursorPlacement::LeftFolder, LastComponent(currentDir_));
  else
    StartListing(target, CursorPlacement::Start);
}

void ListForm::Delete(const ListEntry& item) {
  const std::string path = PathOf(item);
  if (ShowDialog(TextOf(TextId::DeletePrompt, {item.name})) != ModalResult::Ok) return;
  // Deleted on a thread of its own under the same timeout as a listing; the folder is read
  // again once it is gone (its listing repaints), and a refusal or no answer shows the error
  // prompt and then repaints. Until then the list stands as it was under the box.
  deletingPath_ = path;
  deleting_ = std::make_unique<BackgroundCall<DeleteResult>>(
      [deleter = fileDeleter, path] { return deleter(path); },
      [this](DeleteResult& result) { DeletionArrived(result); });
  timeoutTimer_.Start(config_.list.timeout);
}

void ListForm::Cancel() {
  switch (config_.exitAction) {
    case ExitAction::EndSession:
      EndSession();
      break;
    case ExitAction::PowerOff:
      if (beforePowerOff) beforePowerOff();
      PowerOffMachine();
      break;
    case ExitAction::Quit:
      Application::Current()->Terminate();
      break;
  }
}

}  // namespace kv
