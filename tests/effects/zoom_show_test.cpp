#include "effects/zoom_show.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/effects/effect_fixture.h"

namespace {

class ZoomShowTest : public EffectTest {
 protected:
  void Start(vpc::MachineProfile profile = vpc::DefaultMachineProfile()) {
    BootWith({}, std::move(profile));
    picture_.assign(65536, 0);  // the scaler's window: picture, then colour 0
    for (int i = 0; i < 64000; ++i) picture_[i] = static_cast<uint8_t>(1 + (i * 13 + i / 320) % 190);
    for (int k = 0; k < 768; ++k) colours_[k] = static_cast<uint8_t>((k * 3 + 1) % 64);
    WritePcx("qwdat.002", {picture_.begin(), picture_.begin() + 64000}, colours_);
    video::SetVideoMode(0x13);
    for (int c = 0; c <= 255; ++c) palette::SetDacColor(static_cast<uint8_t>(c), 63, 0, 0);
  }
  // Screen pixel (x, y) of the frame for window w × h, from the offset
  // formula rather than the scaler's steps.
  uint8_t Expected(int w, int h, int x, int y) const {
    const long offset = 320L * y + w * (Round(y * h / 201.0) - y) + Round(x * w / 321.0);
    return picture_[static_cast<size_t>(((offset % 65536) + 65536) % 65536)];
  }
  std::vector<uint8_t> picture_;
  palette::Palette256 colours_{};
};

TEST_F(ZoomShowTest, FirstFrameFollowsTheOffsetFormulaAndTheLastIsThePicture) {
  Start();
  std::vector<Screen64k> shown;
  const size_t first = Aligned();
  const uint64_t retrace = pc_->now() - log_.back().ns;
  KeepScreensAt({first}, &shown);  // the fade's first step shows frame 820 × 700
  zoom_show::ZoomPictureShow("qwdat.002");
  RecordProperty("zoom_after_fade_virtual_s",
                 std::to_string((pc_->now() - log_[first + 63].ns - retrace) / 1e9));
  ASSERT_EQ(shown.size(), 1u);
  int wrong = 0;
  int fromTail = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      wrong += shown[0][320 * y + x] != Expected(820, 700, x, y);
      fromTail += Expected(820, 700, x, y) == 0;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(fromTail, 0);  // the early frame reads the window's tail
  EXPECT_EQ(log_[first + 1].dac[0], 62);  // red, one step towards the picture
  EXPECT_EQ(ScreenCopy(), Screen64k(picture_.begin(), picture_.begin() + 64000));
  for (int k = 0; k < 768; ++k) ASSERT_EQ(pc_->vga().dac()[k], colours_[k]) << k;
  EXPECT_TRUE(HeapAllFree());
  EXPECT_TRUE(video::IsVgaScreen(video::DrawTarget));
}

// Not paced by the display: with only video memory costing time (1 ns a
// byte), what follows the fade is one screen clear and the frames drawn,
// 64000 bytes each.
TEST_F(ZoomShowTest, DrawsFiveHundredFramesAfterTheFade) {
  Start({"bytes", 0, 1, 0});
  const size_t first = Aligned();
  const uint64_t retrace = pc_->now() - log_.back().ns;
  zoom_show::ZoomPictureShow("qwdat.002");
  const uint64_t fadeEnd = log_[first + 63].ns + retrace;
  // The beam's times are rounded to the nanosecond.
  EXPECT_NEAR(static_cast<double>(pc_->now() - fadeEnd), (1 + 500) * 64000.0, 2);
}

TEST_F(ZoomShowTest, EscDuringTheZoomRestarts) {
  Start();
  pc_->keyboard().Push(*vpc::KeyStrokeFromName("Esc"));  // read by the first frame's check
  EXPECT_EQ(ExitCodeOf([] { zoom_show::ZoomPictureShow("qwdat.002"); }), vpc::kRestartExitCode);
  EXPECT_GT(log_.size(), 64u);  // after the fade in
}

TEST_F(ZoomShowTest, AMissingPictureEndsSilently) {
  Start();
  EXPECT_EQ(ExitCodeOf([] { zoom_show::ZoomPictureShow("nothere.002"); }), 0);
  EXPECT_EQ(video::GetVideoMode(), 0x13);
}

}  // namespace
