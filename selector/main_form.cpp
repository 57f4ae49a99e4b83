#include "selector/main_form.h"

#include <algorithm>

#include "dialog/delete_dialog.h"
#include "keys/input.h"
#include "keys/keys.h"
#include "platform/os/dir.h"
#include "platform/os/paths.h"
#include "platform/os/session.h"
#include "player/video_form.h"

namespace kv {

TMainForm::TMainForm(std::string exePath) : exePath_(std::move(exePath)) {
  BorderStyle = TBorderStyle::None;
  Color = clBlack;
  StayOnTop = true;
  FullScreen = true;
  KeyPreview = true;
  VisibleAtCreation = true;
  Caption = "Korvalen";
  OnCreate = [this] { FormCreate(); };
  OnClose = [this](TCloseAction& a) { FormClose(a); };
  OnDestroy = [this] { FormDestroy(); };
  OnPaint = [this] { FormPaint(); };
  // FormKeyDown, FormMouseDown, FormMouseWheel and the dialog-key handler.
  ConnectInput(*this, [this](std::uint16_t code) { DoKey(code); });
}

TMainForm::~TMainForm() = default;

void TMainForm::FormCreate() {
  FConfig = TConfig{};
  LoadConfigFile(FConfig, IniPathFor(exePath_));
  ShowCursor(false);
  DoubleBuffered = true;
  // The corrected index stays in the configuration, so the player and the dialog get it too.
  FConfig.Monitor = TScreen::MonitorIndex(FConfig.Monitor);
  const TRect m = TScreen::MonitorBounds(FConfig.Monitor);
  SetBounds(m.Left, m.Top, m.Width(), m.Height());
  FBackGround = TNkDIB();
  const std::string name = IncludeTrailingDelimiter(ExtractFileDir(exePath_)) + FConfig.BackGround;
  // A broken picture is reported once; the selector then runs with the one black pixel.
  try {
    if (FileExists(name)) FBackGround.LoadFromFile(name);
  } catch (const std::exception& e) {
    Application->HandleException(e);
  }
  FCurDir = FConfig.DirRoot;
  FList.reset();
  FTopIndex = 0;
  FCursor = 0;
}

void TMainForm::FormClose(TCloseAction&) {
  ShowCursor(true);
}

void TMainForm::FormDestroy() {
  FBackGround = TNkDIB();
  FConfig = TConfig{};
  FList.reset();
}

void TMainForm::ReadDir() {
  FList = std::make_unique<TEntryList>();
  if (IncludeTrailingDelimiter(FCurDir) != IncludeTrailingDelimiter(FConfig.DirRoot) &&
      !FConfig.DirList_ParentDir.empty())
    FList->AddParent(FConfig.DirList_ParentDir);
  // The folder read is the current one with a trailing delimiter, so an empty root reads "/".
  EnumerateDir(
      IncludeTrailingDelimiter(FCurDir),
      [](std::string_view name, bool isDir) { return isDir || IsVideoFile(name); },
      // A listed file is a video file: its text is its name without the extension.
      [&](const TFindData& d) {
        FList->Add(d.Name, d.IsDir ? d.Name.size() : d.Name.rfind('.'), d.IsDir);
      },
      // Nothing reads an entry's time, size or attributes, and a stat per entry would make
      // listing several times slower than the enumeration itself; they stay 0.
      TDirDetail::NameAndKind);
}

void TMainForm::ComposeList(TNkDIB& surface) {
  if (!FList) ReadDir();
  // The surface starts as the background, one pixel for one pixel: a 24-bit background is
  // copied whole, which costs one pass instead of clearing and then drawing.
  if (FBackGround.BitCount() == 24) {
    surface = FBackGround;
  } else {
    surface.SetPixelFormat24();
    surface.SetSize(FBackGround.Width(), FBackGround.Height());
    TNkDIBCanvas(surface).Draw(0, 0, FBackGround);
  }
  TNkDIBCanvas canvas(surface);
  DrawList(canvas, 0, 0);
}

void TMainForm::DrawList(TCanvas& canvas, int originX, int originY) {
  canvas.Font.Name = FConfig.DirList_Font;
  canvas.Font.Size = FConfig.DirList_FontSize;
  canvas.Brush.Style = TBrushStyle::Clear;
  canvas.Pen.Style = TPenStyle::Clear;
  const TPixelBuffer pixels = canvas.Target();
  const std::int64_t left = std::int64_t{FConfig.DirList_Left} - originX;
  const std::int64_t top = std::int64_t{FConfig.DirList_Top} - originY;
  const std::int64_t lineHeight = FConfig.DirList_LineHeight;
  const std::int64_t room =
      static_cast<std::int64_t>(FConfig.DirList_Width) - 2 * std::int64_t{FConfig.DirList_Margin};
  const int textHeight = canvas.TextHeight("Ag");
  const auto count = static_cast<std::int32_t>(FList->size());
  auto width = [&canvas](std::string_view s) { return canvas.TextWidth(s); };
  ForEachVisibleRow(top, lineHeight, FConfig.DirList_Lines, FTopIndex, FCursor, count,
                    pixels.Height, textHeight, [&](std::int32_t r) {
                      const std::int64_t y = top + r * lineHeight;
                      const std::int64_t idx = static_cast<std::int64_t>(FTopIndex) + r;
                      if (idx == FCursor)
                        BlendRect(pixels, ClampToInt(left), ClampToInt(y),
                                  ClampToInt(left + FConfig.DirList_Width - 1),
                                  ClampToInt(y + lineHeight - 1), FConfig.DirList_CursorCol);
                      if (idx < count) {
                        const auto i = static_cast<std::size_t>(idx);
                        canvas.Font.Color = FList->IsDir(i) ? FConfig.DirList_FontDirColor
                                                            : FConfig.DirList_FontColor;
                        canvas.TextOut(ClampToInt(left + FConfig.DirList_Margin), ClampToInt(y),
                                       ShortenText(FList->Text(i), room, width));
                      }
                    });
}

TPoint TMainForm::PictureOrigin() const {
  // The picture is centred; truncating division, so a picture one pixel wider than the
  // window sits at 0, not -1.
  return {(ClientWidth() - FBackGround.Width()) / 2, (ClientHeight() - FBackGround.Height()) / 2};
}

TRect TMainForm::BandArea(std::int32_t cursor) const {
  // The rectangle DrawList blends for the cursor on this row, corners included and in
  // either order as the configuration gives them, in window pixels.
  const TPoint origin = PictureOrigin();
  const std::int64_t row = std::int64_t{cursor} - FTopIndex;
  const std::int64_t x1 = std::int64_t{origin.x} + FConfig.DirList_Left;
  const std::int64_t y1 =
      std::int64_t{origin.y} + FConfig.DirList_Top + row * std::int64_t{FConfig.DirList_LineHeight};
  const std::int64_t x2 = x1 + FConfig.DirList_Width - 1;
  const std::int64_t y2 = y1 + FConfig.DirList_LineHeight - 1;
  const std::int64_t l = std::max<std::int64_t>(std::min(x1, x2), 0);
  const std::int64_t t = std::max<std::int64_t>(std::min(y1, y2), 0);
  const std::int64_t r = std::min<std::int64_t>(std::max(x1, x2) + 1, ClientWidth());
  const std::int64_t b = std::min<std::int64_t>(std::max(y1, y2) + 1, ClientHeight());
  if (r <= l || b <= t) return {};
  return {static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b)};
}

void TMainForm::FormPaint() {
  ++paintCount_;
  if (!FList) ReadDir();
  // Only the part of the picture inside the area being painted is composed, straight into
  // the window surface: the same pixels ComposeList gives there, at the cost of that area
  // whatever the picture's size.
  const TPixelBuffer& back = Canvas().Target();
  const TRect clip = Canvas().ClipRect();
  const TPoint origin = PictureOrigin();
  const std::int64_t x = origin.x, y = origin.y;
  const std::int64_t l = std::max<std::int64_t>(x, clip.Left);
  const std::int64_t t = std::max<std::int64_t>(y, clip.Top);
  const std::int64_t r = std::min<std::int64_t>(x + FBackGround.Width(), clip.Right);
  const std::int64_t b = std::min<std::int64_t>(y + FBackGround.Height(), clip.Bottom);
  if (back.Bits == nullptr || r <= l || b <= t) return;
  TCanvas view(TPixelBuffer{back.Bits + t * back.Stride + back.BytesPerPixel * l,
                            static_cast<int>(r - l), static_cast<int>(b - t), back.Stride,
                            back.BytesPerPixel});
  view.Draw(static_cast<int>(x - l), static_cast<int>(y - t), FBackGround);
  DrawList(view, static_cast<int>(l - x), static_cast<int>(t - y));
}

void TMainForm::DoKey(std::uint16_t code) {
  const std::string word = LookupCommand(FConfig.DirList_Key, code);
  std::int64_t delta = 0;
  bool repaint = false;
  const bool haveEntry = FList && !FList->empty();
  const TFileItem current =
      haveEntry && FCursor >= 0 && static_cast<std::size_t>(FCursor) < FList->size()
          ? (*FList)[static_cast<std::size_t>(FCursor)].Item
          : TFileItem{};
  const TFileItem* item = current.Name.empty() ? nullptr : &current;
  if (word == "SELECT") {
    if (item != nullptr) repaint = item->IsDir ? ChangeFolder(item->Name) : Play(*item);
  } else if (word == "CANCEL") {
    Cancel();
  } else if (word == "UP") {
    delta = -1;
  } else if (word == "DOWN") {
    delta = 1;
  } else if (word == "BACK") {
    repaint = ChangeFolder("..");
  } else if (word == "PGUP") {
    delta = PageDelta(FConfig.DirList_Lines, true);
  } else if (word == "PGDN") {
    delta = PageDelta(FConfig.DirList_Lines, false);
  } else if (word == "DELETE") {
    if (item != nullptr && !item->IsDir) repaint = Delete(*item);
  } else {
    return;
  }
  if (FList) {
    TCursorState s{FCursor, FTopIndex};
    if (SettleCursor(s, delta, static_cast<std::int32_t>(FList->size()), FConfig.DirList_Lines)) {
      // The cursor moved within the page: only its old and new bands change, so a key costs
      // two rows of the window instead of the whole of it.
      if (!repaint && s.TopIndex == FTopIndex) {
        const TRect before = BandArea(FCursor);
        FCursor = s.Cursor;
        Repaint(UnionRect(before, BandArea(FCursor)));
        return;
      }
      FCursor = s.Cursor;
      FTopIndex = s.TopIndex;
      repaint = true;
    }
  }
  if (repaint) Repaint();
}

std::string TMainForm::PathOf(const TFileItem& item) const {
  return FullPathName(IncludeTrailingDelimiter(FCurDir) + item.Name);
}

bool TMainForm::ChangeFolder(std::string step) {
  const std::string left = LastComponent(FCurDir);
  const std::string target =
      IncludeTrailingDelimiter(FullPathName(IncludeTrailingDelimiter(FCurDir) + step));
  if (!RootTestPasses(target, FConfig.DirRoot)) return false;
  FCurDir = target;
  ReadDir();
  FTopIndex = 0;
  FCursor = 0;
  if (step == "..") {
    std::int32_t index = 0;
    for (std::size_t i = 0; i < FList->size(); ++i)
      if (FList->Name(i) == left) index = static_cast<std::int32_t>(i);
    const TCursorState s =
        CursorOnLeftFolder(index, static_cast<std::int32_t>(FList->size()), FConfig.DirList_Lines);
    FCursor = s.Cursor;
    FTopIndex = s.TopIndex;
  }
  return true;
}

bool TMainForm::Play(const TFileItem& item) {
  Canvas().Brush.Style = TBrushStyle::Solid;
  Canvas().Brush.Color = clBlack;
  Canvas().Pen.Style = TPenStyle::Clear;
  Canvas().FillRect({0, 0, ClientWidth(), ClientHeight()});
  const std::string path = PathOf(item);
  if (VideoForm != nullptr) {
    VideoForm->FileName = path;
    VideoForm->Monitor = FConfig.Monitor;
    VideoForm->FlushSec = FConfig.Play_FlushSec;
    VideoForm->KeyMap = &FConfig.Play_Key;
    VideoForm->ShowModal();
  }
  return true;
}

bool TMainForm::Delete(const TFileItem& item) {
  if (DeleteDialog == nullptr) return false;
  const std::string path = PathOf(item);
  DeleteDialog->Monitor = FConfig.Monitor;
  DeleteDialog->Margin = FConfig.Dialog_Margin;
  DeleteDialog->FontName = FConfig.Dialog_Font;
  DeleteDialog->FontSize = FConfig.DialogFontSize;
  DeleteDialog->FontColor = FConfig.Dialog_FontColor;
  DeleteDialog->BackColor = FConfig.Dialog_BackColor;
  DeleteDialog->BorderColor = FConfig.Dialog_BorderColor;
  DeleteDialog->KeyMap = &FConfig.Dialog_Key;
  DeleteDialog->Prompt = "\"" + item.Name + "\"を削除しますか？";
  if (DeleteDialog->ShowModal() != mrOk) return false;
  if (DeleteFileChecked(path) == TDeleteResult::Deleted) {
    ReadDir();
  } else {
    DeleteDialog->Prompt = "エラーが発生しました";
    DeleteDialog->ShowModal();
  }
  return true;
}

void TMainForm::Cancel() {
  switch (FConfig.ExitMode) {
    case 1:
      LogOff();
      break;
    case 2:
      PowerOff();
      break;
    default:
      Application->Terminate();
      break;
  }
}

}  // namespace kv
