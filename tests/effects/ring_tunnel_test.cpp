#include "effects/ring_tunnel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <numbers>

#include "tests/effects/effect_fixture.h"

namespace {

class RingTunnelTest : public EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    ring_tunnel::BuildCircleTables();
  }
  static int Cos(int i) { return Round(-128 * std::cos(i * std::numbers::pi / 128)); }
  static int Sin(int i) { return Round(-128 * std::sin(i * std::numbers::pi / 128)); }

  // Frame t of the tunnel, worked out from the ring description: slots 2..85
  // sorted by depth before the frame, every depth one unit nearer after it.
  static Screen64k ExpectedFrame(int t) {
    std::vector<int> z(86);
    for (int k = 1; k <= 85; ++k) z[k] = -200 + 5 * (k - 1);
    Screen64k s;
    for (int frame = 0; frame <= t; ++frame) {
      std::sort(z.begin() + 2, z.end());
      s.assign(64000, 0);
      for (int k = 1; k <= 85; ++k) {
        const int cx = Sin((3 * k + 2 * frame) % 255) / 4 + Cos((2 * k + frame) % 255) / 3;
        const int cy = Sin((2 * k + 3 * frame) % 255) / 3 + Sin((2 * k + frame) % 255) / 3;
        for (int i = 0; i < 32; ++i) {
          const int px = Cos(8 * i) * 50 / 68;
          const int py = Sin(8 * i) * 50 / 128;
          const int sx = z[k] == 200 ? -1 : px * 200 / (z[k] - 200);
          const int sy = z[k] == 200 ? -1 : py * 200 / (z[k] - 200);
          const int x = sx + cx + 170;
          const int y = sy + cy + 100;
          if (x >= 0 && x < 320 && y >= 0 && y < 200) s[320 * y + x] = static_cast<uint8_t>(k);
        }
        if (++z[k] > 225) z[k] = -200;
      }
    }
    return s;
  }
};

TEST_F(RingTunnelTest, ProjectionCases) {
  struct Case {
    int16_t x, y, z, sx, sy;
  };
  const Case cases[] = {
      {47, -25, 200, -1, -1},   // at the eye: one dot
      {47, -25, 0, -47, 25},    // full size, point-mirrored
      {47, -25, -200, -23, 12}, // half size, truncated towards zero
      {47, -25, 150, -188, 100},
      {47, -25, 225, 376, -200},
      {-3, 3, 199, 600, -600},
  };
  for (const Case& c : cases) {
    int16_t sx, sy;
    ring_tunnel::ProjectPoint(c.x, c.y, c.z, sx, sy);
    EXPECT_EQ(sx, c.sx) << c.z;
    EXPECT_EQ(sy, c.sy) << c.z;
  }
}

TEST_F(RingTunnelTest, CircleTablesAreTheNegatedCircle) {
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(ring_tunnel::CircleCos[i], Cos(i)) << i;
    ASSERT_EQ(ring_tunnel::CircleSin[i], Sin(i)) << i;
  }
  EXPECT_EQ(ring_tunnel::CircleCos[0], -128);
  EXPECT_EQ(ring_tunnel::CircleSin[64], -128);
  EXPECT_EQ(ring_tunnel::CircleCos[128], 128);
  // Worked out by hand from radius 128: -128 cos(i pi / 128), -128 sin(i pi / 128).
  struct Entry {
    int i, cos, sin;
  };
  const Entry entries[] = {
      {0, -128, 0},    {2, -128, -6},   // -127.85, -6.28
      {32, -91, -91},                   // 128 / sqrt 2 = 90.51
      {64, 0, -128},   {128, 128, 0},
      {171, 63, 111},                   // 63.09, 111.37
      {192, 0, 128},
  };
  for (const Entry& e : entries) {
    EXPECT_EQ(ring_tunnel::CircleCos[e.i], e.cos) << e.i;
    EXPECT_EQ(ring_tunnel::CircleSin[e.i], e.sin) << e.i;
  }
}

// Worked out by hand: in frame 0 slot 81 starts at depth 200, the eye, so
// its 32 points fall on one dot at (cx + 169, cy + 99), with
// cx = CircleSin[243] / 4 + CircleCos[162] / 3 = 40 / 4 + 86 / 3 = 38 and
// cy = 2 (CircleSin[162] / 3) = 2 (95 / 3) = 62. The nearer slots 82..85
// are scaled 10 to 40 times and fall off the screen.
TEST_F(RingTunnelTest, TheRingAtTheEyeIsOneDotInFrameZero) {
  std::vector<Screen64k> shown;
  const size_t first = Aligned();
  KeepScreensAt({first + 1}, &shown);
  ring_tunnel::RingTunnel();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(std::count(shown[0].begin(), shown[0].end(), 81), 1);
  EXPECT_EQ(shown[0][320 * 161 + 207], 81);
}

TEST_F(RingTunnelTest, FramesShowTheRingsAtTheirDepths) {
  std::vector<Screen64k> shown;
  const size_t first = Aligned();
  const std::vector<int> frames = {0, 1, 150, 351};
  std::vector<size_t> at;
  for (int t : frames) at.push_back(first + 1 + t);  // frame t shows at the next retrace
  KeepScreensAt(at, &shown);
  ring_tunnel::RingTunnel();
  ASSERT_EQ(shown.size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    const Screen64k expected = ExpectedFrame(frames[i]);
    EXPECT_EQ(shown[i], expected) << "frame " << frames[i];
    std::set<uint8_t> colours(shown[i].begin(), shown[i].end());
    EXPECT_GT(colours.size(), 40u) << "rings spread over depths, frame " << frames[i];
  }

  // 352 frames, each one a new picture; then the last one stands.
  int changes = 0;
  for (size_t i = first + 1; i < log_.size() && log_[i].mode == "13h"; ++i) {
    changes += log_[i].screen_hash != log_[i - 1].screen_hash;
  }
  EXPECT_EQ(changes, 352);
  // The last frame stands for a second before the text mode comes back.
  const double standing_ms = (pc_->now() - log_[first + 352].ns) / 1e6;
  EXPECT_NEAR(standing_ms, 1000.0, 1000.0 / 70);
  EXPECT_EQ(video::GetVideoMode(), video::StartupMode);
  EXPECT_TRUE(HeapAllFree());
  // The ring colours, shaded by slot.
  EXPECT_EQ(log_[first].dac[3 * 1], 15);
  EXPECT_EQ(log_[first].dac[3 * 85 + 2], 41);
}

}  // namespace
