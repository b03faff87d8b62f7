#include "effects/picture_reveal.h"

#include <gtest/gtest.h>

#include "screenlib/palette.h"
#include "tests/effects/effect_fixture.h"

namespace {

class PictureRevealTest : public EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    picture_.resize(64000);
    for (int i = 0; i < 64000; ++i) picture_[i] = static_cast<uint8_t>(1 + (i * 7 + i / 320 * 3) % 190);
    for (int k = 0; k < 768; ++k) colours_[k] = static_cast<uint8_t>((k * 5) % 64);
    WritePcx("qwdat.001", picture_, colours_);
  }
  // What the main sequence does between loading and revealing.
  void WhiteMode13h() {
    video::SetVideoMode(0x13);
    for (int c = 0; c <= 255; ++c) palette::SetDacColor(static_cast<uint8_t>(c), 255, 255, 255);
  }
  std::vector<uint8_t> picture_;
  palette::Palette256 colours_{};
};

TEST_F(PictureRevealTest, RisesOutOfWhiteIntoItsOwnColours) {
  picture_reveal::LoadRevealPicture();
  WhiteMode13h();
  const size_t first = Aligned();
  picture_reveal::RevealPicture();
  ASSERT_EQ(log_.size() - first, 64u);  // the fade's frames
  for (int k = 0; k < 768; ++k) EXPECT_EQ(log_.back().dac[k], colours_[k]) << k;
  EXPECT_EQ(ScreenCopy(), picture_);
  // 62 of 64 parts of the way from white at the first step.
  EXPECT_EQ(log_[first].dac[0], 63);
}

// The band's top for frame f and, independently of the scaler, what band
// row j and column x show.
TEST_F(PictureRevealTest, SquashBandTopsAndRows) {
  const int tops[64] = {0,  0,  0,  0,  1,  1,  1,  2,  2,  3,  3,   4,   5,   6,   7,   7,
                        8,  9,  11, 12, 13, 14, 16, 17, 19, 20, 22,  23,  25,  27,  29,  31,
                        33, 35, 37, 39, 41, 43, 46, 48, 51, 53, 56,  58,  61,  64,  67,  69,
                        72, 75, 78, 82, 85, 88, 91, 95, 98, 102, 105, 109, 113, 116, 120, 124};
  picture_reveal::LoadRevealPicture();
  WhiteMode13h();
  picture_reveal::RevealPicture();
  std::vector<Screen64k> shown;
  const size_t first = Aligned();
  // Frame f is copied after retrace f and shown at the next one.
  std::vector<size_t> at;
  for (size_t f = 1; f <= 64; ++f) at.push_back(first + f);
  KeepScreensAt(at, &shown);
  picture_reveal::SquashPicture();
  Aligned();
  ASSERT_EQ(log_.size() - first, 65u);  // 64 frames, and the last one shown
  ASSERT_EQ(shown.size(), 64u);
  for (int f = 0; f < 64; ++f) {
    const int top = tops[f] + 5;
    const Screen64k& s = shown[f];
    int wrong = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const int j = y - top;
        const uint8_t expected =
            j < 0 ? 0 : picture_[320 * Round(j * 200.0 / (201 - top)) + Round(x * 320.0 / 321)];
        wrong += s[320 * y + x] != expected;
      }
    }
    EXPECT_EQ(wrong, 0) << "frame " << f << " top " << top;
  }
  EXPECT_TRUE(video::IsVgaScreen(video::DrawTarget));
  EXPECT_TRUE(HeapAllFree());
}

TEST_F(PictureRevealTest, KeysTypedDuringTheSquashAreDropped) {
  picture_reveal::LoadRevealPicture();
  WhiteMode13h();
  picture_reveal::RevealPicture();
  for (const char* k : {"Esc", "a", "Up"}) pc_->keyboard().Push(*vpc::KeyStrokeFromName(k));
  picture_reveal::SquashPicture();  // an Esc here would restart the machine
  EXPECT_FALSE(rtl::console::KeyPressed());
}

// The load is followed by a 200 ms pause; with nothing else costing time
// that is all the time it takes.
TEST_F(PictureRevealTest, TheLoadPausesFor200Ms) {
  BootWith({}, {"delays only", 0, 0, 0});
  WritePcx("qwdat.001", picture_, colours_);
  const uint64_t start = pc_->now();
  picture_reveal::LoadRevealPicture();
  EXPECT_EQ(pc_->now() - start, 200'000'000u);
}

TEST_F(PictureRevealTest, EscTypedBeforeTheLoadEndsTheShow) {
  pc_->keyboard().Push(*vpc::KeyStrokeFromName("Esc"));
  EXPECT_EQ(ExitCodeOf([] { picture_reveal::LoadRevealPicture(); }), vpc::kRestartExitCode);
}

TEST_F(PictureRevealTest, AMissingPictureEndsQuietlyWithItsOwnComplaint) {
  struct Case {
    const char* name;
    std::function<void()> step;
    const char* complaint;
  };
  const Case cases[] = {
      {"load", [] { picture_reveal::LoadRevealPicture(); }, "Something iz wrong here! =("},
      {"squash", [] { picture_reveal::SquashPicture(); }, "Somethingz Wrong here! =("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_ + "/qwdat.001");
    video::SetVideoMode(0x13);
    EXPECT_EQ(ExitCodeOf(c.step), 0);
    EXPECT_EQ(video::GetVideoMode(), video::StartupMode);
    EXPECT_EQ(RowText(1), c.complaint);
  }
}

}  // namespace
