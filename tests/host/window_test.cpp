#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "vpc/host/host.h"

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
  struct Case {
    const char* driver;  // nullptr: let SDL choose
    const char* said;    // part of the reason
  };
  const Case cases[] = {{nullptr, "display"}, {"offscreen", "offscreen"}, {"dummy", "dummy"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.driver ? c.driver : "SDL's choice");
    if (c.driver) setenv("SDL_VIDEODRIVER", c.driver, 1);
    else unsetenv("SDL_VIDEODRIVER");
    std::string why;
    auto window = MakeWindow("test", "test", "", &why);
    EXPECT_EQ(window, nullptr);
    EXPECT_NE(why.find(c.said), std::string::npos) << why;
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
