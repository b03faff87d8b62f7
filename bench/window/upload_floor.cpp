// The floor a window's picture costs: a 1280 x 960 window surface (shared
// memory with the X server, as the launcher's window draws) into which
// ROWS rows change every frame and only those rows are sent, at the VGA's
// 70.086 Hz, for SECONDS. Nothing is scaled, no program runs: whatever a
// show costs beyond this is ours. Timed from outside (window-share.sh).
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "--help") == 0) {
    std::printf("usage: bench_upload_floor SECONDS ROWS\n"
                "Changes ROWS of a 1280x960 window's 960 rows 70.086 times a second\n"
                "for SECONDS and sends just those rows to the display.\n");
    return argc == 2 ? 0 : 2;
  }
  const double seconds = std::atof(argv[1]);
  const int rows = std::atoi(argv[2]);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bench_upload_floor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        1280, 960, 0);
  SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
  if (!surface || surface->format->BytesPerPixel != 4) {
    std::fprintf(stderr, "bench_upload_floor: no 32-bit window surface: %s\n", SDL_GetError());
    return 1;
  }
  using Clock = std::chrono::steady_clock;
  const auto slot = std::chrono::nanoseconds(1000000000LL * 500 / 35043);
  const auto start = Clock::now();
  const long frames = static_cast<long>(seconds * 35043 / 500);
  for (long frame = 0; frame < frames; ++frame) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {}
    if (rows > 0) {
      SDL_LockSurface(surface);
      for (int y = 0; y < rows && y < surface->h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                static_cast<size_t>(y) * surface->pitch);
        const uint32_t colour = static_cast<uint32_t>(frame * 2654435761u + y) & 0xFFFFFF;
        for (int x = 0; x < surface->w; ++x) row[x] = colour;
      }
      SDL_UnlockSurface(surface);
      const SDL_Rect changed{0, 0, surface->w, rows < surface->h ? rows : surface->h};
      SDL_UpdateWindowSurfaceRects(window, &changed, 1);
    }
    std::this_thread::sleep_until(start + slot * (frame + 1));
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
