// The program's window when it takes no more pictures: the program ends, saying why, rather
// than go on showing nothing.
#include <SDL.h>
#include <dlfcn.h>

#include <string>

#include "platform/framework/application.h"
#include "platform/framework/form.h"
#include "tests/form/form_support.h"

namespace {

// While set, the toolkit cannot make a window's picture, as when memory for it runs out or
// the display refuses it; the window sizes a form allows never make that happen by themselves.
bool surfaceRefused = false;

}  // namespace

// Stands in for the toolkit's own function in this test program, which the framework calls.
// NOLINTNEXTLINE(readability-identifier-naming): the toolkit names it
extern "C" SDL_Surface* SDL_GetWindowSurface(SDL_Window* window) {
  using GetWindowSurface = SDL_Surface* (*)(SDL_Window*);
  static const auto real =
      reinterpret_cast<GetWindowSurface>(dlsym(RTLD_NEXT, "SDL_GetWindowSurface"));
  if (surfaceRefused) {
    SDL_SetError("Out of memory");
    return nullptr;
  }
  return real(window);
}

namespace kv::test {
namespace {

using UnpresentableWindowTest = FormTest;
using FormBoundsTest = FormTest;

TEST_F(FormBoundsTest, BoundsComeBackAsSetWithEachSideHeldWithinTheWindowSystemsLimit) {
  const struct {
    const char* what;
    Rect set, expected;
  } cases[] = {
      {"an ordinary box", {10, 20, 110, 70}, {10, 20, 110, 70}},
      {"off the first monitor's origin", {-300, -20, -100, 0}, {-300, -20, -100, 0}},
      {"no width", {5, 5, 5, 50}, {5, 5, 6, 50}},
      {"inverted", {50, 50, 0, 0}, {50, 50, 51, 51}},
      {"wider than an int holds",
       {-2'000'000'000, 0, 2'000'000'000, 10},
       {-2'000'000'000, 0, -2'000'000'000 + 32767, 10}},
  };
  Form form;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    form.SetBounds(c.set);
    EXPECT_EQ(form.Bounds(), c.expected);
  }
}

// The error box would be drawn in that same window, so none is shown: the message loop ends
// and Run throws the reason, which main reports on stderr before it ends with status 1.
TEST_F(UnpresentableWindowTest, AWindowThatTakesNoMorePicturesEndsTheProgramWithItsReason) {
  Form form;
  form.SetBounds({0, 0, 320, 240});
  form.Show();
  PumpFor(0);
  ASSERT_FALSE(Application::Current()->Terminated()) << "an ordinary window is drawn";

  surfaceRefused = true;
  form.Repaint();
  PumpFor(0);
  surfaceRefused = false;
  EXPECT_TRUE(Application::Current()->Terminated());
  EXPECT_TRUE(errors_.empty()) << "an error box in a window that shows nothing";
  try {
    Application::Current()->Run();
    ADD_FAILURE() << "Run returned as if the program had ended normally";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot draw into the window: Out of memory");
  }
  form.Hide();
}

}  // namespace
}  // namespace kv::test
