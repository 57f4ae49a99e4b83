// The list's SELECT on a file: what it hands the player, the keys pressed while the clip
// opens, and the keys pressed right after the player closed.
#include <chrono>
#include <optional>
#include <thread>

#include "korvalen/list/list_form.h"
#include "tests/form/player_support.h"

namespace kv::test {
namespace {

// ---- the list's SELECT on a file ----

TEST_F(PlayerTest, SelectOnAFileHandsOverAndRepaintsTheListAfter) {
  MakeDir("root");
  fs::copy_file(Clip("clip.avi"), Path("root/clip.avi"));
  WriteBmp24(Path("bg.bmp"), 64, 48, [](int, int) { return Rgb{0, 100, 200}; });
  WriteIni("[Config]\nDirRoot=" + Path("root") +
           "\nBackGround=bg.bmp\nPlay_FlushSec=7\nMonitor=0\n"
           "[DirList_Key]\n0D=SELECT\n[Play_Key]\n1B=STOP\n");
  auto owned = std::make_unique<MediaSession>();
  MediaSession* session = owned.get();
  const KorvalenForms forms = CreateKorvalenForms(*app_, ExePath(), std::move(owned));
  ListForm* listForm = &forms.list;
  CountPaints(*listForm);
  ASSERT_TRUE(PumpUntil([&] { return !listForm->GetState().busy; }, 10)) << "the folder listed";
  PlayerForm* video = &forms.player;
  SDL_Window* list = listForm->EnsureNativeWindow();
  auto centre = [&] {
    SDL_Surface* s = SDL_GetWindowSurface(list);
    Uint32 pixel;
    std::memcpy(&pixel, static_cast<Uint8*>(s->pixels) + (s->h / 2) * s->pitch + (s->w / 2) * 4, 4);
    Uint8 r, g, b;
    SDL_GetRGB(pixel, s->format, &r, &g, &b);
    return Rgb{r, g, b};
  };
  ASSERT_EQ(centre(), (Rgb{0, 100, 200}));

  int paintsDuring = -1;
  Rgb listDuring{-1, -1, -1};
  ModalScript script;
  script.Until("playback", [&] { return session->Loaded(); }).Do([&] {
    EXPECT_EQ(video->clipPath, Path("root/clip.avi"));
    EXPECT_EQ(video->monitorIndex, listForm->GetState().config.monitor);
    EXPECT_EQ(video->skipStep, std::chrono::seconds(7));
    EXPECT_EQ(video->keyBindings, &listForm->GetState().config.player.keys);
    listDuring = centre();
    paintsDuring = paints_;
    // Esc through the handed-over key bindings closes the player.
    PushKey(SDL_SCANCODE_ESCAPE, SDL_GetWindowID(video->EnsureNativeWindow()));
  });
  script.Drive(*video, [&] { listForm->DoKey(0x0D); });
  ASSERT_TRUE(script.Finished()) << "the player was not shown with a loaded file";
  EXPECT_FALSE(video->Visible());
  EXPECT_EQ(listDuring, (Rgb{0, 0, 0})) << "the list is covered with black while the player plays";
  EXPECT_GT(paints_, paintsDuring) << "the list is repainted after";
  EXPECT_EQ(centre(), (Rgb{0, 100, 200}));
  EXPECT_TRUE(errors_.empty());
}

TEST_F(PlayerTest, KeysPressedWhileTheClipOpensBelongToThePlayer) {
  // Keys pressed during SELECT reach the window that had the focus, the list, while the
  // player opens its file; they wait for the player as in a message queue.
  MakeDir("root");
  fs::copy_file(Clip("clip.avi"), Path("root/clip.avi"));
  WriteIni("[Config]\nDirRoot=" + Path("root") +
           "\n[DirList_Key]\n0D=SELECT\n[Play_Key]\n20=PLAY\n1B=STOP\n");
  const KorvalenForms forms = CreateKorvalenForms(*app_, ExePath());
  ListForm* listForm = &forms.list;
  ASSERT_TRUE(PumpUntil([&] { return !listForm->GetState().busy; }, 10)) << "the folder listed";
  const std::uint32_t list = SDL_GetWindowID(listForm->EnsureNativeWindow());
  PushKey(SDL_SCANCODE_SPACE, list);
  PushKey(SDL_SCANCODE_ESCAPE, list);
  listForm->DoKey(0x0D);
  EXPECT_EQ(forms.player.Result(), ModalResult::Stopped)
      << "STOP closed it, not the end of the clip";
  // STOP does not wait for the clip to open (a share may never answer): the PLAY before it
  // waited for the player and went with it.
  EXPECT_FALSE(forms.player.PausedByPlay());
  EXPECT_FALSE(forms.player.Visible());
  EXPECT_TRUE(errors_.empty());
  // Once the player is gone the list has its keys again.
  EXPECT_TRUE(listForm->Enabled());
}

// A STOP pressed just as the clip ends by itself reaches the list, not the player: the list
// drops keys for 0.7 s after such an end, so Esc bound to STOP and CANCEL does not quit.
class KeysAfterTheEndTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    MakeDir("root");
    fs::copy_file(Clip("clip.avi"), Path("root/a clip.avi"));
    WriteFile("root/b.avi");
    WriteFile("root/c.avi");
    WriteIni("[Config]\nDirRoot=" + Path("root") +
             "\n[DirList_Key]\n0D=SELECT\n1B=CANCEL\n28=DOWN\n[Play_Key]\n1B=STOP\n");
    auto session = std::make_unique<MediaSession>();
    listSession_ = session.get();
    forms_.emplace(CreateKorvalenForms(*app_, ExePath(), std::move(session)));
    // The folder is listed on a thread of its own; SELECT before it arrives plays nothing.
    ASSERT_TRUE(PumpUntil([&] { return !List().GetState().busy; }, 10)) << "the folder listed";
  }
  ListForm& List() { return forms_->list; }
  std::uint32_t ListWindow() { return SDL_GetWindowID(List().EnsureNativeWindow()); }
  std::int32_t Cursor() { return List().GetState().cursor.cursor; }
  // Plays the clip by SELECT; the player has closed when this returns.
  void SelectTheClip() {
    List().DoKey(0x0D);
    closed_ = std::chrono::steady_clock::now();
  }
  // Seconds since SELECT returned, just after the player closed.
  double SinceClosed() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - closed_).count();
  }

  std::optional<KorvalenForms> forms_;
  MediaSession* listSession_ = nullptr;  // the one the list's player plays through
  std::chrono::steady_clock::time_point closed_{};
};

TEST_F(KeysAfterTheEndTest, KeysRightAfterAClipEndedByItselfAreDropped) {
  SelectTheClip();  // plays the 2-second clip to its end
  ASSERT_EQ(forms_->player.Result(), ModalResult::PlayedToEnd) << "the clip ended by itself";
  // Esc (STOP in the player, CANCEL in the list) and Down, pressed right after the end.
  PushKey(SDL_SCANCODE_ESCAPE, ListWindow());
  PushKey(SDL_SCANCODE_DOWN, ListWindow());
  PumpFor(0.1);
  List().DoKey(0x28);
  ASSERT_LT(SinceClosed(), 0.6) << "the keys came too late to test the drop";
  EXPECT_FALSE(app_->Terminated()) << "Esc right after the end quit the list";
  EXPECT_EQ(Cursor(), 0) << "Down right after the end moved the cursor";
  // Past 0.7 s the list obeys again.
  while (SinceClosed() < 0.75) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  PushKey(SDL_SCANCODE_DOWN, ListWindow());
  PumpUntil([&] { return Cursor() == 1; }, 2);
  EXPECT_EQ(Cursor(), 1);
  PushKey(SDL_SCANCODE_ESCAPE, ListWindow());
  EXPECT_TRUE(PumpUntil([&] { return app_->Terminated(); }, 2));
  EXPECT_TRUE(errors_.empty());
}

TEST_F(KeysAfterTheEndTest, KeysRightAfterStopAreNotDropped) {
  ModalScript script;
  script.Until("playback", [&] { return forms_->player.Visible() && listSession_->Loaded(); })
      .Do([&] {
        PushKey(SDL_SCANCODE_ESCAPE, SDL_GetWindowID(forms_->player.EnsureNativeWindow()));
      });
  script.Drive(forms_->player, [&] { SelectTheClip(); });
  ASSERT_TRUE(script.Finished());
  EXPECT_EQ(forms_->player.Result(), ModalResult::Stopped) << "STOP closed it";
  List().DoKey(0x28);
  EXPECT_EQ(Cursor(), 1) << "the list obeys at once after STOP";
}

}  // namespace
}  // namespace kv::test
