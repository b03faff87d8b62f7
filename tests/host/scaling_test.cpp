#include "vpc/host/scaling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vpc::host {
namespace {

struct PlaceCase {
  int frame_w, frame_h, out_w, out_h;
  int x, y, w, h;
};

const PlaceCase kPlaceCases[] = {
    // Whole multiples that are 4:3 already.
    {640, 480, 1280, 960, 0, 0, 1280, 960},
    {320, 240, 1600, 1200, 0, 0, 1600, 1200},
    // 320 × 200 goes 4 across and 5 down on a 1080-line screen (1.28:1).
    {320, 200, 1920, 1080, 320, 40, 1280, 1000},
    // No whole multiples near 4:3 fit: the exact 4:3 rectangle.
    {720, 400, 1920, 1080, 240, 0, 1440, 1080},
    {640, 400, 1920, 1080, 240, 0, 1440, 1080},
    {360, 480, 1920, 1080, 240, 0, 1440, 1080},
    {320, 200, 1280, 960, 0, 0, 1280, 960},
    // A whole multiple exists but leaves too much black.
    {640, 480, 800, 600, 0, 0, 800, 600},
    // Letterbox and pillarbox.
    {640, 480, 1000, 600, 100, 0, 800, 600},
    {640, 480, 800, 1200, 0, 300, 800, 600},
    // Nothing to show, or nowhere to show it.
    {0, 0, 800, 600, 0, 0, 0, 0},
    {640, 480, 0, 0, 0, 0, 0, 0},
};

TEST(PlacePicture, Cases) {
  for (const auto& c : kPlaceCases) {
    SCOPED_TRACE(std::to_string(c.frame_w) + "x" + std::to_string(c.frame_h) + " in " +
                 std::to_string(c.out_w) + "x" + std::to_string(c.out_h));
    const Placement p = PlacePicture(c.frame_w, c.frame_h, c.out_w, c.out_h);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
    EXPECT_EQ(p.w, c.w);
    EXPECT_EQ(p.h, c.h);
  }
}

// Over many frame and window sizes: the picture fits, is centred, is close
// to 4:3, and never much smaller than the exact 4:3 rectangle.
TEST(PlacePicture, AlwaysFitsNearFourByThree) {
  const int frames[][2] = {{720, 400}, {640, 400}, {320, 200}, {320, 240}, {360, 480},
                           {640, 480}, {640, 350}, {360, 240}, {720, 350}, {256, 256}};
  for (const auto& f : frames) {
    for (int out_w = 200; out_w <= 2600; out_w += 97) {
      for (int out_h = 150; out_h <= 1700; out_h += 89) {
        const Placement p = PlacePicture(f[0], f[1], out_w, out_h);
        SCOPED_TRACE(std::to_string(f[0]) + "x" + std::to_string(f[1]) + " in " +
                     std::to_string(out_w) + "x" + std::to_string(out_h));
        ASSERT_GT(p.w, 0);
        ASSERT_GT(p.h, 0);
        EXPECT_GE(p.x, 0);
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.x + p.w, out_w);
        EXPECT_LE(p.y + p.h, out_h);
        EXPECT_LE(std::abs(out_w - p.w - 2 * p.x), 1);
        EXPECT_LE(std::abs(out_h - p.h - 2 * p.y), 1);
        EXPECT_NEAR(3.0 * p.w / (4.0 * p.h), 1.0, 0.05);
        const double exact_w = std::min<double>(out_w, out_h * 4.0 / 3.0);
        EXPECT_GE(static_cast<double>(p.w) * p.h, 0.74 * exact_w * exact_w * 0.75);
      }
    }
  }
}

}  // namespace
}  // namespace vpc::host
