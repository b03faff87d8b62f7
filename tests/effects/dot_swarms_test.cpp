/*
 * Checks two dot animations by replaying them with an independent model. After gives the wave
 * phases for a frame, Offset turns phases and a dot index into a screen position, and Apply
 * updates an expected screen that must match the captured one. The expected screen carries over
 * between frames, so frames have to be applied in order from 1.
 */
#include "effects/dot_swarms.h"

#include <gtest/gtest.h>

#include <map>
#include <numbers>

#include "tests/effects/effect_fixture.h"

namespace {

struct Phases {
  int a, b, c, d;
};

class DotSwarmsTest : public EffectTest {
 protected:
  // The 1200 steps span seven full sine waves, so wrapping the index causes no jump. Results stay
  // in 0..102.
  static int W1200(int i) { return Round(std::sin(i * 14 * std::numbers::pi / 1200) * 51) + 51; }
  static int W1300(int i) { return Round(std::sin(i * 14 * std::numbers::pi / 1300) * 46) + 51; }
  static int Offset(const Phases& p, int i, int sA, int sB) {
    // The waves sum to 5..199, so y fits the 200 rows and x, with its 60 added, stays in 65..259.
    const int y = W1300((p.a + sA * i) % 1300) + W1200((p.b + sB * i) % 1200);
    const int x = W1200((p.d + 13 * i) % 1200) + W1300((p.c + 14 * i) % 1300) + 60;
    return 320 * y + x;
  }
  static Phases After(int frames, const Phases& step) {
    // Frame 0 is the start position. With step.a = 3, frame 200 gives (700 + 600) % 1300 = 0.
    return {(700 + frames * step.a) % 1300, (300 + frames * step.b) % 1200,
            (800 + frames * step.c) % 1300, (100 + frames * step.d) % 1200};
  }
  // The frame as described: each dot erased where it was, drawn where it
  // goes, one dot after the other.
  static void Apply(Screen64k& s, int frame, int dots, const Phases& step, int sA, int sB) {
    const Phases was = After(frame - 1, step);
    const Phases now = After(frame, step);
    for (int i = 0; i < dots; ++i) {
      // Erasing and drawing must stay in one loop: a later dot's erase can blank a pixel an
      // earlier dot has just drawn.
      s[Offset(was, i, sA, sB)] = 0;
      s[Offset(now, i, sA, sB)] = static_cast<uint8_t>(i / 32 + 1);
    }
  }
};

TEST_F(DotSwarmsTest, SwarmAFirstFramesAndCount) {
  const Phases step = {3, 2, 12, 14};
  std::vector<Screen64k> shown;
  const size_t first = Aligned();
  KeepScreensAt({first + 1, first + 2, first + 3}, &shown);
  dot_swarms::DotSwarmA();
  EXPECT_EQ(log_.size() - first, 770u);
  Aligned();
  ASSERT_EQ(shown.size(), 3u);
  Screen64k expected(64000, 0);
  for (int f = 1; f <= 3; ++f) {
    // Frame f moves f + 1 dots, so frame 1 already shows two.
    Apply(expected, f, f + 1, step, 3, 5);
    EXPECT_EQ(shown[f - 1], expected) << "frame " << f;
  }
  std::map<uint8_t, int> colours;
  for (uint8_t v : ScreenCopy()) colours[v]++;
  EXPECT_EQ(colours.rbegin()->first, 25);  // 771 dots: colours 1..25
}

TEST_F(DotSwarmsTest, SwarmBEatsATrackThroughThePicture) {
  video::SetVideoMode(0x13);
  std::fill(video::VgaScreen(), video::VgaScreen() + 64000, 200);
  pc_->keyboard().Push(*vpc::KeyStrokeFromName("a"));  // ends the short wait at once
  const Phases step = {1, 1, 1, 1};
  std::vector<Screen64k> shown;
  const size_t first = Aligned();
  KeepScreensAt({first + 1, first + 2, first + 60}, &shown);
  dot_swarms::DotSwarmB();
  EXPECT_EQ(log_.size() - first, 1100u);
  ASSERT_EQ(shown.size(), 3u);
  Screen64k expected(64000, 200);
  // Frames 3 to 59 are replayed without comparison, because their erased pixels remain in the
  // picture at frame 60.
  for (int f = 1; f <= 60; ++f) {
    Apply(expected, f, std::min(f, 50) + 1, step, 1, 1);
    if (f <= 2) {
      EXPECT_EQ(shown[f - 1], expected) << "frame " << f;
    }
  }
  EXPECT_EQ(shown[2], expected) << "frame 60";
  for (int i = 0; i <= 50; ++i) {
    const uint8_t v = shown[2][Offset(After(60, step), i, 1, 1)];
    // Dots 0..31 have colour 1 and 32..50 colour 2; either passes, since dots may overlap.
    EXPECT_TRUE(v == 1 || v == 2) << "dot " << i;
  }
}

// A looks for Esc once, before its first frame, and never while running;
// B does every frame.
TEST_F(DotSwarmsTest, EscDuringTheFrames) {
  pc_->keyboard().Push(*vpc::KeyStrokeFromName("Esc"));
  EXPECT_EQ(ExitCodeOf([] { dot_swarms::DotSwarmA(); }), vpc::kRestartExitCode);

  BootWith({{1.0, "Esc"}});
  video::SetVideoMode(0x13);
  dot_swarms::DotSwarmA();
  // The key is still waiting, so the run did not consume it.
  EXPECT_TRUE(rtl::console::KeyPressed());

  BootWith({{1.0, "a"}, {3.0, "Esc"}});
  video::SetVideoMode(0x13);
  EXPECT_EQ(ExitCodeOf([] { dot_swarms::DotSwarmB(); }), vpc::kRestartExitCode);

  // An Esc that ends B's short wait for a key goes with the wait.
  BootWith({});
  video::SetVideoMode(0x13);
  pc_->keyboard().Push(*vpc::KeyStrokeFromName("Esc"));
  const size_t first = Aligned();
  EXPECT_EQ(ExitCodeOf([] { dot_swarms::DotSwarmB(); }), -1);
  EXPECT_EQ(log_.size() - first, 1100u);
}

}  // namespace
