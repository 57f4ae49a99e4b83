// floor_sdl: the least a program can do to show the list's picture, the floor the
// whole-process benchmark measures Korvalen against. It covers the screen with one window,
// blits a BMP through the window surface (no renderer, no GL) and, on each Down key, moves
// a band blended half and half with a colour one row down and updates its window.
//
//   floor_sdl BMP LEFT TOP WIDTH ROW_HEIGHT 0xRRGGBB
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Blends the band of row `row` into the surface, or puts the picture back under it.
void Band(SDL_Surface* picture, SDL_Surface* screen, SDL_Rect band, Uint32 rgb, bool blend) {
  const int x0 = (screen->w - picture->w) / 2, y0 = (screen->h - picture->h) / 2;
  SDL_Rect from{band.x, band.y, band.w, band.h};
  SDL_Rect to{band.x + x0, band.y + y0, band.w, band.h};
  SDL_BlitSurface(picture, &from, screen, &to);
  if (!blend) return;
  SDL_Rect clip{};
  if (!SDL_IntersectRect(&to, &screen->clip_rect, &clip)) return;
  const Uint8 r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  SDL_LockSurface(screen);
  for (int y = clip.y; y < clip.y + clip.h; ++y) {
    auto* p = static_cast<Uint32*>(screen->pixels) + y * (screen->pitch / 4) + clip.x;
    for (int x = 0; x < clip.w; ++x, ++p) {
      Uint8 pr, pg, pb;
      SDL_GetRGB(*p, screen->format, &pr, &pg, &pb);
      *p = SDL_MapRGB(screen->format, (pr + r) / 2, (pg + g) / 2, (pb + b) / 2);
    }
  }
  SDL_UnlockSurface(screen);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: floor_sdl BMP LEFT TOP WIDTH ROW_HEIGHT 0xRRGGBB\n");
    return 2;
  }
  SDL_Rect band{std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5])};
  const Uint32 rgb = static_cast<Uint32>(std::strtoul(argv[6], nullptr, 16));
  // The window surface is X11's own shared-memory image, not a texture through GL.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Rect bounds{};
  SDL_GetDisplayBounds(0, &bounds);
  SDL_Window* window = SDL_CreateWindow("floor", bounds.x, bounds.y, bounds.w, bounds.h,
                                        SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_Surface* picture = SDL_LoadBMP(argv[1]);
  if (window == nullptr || picture == nullptr) return 1;
  SDL_Surface* screen = SDL_GetWindowSurface(window);
  SDL_FillRect(screen, nullptr, 0);
  SDL_Rect at{(screen->w - picture->w) / 2, (screen->h - picture->h) / 2, 0, 0};
  SDL_BlitSurface(picture, nullptr, screen, &at);
  Band(picture, screen, band, rgb, true);
  SDL_UpdateWindowSurface(window);
  SDL_Event e;
  bool running = true;
  while (running && SDL_WaitEvent(&e)) {
    if (e.type == SDL_QUIT) running = false;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED)
      SDL_UpdateWindowSurface(window);
    if (e.type != SDL_KEYDOWN) continue;
    if (e.key.keysym.sym == SDLK_ESCAPE) running = false;
    if (e.key.keysym.sym == SDLK_DOWN) {
      Band(picture, screen, band, rgb, false);
      band.y += band.h;
      Band(picture, screen, band, rgb, true);
      SDL_UpdateWindowSurface(window);
    }
  }
  SDL_FreeSurface(picture);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
