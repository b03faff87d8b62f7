// A virtual PC with the library started on it, and a host that keeps what
// the VGA put out at the end of each frame.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "screenlib/fonts.h"
#include "screenlib/keyboard.h"
#include "screenlib/video.h"
#include "tests/vpc/machine_fixture.h"
#include "vpc/machine.h"
#include "tests/support/test_host.h"

struct ShownFrame {
  uint64_t virtual_ns;
  int width, height;
  std::array<uint8_t, 768> dac;
};

class RecordingHost final : public TestHost {
 public:
  explicit RecordingHost(std::vector<ShownFrame>* frames) : frames_(frames) {}
  void Present(const vpc::host::Frame& frame) override {
    frames_->push_back({frame.virtual_ns, frame.width, frame.height, vpc::Pc().vga().dac()});
  }

 private:
  std::vector<ShownFrame>* frames_;
};

class ScreenTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    StartLibrary();
  }

  void Boot(vpc::Settings settings, uint8_t mode = 3, bool rows50 = false) {
    MachineTest::Boot(std::move(settings), mode, rows50);
    StartLibrary();
  }

  void StartLibrary() {
    // Glyph tables outlive a machine: start each test with empty ones.
    fonts::Digits.glyphs = {};
    fonts::Scroller.glyphs = {};
    fonts::Picture.glyphs = {};
    video::Startup();
    keyboard::Startup();
  }

  void RecordFrames() { pc_->SetHost(std::make_unique<RecordingHost>(&frames_)); }

  // The exit code a run-time stop or exit inside `step` ended with, -1 if none.
  static int ExitCodeOf(const std::function<void()>& step) {
    try {
      step();
    } catch (const vpc::ProgramEnd& end) {
      return end.exit_code;
    }
    return -1;
  }

  uint8_t* Screen() { return video::VgaScreen(); }

  std::vector<ShownFrame> frames_;
};
