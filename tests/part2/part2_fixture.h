// A virtual PC with the screen library and the sound kit started, and a
// host that hands each displayed frame to the test.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "music/music.h"
#include "soundkit/kit.h"
#include "tests/screenlib/screen_fixture.h"
#include "tests/vpc/vga_fixture.h"  // Rgb
#include "tests/support/test_host.h"

inline uint32_t PixelAt(const vpc::host::Frame& f, int x, int y) {
  return f.pixels[static_cast<size_t>(y) * f.width + x];
}

class WatchingHost final : public TestHost {
 public:
  explicit WatchingHost(std::function<void(const vpc::host::Frame&)> watch)
      : watch_(std::move(watch)) {}
  void Present(const vpc::host::Frame& frame) override { watch_(frame); }

 private:
  std::function<void(const vpc::host::Frame&)> watch_;
};

class Part2Test : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    StartKit();
  }
  void TearDown() override {
    soundkit::SoundStartup();
    ScreenTest::TearDown();
  }

  void Boot(vpc::Settings settings, uint8_t mode = 3) {
    ScreenTest::Boot(std::move(settings), mode);
    StartKit();
  }

  void StartKit() {
    soundkit::SoundStartup();
    music::CurrentModule = nullptr;
    music::CurrentPlayer = nullptr;
  }

  // Each displayed frame goes to `watch`; the top row of the last one in
  // a text mode is kept, for screens a restart clears.
  void Watch(std::function<void(const vpc::host::Frame&)> watch = nullptr) {
    pc_->SetHost(std::make_unique<WatchingHost>([this, watch](const vpc::host::Frame& f) {
      if (pc_->vga().IsTextMode()) shown_top_row_ = RowText(1);
      if (watch) watch(f);
    }));
  }
  std::string shown_top_row_;

  // A key typed at a virtual time, as VPC_KEYS gives it.
  static vpc::Settings KeyAt(double seconds, uint8_t ascii, uint8_t scan) {
    vpc::Settings settings;
    settings.keys.push_back({static_cast<uint64_t>(seconds * 1e9), {scan, ascii}});
    return settings;
  }
};
