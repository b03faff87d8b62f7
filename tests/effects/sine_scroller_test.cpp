#include "effects/sine_scroller.h"

#include <gtest/gtest.h>

#include <numbers>

#include "tests/effects/effect_fixture.h"
#include "vpc/bios.h"

namespace {

class SineScrollerTest : public EffectTest {
 protected:
  // What screen column x shows in frame f, worked out from the description:
  // which glyph column entered when, and where the two waves put it.
  void CheckFrame(const Screen64k& s, int f, int m, std::string_view message) {
    const uint8_t* font = vpc::bios::GetFontInfo(6).bitmaps;
    int pA = 0, pB = 0;
    for (int i = 0; i < f; ++i) {
      pA = (pA % 255 + 2) % 256;
      pB = pB % 90 + 1;
    }
    const int length = static_cast<int>(message.size());
    int wrong = 0;
    for (int x = 0; x <= 318; ++x) {
      const int waveA = Round(std::sin(m * ((pA + x) % 255) * std::numbers::pi / 255) * 40) + 40;
      const int waveB = Round(std::sin(2 * ((pB + x) % 90) * std::numbers::pi / 90) * 10) + 10;
      const int top = waveA + waveB;
      const int entry = f - (319 - x);  // glyph columns entered before this one
      int c = 0, bit = 0;
      if (entry >= 0 && entry < 7) {
        c = 1;
        bit = 7 - entry;
      } else if (entry >= 7) {
        c = (1 + (entry - 7) / 8) % length + 1;
        const int pos = (entry - 7) % 8;
        bit = pos == 0 ? 0 : 8 - pos;
      }
      for (int r = 0; r < 23; ++r) {
        uint8_t expected = 0;
        if (entry >= 0 && r >= 4 && r < 20) {
          const uint8_t code = static_cast<uint8_t>(message[c - 1]);
          if (font[16 * code + r - 4] >> bit & 1) expected = static_cast<uint8_t>(bit + 32 + (r - 4) + c % 60);
        }
        wrong += s[320 * (top + r) + x] != expected;
      }
    }
    EXPECT_EQ(wrong, 0) << "frame " << f;
  }
};

TEST_F(SineScrollerTest, ColumnTopsAndColours) {
  std::vector<Screen64k> shown;
  const size_t first = Aligned();
  const std::vector<int> frames = {0, 5, 318, 700, 1500, 1717};
  std::vector<size_t> at;
  for (int f : frames) at.push_back(first + 1 + f);
  KeepScreensAt(at, &shown);
  sine_scroller::SineScroller();
  EXPECT_EQ(log_.size() - first, 1718u);
  Aligned();  // shows the last frame
  ASSERT_EQ(shown.size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    CheckFrame(shown[i], frames[i], 2, sine_scroller::WelcomeMessage);
  }
  // Screen rows below the line are never touched.
  for (int i = 320 * 123; i < 64000; ++i) ASSERT_EQ(shown.back()[i], 0) << i;
}

// The taunt: a steeper wave, 880 frames, and Esc is not looked for.
TEST_F(SineScrollerTest, TauntVariant) {
  sine_scroller::BuildScrollerTables(3);
  pc_->keyboard().Push(*vpc::KeyStrokeFromName("Esc"));
  std::vector<Screen64k> shown;
  const size_t first = Aligned();
  KeepScreensAt({first + 1 + 400}, &shown);
  sine_scroller::RunScroller(sine_scroller::TauntMessage, 880, false);
  EXPECT_EQ(log_.size() - first, 880u);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(rtl::console::KeyPressed());
  // The margin no longer covers every trace, so check only the line.
  CheckFrame(shown[0], 400, 3, sine_scroller::TauntMessage);
}

TEST_F(SineScrollerTest, MessagesAndEsc) {
  EXPECT_EQ(sine_scroller::WelcomeMessage.size(), 238u);
  EXPECT_EQ(sine_scroller::WelcomeMessage.find_last_not_of(' '), 171u);
  EXPECT_EQ(sine_scroller::TauntMessage.size(), 113u);
  BootWith({{3.0, "Esc"}});
  EXPECT_EQ(ExitCodeOf([] { sine_scroller::SineScroller(); }), vpc::kRestartExitCode);
  EXPECT_LT(pc_->now(), 10'000'000'000u);  // long before the 1718th frame
}

}  // namespace
