#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "vpc/host/host.h"
#include "vpc/host/quietly.h"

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
