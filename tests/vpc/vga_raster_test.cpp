// DAC entry 0 changed on every scan line, timed by the status port: the
// raster bars of a text screen, and the same in mode 13h.
#include <array>
#include <cmath>

#include "tests/vpc/vga_fixture.h"
#include "tests/support/test_host.h"

namespace {

// Keeps the frames the machine puts out at the end of each frame.
class FrameKeeper : public TestHost {
 public:
  explicit FrameKeeper(std::vector<vpc::host::Frame>* frames) : frames_(frames) {}
  void Present(const vpc::host::Frame& frame) override { frames_->push_back(frame); }

 private:
  std::vector<vpc::host::Frame>* frames_;
};

using LineColours = std::array<std::array<uint8_t, 3>, 360>;

// Three bars of 64 lines, red, green and blue, at the phases of a frame.
LineColours Bars(const std::array<int, 3>& phase) {
  LineColours c{};
  for (int b = 0; b < 3; ++b) {
    const double s = std::sin(2 * M_PI * phase[b] / 255) * 148;
    const int top = static_cast<int>(s < 0 ? std::ceil(s - 0.5) : std::floor(s + 0.5)) + 148;
    for (int k = 0; k < 32; ++k) {
      c[top + k][b] = static_cast<uint8_t>(2 * k);
      c[top + 32 + k][b] = static_cast<uint8_t>(63 - 2 * k);
    }
  }
  return c;
}

class VgaRasterTest : public VgaTest {
 protected:
  void KeepFrames() { pc_->SetHost(std::make_unique<FrameKeeper>(&frames_)); }

  // One frame of the loop: from the top of the display, entry L of the
  // table is written in the horizontal blanking of line L, red and green
  // before the wait and blue after it.
  void ShowBars(const LineColours& colours) {
    WaitRetrace();
    for (const auto& c : colours) {
      vpc::Out8(0x3C8, 0);
      vpc::Out8(0x3C9, c[0]);
      vpc::Out8(0x3C9, c[1]);
      while (vpc::In8(0x3DA) & 0x01) {}
      while (!(vpc::In8(0x3DA) & 0x01)) {}
      vpc::Out8(0x3C9, c[2]);
    }
  }

  // The colour each scan line of `frame` shows at column x.
  std::vector<uint32_t> Column(const vpc::host::Frame& frame, int x) const {
    std::vector<uint32_t> out;
    for (int y = 0; y < frame.height; ++y) out.push_back(At(frame, x, y));
    return out;
  }

  // What the lines show: line 0 the colour left from before, line L + 1
  // entry L, the lines below the table its last entry.
  static std::vector<uint32_t> Expected(uint32_t before, const LineColours& c, int lines) {
    std::vector<uint32_t> out{before};
    for (int y = 1; y < lines; ++y) {
      const auto& e = c[std::min(y - 1, 359)];
      out.push_back(Rgb(e[0], e[1], e[2]));
    }
    return out;
  }

  // The frame the machine put out at the next frame end.
  const vpc::host::Frame& NextFrame() {
    const size_t have = frames_.size();
    while (frames_.size() == have) vpc::In8(0x3DA);
    return frames_.back();
  }

  std::vector<vpc::host::Frame> frames_;
};

TEST_F(VgaRasterTest, TextScreenBarsShowAsTheirTableFromTheNextLineOn) {
  KeepFrames();
  const LineColours first = Bars({0, 15, 30});
  const LineColours second = Bars({1, 16, 31});
  // The bars start at lines 148, 201 and 248 of the table, then 152, 205, 250.
  EXPECT_EQ(first[148 + 31][0], 62);
  EXPECT_EQ(first[201 + 32][1], 63);
  EXPECT_EQ(first[248 + 63][2], 1);
  EXPECT_EQ(second[152 + 32][0], 63);
  EXPECT_EQ(second[205 + 32][1], 63);
  EXPECT_EQ(second[250 + 32][2], 63);

  ShowBars(first);
  const vpc::host::Frame one = NextFrame();
  ShowBars(second);
  const vpc::host::Frame two = NextFrame();
  ASSERT_EQ(one.height, 400);
  EXPECT_EQ(one.mode_name, "text80x25");
  EXPECT_EQ(Column(one, 20), Expected(Rgb(0, 0, 0), first, 400));
  EXPECT_EQ(Column(two, 20), Expected(Rgb(0, 0, 0), second, 400));
}

TEST_F(VgaRasterTest, InMode13hTheChangesSplitTheDoubledLines) {
  vpc::bios::SetVideoMode(0x13);
  KeepFrames();
  LineColours ramp{}, other{};
  for (int l = 0; l < 360; ++l) {
    ramp[l] = {static_cast<uint8_t>(l & 63), static_cast<uint8_t>(l / 6), 5};
    other[l] = {7, static_cast<uint8_t>(l & 63), 9};
  }
  ShowBars(ramp);
  const vpc::host::Frame one = NextFrame();
  ShowBars(other);
  const vpc::host::Frame two = NextFrame();
  // Each scan line is its own then, 400 of them; line 0 of the second frame
  // still shows the first frame's last entry.
  ASSERT_EQ(one.width, 320);
  ASSERT_EQ(one.height, 400);
  EXPECT_EQ(Column(one, 100), Expected(Rgb(0, 0, 0), ramp, 400));
  EXPECT_EQ(Column(two, 100), Expected(Rgb(ramp[359][0], ramp[359][1], ramp[359][2]), other, 400));
  // A frame without changes is 200 lines again.
  const vpc::host::Frame three = NextFrame();
  EXPECT_EQ(three.height, 200);
  EXPECT_EQ(At(three, 0, 0), Rgb(7, 359 & 63, 9));
}

}  // namespace
