// The player's speed goals, each beside a bare libmpv handle given the same file, the same
// options and the same renderer in the same run:
//   - SELECT on a file to its first video frame on screen: within 1.2x libmpv's own time from
//     a new handle to the first rendered frame;
//   - process CPU (user + system) while a 1080p clip plays: within 1.1x libmpv rendering every
//     frame the same way.
// Runs on SDL's offscreen driver, where the video window draws through libmpv's software
// renderer into the window surface; the bare handle renders through the same API into a
// buffer of the same size. The clip (1080p MPEG-4 Part 2 with MP3 sound) is made by ffmpeg
// when the program starts.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <mpv/client.h>
#include <mpv/render.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "korvalen/list/list_form.h"
#include "korvalen/player/player_form.h"
#include "platform/framework/application.h"
#include "platform/media/media_session.h"
#include "platform/media/video_renderer.h"
#include "tests/fixtures/media_switches.h"
#include "tests/fixtures/watchdog.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// How long the CPU cases watch playback; the clip is longer, so it never ends inside.
constexpr double kPlaySeconds = 5.0;
constexpr double kClipSeconds = 10.0;
// A case that sees no picture by then reports an error instead of hanging.
constexpr double kGiveUpSeconds = 30.0;
constexpr std::uint16_t kSelectKey = 0x0D;

void UseOffscreen() {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// User plus system time of the whole process, libmpv's threads included.
double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

// The program's folder as the folder list sees it: an INI that binds SELECT and STOP, and a
// root holding the one clip. Made once, removed at exit.
class Tree {
 public:
  Tree() {
    dir_ = fs::temp_directory_path() / ("kv-bench-player-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "root");
    std::ofstream(dir_ / "korvalen.ini") << "[Config]\nDirRoot=" << (dir_ / "root").string()
                                         << "\n[DirList_Key]\n0D=SELECT\n[Play_Key]\n1B=STOP\n";
    const std::string seconds = std::to_string(static_cast<int>(kClipSeconds));
    const std::string cmd =
        "ffmpeg -hide_banner -loglevel error -nostdin -y"
        " -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=" +
        seconds + " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + seconds +
        " -c:v mpeg4 -q:v 4 -c:a libmp3lame -b:a 128k -shortest '" + Clip() + "'";
    ok_ = std::system(cmd.c_str()) == 0 && fs::file_size(Clip()) > 0;
    // Write-back of the fresh clip must not run into the first measurements.
    ::sync();
  }
  ~Tree() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  bool Ok() const { return ok_; }
  std::string Exe() const { return (dir_ / "korvalen").string(); }
  std::string Clip() const { return (dir_ / "root" / "clip1080.avi").string(); }

 private:
  fs::path dir_;
  bool ok_ = false;
};

const Tree& SharedTree() {
  static const Tree tree;
  return tree;
}

// Whether a 32-bit picture shows anything but black: a coarse grid of samples is enough for
// the test picture, which is coloured nearly everywhere.
bool ShowsPicture(const std::uint8_t* pixels, int w, int h, std::size_t stride) {
  for (int gy = 1; gy < 16; ++gy) {
    const std::uint8_t* row = pixels + stride * static_cast<std::size_t>(h * gy / 16);
    for (int gx = 1; gx < 16; ++gx) {
      const std::uint8_t* p = row + 4 * static_cast<std::size_t>(w * gx / 16);
      if ((p[0] | p[1] | p[2]) > 16) return true;
    }
  }
  return false;
}

bool WindowShowsPicture(SDL_Window* window) {
  SDL_Surface* s = SDL_GetWindowSurface(window);
  if (s == nullptr || s->format->BytesPerPixel != 4) return false;
  return ShowsPicture(static_cast<const std::uint8_t*>(s->pixels), s->w, s->h,
                      static_cast<std::size_t>(s->pitch));
}

// The size the player covers: the first monitor's full bounds, asked once, outside any
// application object.
SDL_Rect MonitorBounds() {
  static const SDL_Rect bounds = [] {
    SDL_Rect r{0, 0, 1024, 768};
    if (SDL_Init(SDL_INIT_VIDEO) == 0) {
      SDL_GetDisplayBounds(0, &r);
      SDL_Quit();
    }
    return r;
  }();
  return bounds;
}

// The folder list with the player behind it, on the offscreen driver. Every present of the
// video window goes through `onPresent` after the picture is drawn.
struct Korvalen {
  kv::Application app;
  kv::ListForm* list = nullptr;
  kv::PlayerForm* player = nullptr;
  kv::MediaSession* session = nullptr;  // the player's, watched for its loaded clip
  std::vector<std::string> errors;
  std::function<void()> onPresent;

  explicit Korvalen(const Tree& tree) {
    app.title = "Korvalen";
    app.onErrorBox = [this](const std::string&, const std::string& text) {
      errors.push_back(text);
    };
    auto owned = std::make_unique<kv::MediaSession>();
    session = owned.get();
    const kv::KorvalenForms forms = kv::CreateKorvalenForms(app, tree.Exe(), std::move(owned));
    list = &forms.list;
    player = &forms.player;
    if (list->GetState().entries == nullptr) list->ReadFolder();
    std::function<void()> paint = player->customPresent;
    player->customPresent = [this, paint] {
      if (paint) paint();
      if (onPresent) onPresent();
    };
  }

  // The hook may name the caller's locals; it must not outlive them while the forms go.
  ~Korvalen() { onPresent = nullptr; }
  Korvalen(const Korvalen&) = delete;
  Korvalen& operator=(const Korvalen&) = delete;

  bool HasPicture() {
    return session->Loaded() && WindowShowsPicture(player->EnsureNativeWindow());
  }

  // SELECT on the clip; returns once the player has closed again.
  bool Select(benchmark::State& state) {
    bool gaveUp = false;
    {
      // A show that never reaches its goal is ended from the user-interface thread.
      kv::test::Watchdog dog(kGiveUpSeconds, [this] { player->Done(kv::ModalResult::Cancel); });
      list->DoKey(kSelectKey);
      gaveUp = dog.Fired();
    }
    if (!errors.empty()) {
      state.SkipWithError(("the player reported: " + errors.front()).c_str());
      return false;
    }
    if (gaveUp) {
      state.SkipWithError("the player showed no picture in time");
      return false;
    }
    return true;
  }
};

// A bare libmpv handle with the player's options, rendering through the software render API
// into a buffer the size of the monitor. Lives on one thread: libmpv's wake-ups only signal.
class BareMpv {
 public:
  explicit BareMpv(SDL_Rect size) : w_(size.w), h_(size.h) {
    stride_ = (static_cast<std::size_t>(w_) * 4 + 63) & ~std::size_t{63};
    buffer_.resize(stride_ * static_cast<std::size_t>(h_));
    mpv_ = mpv_create();
    if (mpv_ == nullptr) throw std::runtime_error("mpv_create failed");
    // The player's own option set, so the bare handle starts from the same place.
    for (const auto& [name, value] : kv::MediaSession::DefaultOptions())
      Check(mpv_set_option_string(mpv_, name, value));
    mpv_set_wakeup_callback(mpv_, Wake, this);
    Check(mpv_initialize(mpv_));
    char api[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, api},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    Check(mpv_render_context_create(&ctx_, mpv_, params));
    mpv_render_context_set_update_callback(ctx_, Wake, this);
  }
  ~BareMpv() {
    if (ctx_ != nullptr) mpv_render_context_free(ctx_);
    mpv_terminate_destroy(mpv_);
  }
  BareMpv(const BareMpv&) = delete;
  BareMpv& operator=(const BareMpv&) = delete;

  void Load(const std::string& path) {
    const char* cmd[] = {"loadfile", path.c_str(), nullptr};
    Check(mpv_command(mpv_, cmd));
  }

  // Waits for the next wake-up, handles the events and renders a new frame if there is one.
  // Returns whether a frame was rendered; throws when the file failed.
  bool Step(Clock::time_point deadline) {
    {
      std::unique_lock lock(mutex_);
      if (!cv_.wait_until(lock, deadline, [this] { return woken_; }))
        throw std::runtime_error("no frame in time");
      woken_ = false;
    }
    for (;;) {
      const mpv_event* ev = mpv_wait_event(mpv_, 0);
      if (ev->event_id == MPV_EVENT_NONE) break;
      if (ev->event_id == MPV_EVENT_END_FILE) {
        const auto* end = static_cast<const mpv_event_end_file*>(ev->data);
        if (end->reason == MPV_END_FILE_REASON_ERROR)
          throw std::runtime_error(mpv_error_string(end->error));
      }
    }
    if ((mpv_render_context_update(ctx_) & MPV_RENDER_UPDATE_FRAME) == 0) return false;
    int size[2] = {w_, h_};
    char format[] = "bgr0";
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride_},
                                 {MPV_RENDER_PARAM_SW_POINTER, buffer_.data()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    Check(mpv_render_context_render(ctx_, params));
    return true;
  }

  bool HasPicture() const { return ShowsPicture(buffer_.data(), w_, h_, stride_); }

 private:
  static void Wake(void* self) {
    auto* b = static_cast<BareMpv*>(self);
    {
      std::lock_guard lock(b->mutex_);
      b->woken_ = true;
    }
    b->cv_.notify_one();
  }
  static void Check(int rc) {
    if (rc < 0) throw std::runtime_error(mpv_error_string(rc));
  }

  int w_, h_;
  std::size_t stride_;
  std::vector<std::uint8_t> buffer_;
  mpv_handle* mpv_ = nullptr;
  mpv_render_context* ctx_ = nullptr;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool woken_ = false;
};

bool PrepareClip(benchmark::State& state) {
  if (SharedTree().Ok()) return true;
  state.SkipWithError("ffmpeg could not make the 1080p clip");
  return false;
}

// ---- SELECT to the first frame ----

void BM_MpvFirstFrame(benchmark::State& state) {
  if (!PrepareClip(state)) return;
  UseOffscreen();
  const SDL_Rect size = MonitorBounds();
  for (auto _ : state) {
    try {
      const auto start = Clock::now();
      const auto deadline = start + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(kGiveUpSeconds));
      BareMpv mpv(size);
      mpv.Load(SharedTree().Clip());
      while (!(mpv.Step(deadline) && mpv.HasPicture())) {
      }
      state.SetIterationTime(Seconds(Clock::now() - start));
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      break;
    }
  }
}
BENCHMARK(BM_MpvFirstFrame)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_SelectToFirstFrame(benchmark::State& state) {
  if (!PrepareClip(state)) return;
  UseOffscreen();
  Korvalen k(SharedTree());
  // The software renderer, as on the bare side, and a window surface the picture test reads.
  const kv::test::MediaSwitches software({}, true);
  std::optional<Clock::time_point> firstFrame;
  k.onPresent = [&] {
    if (!firstFrame && k.HasPicture()) {
      firstFrame = Clock::now();
      k.player->Done(kv::ModalResult::Stopped);
    }
  };
  for (auto _ : state) {
    firstFrame.reset();
    const auto start = Clock::now();
    if (!k.Select(state)) break;
    if (!firstFrame) {
      state.SkipWithError("the player closed before its first picture");
      break;
    }
    state.SetIterationTime(Seconds(*firstFrame - start));
  }
}
BENCHMARK(BM_SelectToFirstFrame)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// ---- CPU while playing ----

// What one watched stretch of playback cost: counters beside the manual time, which is the
// process CPU seconds spent in the stretch.
struct PlayWindow {
  Clock::time_point wallStart;
  double cpuStart = 0;
  int frames = 0;
  double wall = 0, cpu = 0;

  void Begin() {
    wallStart = Clock::now();
    cpuStart = ProcessCpuSeconds();
    frames = 0;
  }
  // Counts a frame; true once the stretch is over (and then measured).
  bool Frame() {
    ++frames;
    const double elapsed = Seconds(Clock::now() - wallStart);
    if (elapsed < kPlaySeconds) return false;
    wall = elapsed;
    cpu = ProcessCpuSeconds() - cpuStart;
    return true;
  }
  void Report(benchmark::State& state) const {
    state.SetIterationTime(cpu);
    state.counters["cpu_load"] = cpu / wall;
    state.counters["fps"] = frames / wall;
  }
};

void BM_MpvPlayCpu(benchmark::State& state) {
  if (!PrepareClip(state)) return;
  UseOffscreen();
  const SDL_Rect size = MonitorBounds();
  for (auto _ : state) {
    try {
      const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                               std::chrono::duration<double>(kGiveUpSeconds));
      BareMpv mpv(size);
      mpv.Load(SharedTree().Clip());
      while (!(mpv.Step(deadline) && mpv.HasPicture())) {
      }
      PlayWindow window;
      window.Begin();
      for (;;)
        if (mpv.Step(deadline) && window.Frame()) break;
      window.Report(state);
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      break;
    }
  }
}
BENCHMARK(BM_MpvPlayCpu)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_PlayerPlayCpu(benchmark::State& state) {
  if (!PrepareClip(state)) return;
  UseOffscreen();
  Korvalen k(SharedTree());
  const kv::test::MediaSwitches software({}, true);  // switches live in the application
  PlayWindow window;
  bool started = false, over = false;
  k.onPresent = [&] {
    if (over || !k.session->Loaded()) return;
    if (!started) {
      if (!k.HasPicture()) return;
      started = true;
      window.Begin();
      return;
    }
    if (window.Frame()) {
      over = true;
      k.player->Done(kv::ModalResult::Stopped);
    }
  };
  for (auto _ : state) {
    started = over = false;
    if (!k.Select(state)) break;
    window.Report(state);
  }
}
BENCHMARK(BM_PlayerPlayCpu)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Under LeakSanitizer: libmpv's SDL sound output leaves SDL's audio bookkeeping behind on
// every handle it closes (about 90 bytes), in code that is neither ours nor fixable here.
// SDL is built without frame pointers, so only the slow unwinder sees libmpv in the stack.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libmpv.so\n";
}
extern "C" const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}

int main(int argc, char** argv) {
  // The cases' repetitions run shuffled among each other, so that the drifts of a shared
  // machine fall on both sides of a comparison alike; a flag given on the command line wins.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
