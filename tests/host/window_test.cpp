#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vpc/host/host.h"
#include "vpc/host/picture_gate.h"
#include "vpc/host/quietly.h"
#include "vpc/host/scaling.h"
#include "vpc/host/sdl_presenter.h"

namespace vpc::host {
namespace {

// Restores an environment variable when the test ends.
class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* v = getenv(name)) saved_ = v, had_ = true;
  }
  ~EnvGuard() {
    if (had_) setenv(name_, saved_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::string saved_;
  bool had_ = false;
};

// Without a display SDL still "opens a window" on its offscreen or dummy
// driver; the window backend must see through that and refuse.
TEST(Window, NoDisplayMeansNoWindow) {
  EnvGuard display("DISPLAY"), wayland("WAYLAND_DISPLAY"), driver("SDL_VIDEODRIVER");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  // SDL's stand-ins for a display are its own affair: the reason is the
  // same plain words whichever SDL picked.
  for (const char* driver : {static_cast<const char*>(nullptr), "offscreen", "dummy"}) {
    SCOPED_TRACE(driver ? driver : "SDL's choice");
    if (driver) setenv("SDL_VIDEODRIVER", driver, 1);
    else unsetenv("SDL_VIDEODRIVER");
    std::string why;
    auto window = MakeWindow("test", "test", "", &why);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(why, "no display");
  }
}

// What a library prints inside Quietly, through stdio or straight to the
// descriptor, goes nowhere; what comes after it reaches stderr again, and
// the call's result comes back.
TEST(Window, QuietlySilencesOnlyTheCallItWraps) {
  fflush(stderr);
  FILE* seen = tmpfile();
  ASSERT_NE(seen, nullptr);
  const int saved = dup(STDERR_FILENO);
  dup2(fileno(seen), STDERR_FILENO);
  const int result = Quietly([] {
    fprintf(stderr, "ALSA lib confmisc.c: cannot find card '0'\n");
    const char raw[] = "straight to the descriptor\n";
    if (write(STDERR_FILENO, raw, sizeof raw - 1) < 0) return -1;
    return 7;
  });
  fprintf(stderr, "playing silently\n");
  fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  EXPECT_EQ(result, 7);
  rewind(seen);
  char text[256] = {};
  const size_t n = fread(text, 1, sizeof text - 1, seen);
  fclose(seen);
  EXPECT_EQ(std::string(text, n), "playing silently\n");
}

// A 13h picture flashing as part two's beat does (the VGA shows a frame
// with its rows doubled, the lower half in new colours, then the picture
// at its own height again), through SDL's own drawing of both kinds on
// its offscreen display: after each picture the window shows exactly that
// picture drawn whole, whatever of it went up.
TEST(Window, PicturesThatFlipHeightShowAsDrawnWhole) {
  EnvGuard driver("SDL_VIDEODRIVER"), render("SDL_RENDER_DRIVER");
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  constexpr int kOutW = 1280, kOutH = 960;
  auto picture = [](int height, uint32_t tint_top, uint32_t tint_bottom, uint64_t number) {
    Frame f;
    f.width = 320;
    f.height = height;
    f.picture = number;
    f.pixels.resize(static_cast<size_t>(320) * height);
    for (int y = 0; y < height; ++y) {
      // Rows in pairs when doubled, so that the doubled frame is the
      // picture's own rows twice; its colours change between the two of
      // one pair, as a colour set mid-frame does.
      const int row = height == 400 ? y / 2 : y;
      const uint32_t tint = y < height / 2 + (height == 400) ? tint_top : tint_bottom;
      for (int x = 0; x < 320; ++x)
        f.pixels[static_cast<size_t>(y) * 320 + x] =
            ((static_cast<uint32_t>(x * 7 + row * 13) * 2654435761u) & 0x3F3F3F) | tint;
    }
    return f;
  };
  const Frame frames[] = {
      picture(200, 0x000000, 0x000000, 1), picture(400, 0x000000, 0xC00000, 2),
      picture(200, 0xC00000, 0xC00000, 3), picture(200, 0xC00000, 0x0000C0, 4),
      picture(400, 0xC00000, 0xC00000, 5), picture(400, 0x00C000, 0xC00000, 6),
      picture(200, 0x000000, 0x000000, 7),
  };
  for (const char* renderer : {"", "software"}) {
    SCOPED_TRACE(*renderer ? renderer : "window surface");
    if (*renderer) setenv("SDL_RENDER_DRIVER", renderer, 1);
    else unsetenv("SDL_RENDER_DRIVER");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("test", 0, 0, kOutW, kOutH, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    std::string name, why;
    auto presenter = MakeSdlPresenter(window, ScaleMode::kSharp, &name, &why);
    ASSERT_NE(presenter, nullptr) << why;
    EXPECT_EQ(name, *renderer ? std::string("renderer ") + renderer : "surface");
    EXPECT_TRUE(presenter->DoubledAlike(320, 200));
    PictureGate gate(presenter.get());
    std::vector<uint32_t> seen(static_cast<size_t>(kOutW) * kOutH);
    for (const Frame& f : frames) {
      SCOPED_TRACE("picture " + std::to_string(f.picture));
      ASSERT_TRUE(gate.Offer(f));
      if (*renderer) {
        SDL_Renderer* r = SDL_GetRenderer(window);
        ASSERT_EQ(SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGB888, seen.data(), kOutW * 4),
                  0)
            << SDL_GetError();
      } else {
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        ASSERT_NE(surface, nullptr);
        for (int y = 0; y < kOutH; ++y)
          std::memcpy(&seen[static_cast<size_t>(y) * kOutW],
                      static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch, kOutW * 4);
      }
      const ScalePlan plan = PlanScale(ScaleMode::kSharp, f.width, f.height, kOutW, kOutH);
      ASSERT_EQ(plan.picture.w, kOutW);
      ASSERT_EQ(plan.picture.h, kOutH);
      Scaler fresh;
      fresh.Prepare(plan, f.width, f.height);
      std::vector<uint32_t> want(seen.size());
      fresh.Draw(f.pixels.data(), 0, kOutH - 1, want.data(), kOutW);
      size_t wrong = 0;
      for (size_t i = 0; i < seen.size(); ++i) wrong += (seen[i] & 0xFFFFFF) != want[i];
      EXPECT_EQ(wrong, 0u) << "pixels unlike the picture drawn whole";
    }
    presenter.reset();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

TEST(Headless, NeverWaitsTypesOrCloses) {
  auto host = MakeHeadless();
  ASSERT_NE(host, nullptr);
  EXPECT_FALSE(host->Interactive());
  Frame f;
  f.width = 2;
  f.height = 2;
  f.pixels.assign(4, 0xFFFFFF);
  const int16_t sound[4] = {1, 2, 3, 4};
  for (uint64_t t = 0; t < 3; ++t) {
    host->Present(f);
    host->QueueAudio(sound, 2);
    host->SyncTo(t * 3600'000'000'000ull);  // an hour a step: returns at once
    EXPECT_TRUE(host->TakeKeys().empty());
    EXPECT_FALSE(host->CloseRequested());
  }
}

}  // namespace
}  // namespace vpc::host
