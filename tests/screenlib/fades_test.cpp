#include "screenlib/fades.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/screenlib/screen_fixture.h"

namespace {

// Each fade step is written just after a retrace, so the frame that ends
// next shows it: the DAC at the end of frame n is step n, counted from the
// frame in which the fade began.
class FadeTest : public ScreenTest {
 protected:
  std::vector<palette::Palette256> Steps(const palette::Palette256& start,
                                         const std::function<void()>& fade) {
    palette::SetMode13h();
    palette::SetDacPalette(start);
    RecordFrames();
    video::WaitRetrace();
    frames_.clear();
    fade();
    std::vector<palette::Palette256> steps;
    for (size_t i = 1; i < frames_.size(); ++i) steps.push_back(frames_[i].dac);
    palette::Palette256 last;
    palette::GetDacPalette(last);
    steps.push_back(last);
    return steps;
  }
  static palette::Palette256 Filled(uint8_t v) {
    palette::Palette256 p;
    p.fill(v);
    return p;
  }
};

TEST_F(FadeTest, FirstAndLastSteps) {
  struct Case {
    const char* name;
    uint8_t start;
    std::function<void()> fade;
    size_t step;  // from 1
    uint8_t want;
  };
  const Case cases[] = {
      {"black from 63", 63, fades::FadeToBlack, 1, 62},
      {"black from 63", 63, fades::FadeToBlack, 64, 0},
      {"white from 0", 0, fades::FadeToWhite, 1, 0},
      {"white from 0", 0, fades::FadeToWhite, 32, 31},
      {"white from 0", 0, fades::FadeToWhite, 64, 63},
      {"63 to 0", 63, [] { fades::FadeToPalette(Filled(0)); }, 1, 62},
      {"63 to 0", 63, [] { fades::FadeToPalette(Filled(0)); }, 64, 0},
      // D = -5 at level 13: truncation toward zero gives -1, not -2.
      {"10 to 15", 10, [] { fades::FadeToPalette(Filled(15)); }, 64 - 13, 14},
      {"10 to 15", 10, [] { fades::FadeToPalette(Filled(15)); }, 64, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(c.step));
    frames_.clear();
    const auto steps = Steps(Filled(c.start), c.fade);
    ASSERT_EQ(steps.size(), 64u);  // one display frame a step
    EXPECT_EQ(steps[c.step - 1], Filled(c.want));
  }
}

TEST_F(FadeTest, FadeToTheCurrentPaletteWritesItEveryStep) {
  palette::Palette256 start;
  for (size_t k = 0; k < start.size(); ++k) start[k] = static_cast<uint8_t>(k % 64);
  const auto steps = Steps(start, [&] { fades::FadeToPalette(start); });
  ASSERT_EQ(steps.size(), 64u);
  for (const auto& step : steps) EXPECT_EQ(step, start);
}

TEST_F(FadeTest, LastingSixtyFourFramesOfTheDisplay) {
  palette::SetMode13h();
  video::WaitRetrace();
  const uint64_t begin = pc_->now();
  fades::FadeToBlack();
  const double frame_ns = pc_->vga().Timing().frame_ns;
  EXPECT_NEAR(static_cast<double>(pc_->now() - begin), 64 * frame_ns, frame_ns / 10);
}

}  // namespace
