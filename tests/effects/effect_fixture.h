// A virtual PC with the library started, a host that logs every displayed
// frame (its time, mode, colours and a hash of video memory) and a way to
// put a picture file on drive C.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "screenlib/palette.h"
#include "screenlib/video.h"
#include "tests/screenlib/screen_fixture.h"
#include "tests/support/data_files.h"
#include "rtl/console.h"
#include "vpc/key_script.h"
#include "tests/support/test_host.h"

struct LoggedFrame {
  uint64_t ns;
  std::string mode;
  std::array<uint8_t, 768> dac;
  uint64_t screen_hash;  // the first 64000 bytes of the graphics window
};

inline uint64_t HashBytes(const uint8_t* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

class FrameLogHost final : public TestHost {
 public:
  explicit FrameLogHost(std::vector<LoggedFrame>* log,
                        std::function<void(size_t)>* hook)
      : log_(log), hook_(hook) {}
  void Present(const vpc::host::Frame& frame) override {
    log_->push_back({frame.virtual_ns, frame.mode_name, vpc::Pc().vga().dac(),
                     HashBytes(video::VgaScreen(), 64000)});
    if (*hook_) (*hook_)(log_->size() - 1);
  }

 private:
  std::vector<LoggedFrame>* log_;
  std::function<void(size_t)>* hook_;
};

using Screen64k = std::vector<uint8_t>;

class EffectTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    BootWith({});
  }

  // Keys typed at virtual seconds; a fixed clock keeps timed waits exact.
  void BootWith(const std::vector<std::pair<double, std::string>>& keys,
                vpc::MachineProfile profile = vpc::DefaultMachineProfile()) {
    vpc::Settings s;
    s.clock = vpc::TimeOfDay{12, 0, 0, 0};
    s.profile = std::move(profile);
    for (const auto& [seconds, name] : keys) {
      s.keys.push_back({static_cast<uint64_t>(seconds * 1e9), *vpc::KeyStrokeFromName(name)});
    }
    Boot(std::move(s));
    pc_->SetHost(std::make_unique<FrameLogHost>(&log_, &on_present_));
  }

  // Starts the next step just after a retrace, as a frame loop would.
  size_t Aligned() {
    video::WaitRetrace();
    return log_.size();
  }

  Screen64k ScreenCopy() const {
    return Screen64k(video::VgaScreen(), video::VgaScreen() + 64000);
  }
  // Copies of the screen as shown at the given displayed frames (indices
  // into log_).
  void KeepScreensAt(std::vector<size_t> frames, std::vector<Screen64k>* out) {
    on_present_ = [this, frames, out](size_t index) {
      for (size_t f : frames) {
        if (f == index) out->push_back(ScreenCopy());
      }
    };
  }

  // A 320 × 200 picture as a PCX file, palette in the file's 8-bit form.
  // In runs of one, bytes below C0h stand for themselves, so a picture of
  // such bytes is exactly the 64000 bytes of data the loader takes at most.
  void WritePcx(const std::string& name, const std::vector<uint8_t>& pixels,
                const palette::Palette256& colours) {
    MakeFile(name, data_files::Pcx([&pixels](int x, int y) { return pixels[320 * y + x]; },
                                   colours, 1));
  }

  bool HeapAllFree() const { return pc_->heap().FreeBytes() == pc_->heap().size(); }

  static int Round(double v) { return static_cast<int>(std::lround(v)); }

  std::vector<LoggedFrame> log_;
  std::function<void(size_t)> on_present_;
};
