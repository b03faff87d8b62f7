#include "vpc/host/scaling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>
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

namespace vpc::host {
namespace {

const int kSources[][2] = {{720, 400}, {640, 400}, {320, 200}, {360, 480}, {376, 564}, {256, 256}};
const int kWindows[][2] = {{640, 480}, {1280, 960}, {1280, 1024}, {1920, 1080}, {1000, 500}};

std::string Name(ScaleMode mode, const int* src, const int* win) {
  return std::string(ScaleModeName(mode)) + " " + std::to_string(src[0]) + "x" +
         std::to_string(src[1]) + " in " + std::to_string(win[0]) + "x" + std::to_string(win[1]);
}

// Every mode: inside the window, centred; sharp fills the exact 4:3
// rectangle after the largest whole enlargement that fits it; integer is
// whole factors inside that rectangle; nearest stays within 5 % of 4:3.
TEST(PlanScale, EverySourceInEveryWindow) {
  for (const auto& src : kSources) {
    for (const auto& win : kWindows) {
      for (ScaleMode mode : {ScaleMode::kSharp, ScaleMode::kInteger, ScaleMode::kNearest}) {
        SCOPED_TRACE(Name(mode, src, win));
        const ScalePlan plan = PlanScale(mode, src[0], src[1], win[0], win[1]);
        const Placement& p = plan.picture;
        ASSERT_GT(p.w, 0);
        ASSERT_GT(p.h, 0);
        EXPECT_GE(p.x, 0);
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.x + p.w, win[0]);
        EXPECT_LE(p.y + p.h, win[1]);
        EXPECT_LE(std::abs(win[0] - p.w - 2 * p.x), 1);
        EXPECT_LE(std::abs(win[1] - p.h - 2 * p.y), 1);
        // The 4:3 rectangle: the whole width or the whole height, and 4:3
        // to the pixel.
        const int area_w = std::min(win[0], win[1] * 4 / 3);
        const int area_h = std::min(win[1], win[0] * 3 / 4);
        switch (mode) {
          case ScaleMode::kSharp:
            EXPECT_EQ(p.w, area_w);
            EXPECT_EQ(p.h, area_h);
            EXPECT_LT(std::abs(3 * p.w - 4 * p.h), 4);
            EXPECT_TRUE(plan.smooth);
            // The largest whole enlargement that fits (at least none).
            EXPECT_GE(plan.pre_x, 1);
            EXPECT_GE(plan.pre_y, 1);
            if (src[0] <= p.w) {
              EXPECT_LE(plan.pre_x * src[0], p.w);
            }
            if (src[1] <= p.h) {
              EXPECT_LE(plan.pre_y * src[1], p.h);
            }
            EXPECT_GT((plan.pre_x + 1) * src[0], p.w);
            EXPECT_GT((plan.pre_y + 1) * src[1], p.h);
            break;
          case ScaleMode::kInteger:
            EXPECT_LE(p.w, area_w);
            EXPECT_LE(p.h, area_h);
            if (src[0] <= area_w && src[1] <= area_h) {
              EXPECT_FALSE(plan.smooth);
              EXPECT_EQ(p.w, plan.pre_x * src[0]);
              EXPECT_EQ(p.h, plan.pre_y * src[1]);
            } else {
              // Too large for whole factors: fitted smoothly instead.
              EXPECT_TRUE(plan.smooth);
              EXPECT_EQ(p.w, area_w);
            }
            break;
          case ScaleMode::kNearest:
            EXPECT_FALSE(plan.smooth);
            EXPECT_NEAR(3.0 * p.w / (4.0 * p.h), 1.0, 0.05);
            EXPECT_EQ(p.w, PlacePicture(src[0], src[1], win[0], win[1]).w);
            break;
        }
      }
    }
  }
}

// Whole factors worked out by hand: the shape nearest 4:3 that fits, and
// of those about as near the largest.
TEST(PlanScale, IntegerFactors) {
  struct Case {
    int src_w, src_h, win_w, win_h, fx, fy;
  };
  const Case cases[] = {
      {256, 256, 1280, 960, 4, 3},   // 1024 × 768, exactly 4:3
      {320, 200, 1920, 1080, 4, 5},  // 1280 × 1000, 4 % off
      {320, 200, 1280, 960, 3, 4},   // 960 × 800 beats 1280 × 800 (16:10)
      {640, 400, 1280, 960, 2, 2},   // 16:10 is as near as 640 × 400 gets
      {720, 400, 1920, 1080, 2, 2},  // 1440 × 800
      {720, 400, 1280, 960, 1, 1},   // 720 × 800 is further from 4:3
      {360, 480, 1920, 1080, 4, 2},  // 1440 × 960 (12 % wide) beats 1080 × 960 (16 % narrow)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.src_w) + "x" + std::to_string(c.src_h) + " in " +
                 std::to_string(c.win_w) + "x" + std::to_string(c.win_h));
    const ScalePlan plan = PlanScale(ScaleMode::kInteger, c.src_w, c.src_h, c.win_w, c.win_h);
    EXPECT_EQ(plan.pre_x, c.fx);
    EXPECT_EQ(plan.pre_y, c.fy);
  }
}

TEST(PlanScale, NamesBothWays) {
  for (ScaleMode mode : {ScaleMode::kSharp, ScaleMode::kInteger, ScaleMode::kNearest}) {
    ScaleMode back = ScaleMode::kNearest;
    ASSERT_TRUE(ParseScaleMode(ScaleModeName(mode), &back));
    EXPECT_EQ(back, mode);
  }
  ScaleMode m;
  EXPECT_FALSE(ParseScaleMode("", &m));
  EXPECT_FALSE(ParseScaleMode("bilinear", &m));
}

// One row of a frame through the scaler, as the picture's top row.
std::vector<uint32_t> ScaleRow(ScaleMode mode, const std::vector<uint32_t>& row, int out_w) {
  Scaler scaler;
  ScalePlan plan;
  plan.picture = {0, 0, out_w, 1};
  plan.smooth = mode == ScaleMode::kSharp;
  scaler.Prepare(plan, static_cast<int>(row.size()), 1);
  std::vector<uint32_t> out(out_w, 0xDEADBEEF);
  scaler.Draw(row.data(), 0, 0, out.data(), out.size());
  return out;
}

TEST(Scaler, SmallRowsByHand) {
  // Blends are (a * (256 - w) + b * w) / 256 with w in 256ths, rounded down.
  const uint32_t a = 0x000000, b = 0xFFFFFF, half = 0x7F7F7F, two_thirds = 0xAAAAAA;
  // Two pixels into three: the middle one covers half of each.
  EXPECT_EQ(ScaleRow(ScaleMode::kSharp, {a, b}, 3), (std::vector<uint32_t>{a, half, b}));
  EXPECT_EQ(ScaleRow(ScaleMode::kNearest, {a, b}, 4), (std::vector<uint32_t>{a, a, b, b}));
  EXPECT_EQ(ScaleRow(ScaleMode::kSharp, {a, b}, 4), (std::vector<uint32_t>{a, a, b, b}));
  // Three into four: the middle pixels cover two thirds of the middle one.
  EXPECT_EQ(ScaleRow(ScaleMode::kSharp, {a, b, a}, 4),
            (std::vector<uint32_t>{a, two_thirds, two_thirds, a}));
  // Whole factors across, as mode 13h fills 1280 columns.
  EXPECT_EQ(ScaleRow(ScaleMode::kSharp, {a, b}, 8), (std::vector<uint32_t>{a, a, a, a, b, b, b, b}));
  EXPECT_EQ(ScaleRow(ScaleMode::kNearest, {b, a, b}, 9),
            (std::vector<uint32_t>{b, b, b, a, a, a, b, b, b}));
  // A row of one colour (a blank text line) is that colour wherever it
  // lands, blended or not; and one pixel off it is seen.
  const uint32_t grey = 0x405060;
  for (ScaleMode mode : {ScaleMode::kSharp, ScaleMode::kNearest}) {
    for (const auto& [in_w, out_w] : {std::pair{2, 3}, std::pair{720, 1280}, std::pair{9, 7}}) {
      SCOPED_TRACE(std::string(ScaleModeName(mode)) + " " + std::to_string(in_w) + " to " +
                   std::to_string(out_w));
      std::vector<uint32_t> row(in_w, grey);
      EXPECT_EQ(ScaleRow(mode, row, out_w), std::vector<uint32_t>(out_w, grey));
      row.back() = b;
      EXPECT_NE(ScaleRow(mode, row, out_w).back(), grey);
    }
  }
}

// A stroke one frame pixel wide, at every place along a 720-pixel row
// drawn 1280 wide: sharp gives it the same weight everywhere (its pixels'
// brightness adds up to 1280 / 720), nearest 1 or 2 whole pixels.
TEST(Scaler, SharpStrokesWeighTheSameEverywhere) {
  const double want = 1280.0 / 720.0;
  double nearest_least = 1e9, nearest_most = 0;
  for (int x = 0; x < 720; ++x) {
    std::vector<uint32_t> row(720, 0);
    row[x] = 0x0000FF;
    for (ScaleMode mode : {ScaleMode::kSharp, ScaleMode::kNearest}) {
      const auto out = ScaleRow(mode, row, 1280);
      double weight = 0;
      int blended = 0;
      for (uint32_t p : out) {
        weight += (p & 0xFF) / 255.0;
        blended += (p & 0xFF) != 0 && (p & 0xFF) != 0xFF;
      }
      if (mode == ScaleMode::kSharp) {
        ASSERT_NEAR(weight, want, 0.02) << "stroke at " << x;
        ASSERT_LE(blended, 2) << "stroke at " << x;  // one each side at most
      } else {
        nearest_least = std::min(nearest_least, weight);
        nearest_most = std::max(nearest_most, weight);
      }
    }
  }
  EXPECT_EQ(nearest_least, 1.0);
  EXPECT_EQ(nearest_most, 2.0);
}

// The scaler works across and then down: every picture equals its rows
// scaled across, and then each column of those scaled down, the two
// passes one row apart. Frames as the VGA makes them (dots and lines
// doubled, rows repeated, whole factors) take shorter ways through the
// scaler than a row alone does; they must come out the same.
TEST(Scaler, PicturesAreRowsThenColumns) {
  struct Case {
    int w, h, dot, line, out_w, out_h;
  };
  const Case cases[] = {
      {64, 40, 2, 2, 128, 96},   // 13h-like, 2x across, 2.4x down
      {64, 40, 2, 2, 100, 75},   // smaller factors, blends both ways
      {72, 40, 1, 1, 128, 96},   // text-like, blends across
      {64, 48, 1, 4, 128, 96},   // whole factors, runs of equal rows
      {64, 40, 4, 5, 64, 40},    // one to one
      {64, 40, 2, 2, 40, 30},    // shrunk
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> frame(static_cast<size_t>(c.w) * c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        frame[static_cast<size_t>(y) * c.w + x] =
            static_cast<uint32_t>((x / c.dot) * 2654435761u ^ (y / c.line) * 40503u) & 0xFFFFFF;
    for (ScaleMode mode : {ScaleMode::kSharp, ScaleMode::kNearest}) {
      SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " to " +
                   std::to_string(c.out_w) + "x" + std::to_string(c.out_h) + " " +
                   ScaleModeName(mode));
      Scaler scaler;
      ScalePlan plan;
      plan.picture = {0, 0, c.out_w, c.out_h};
      plan.smooth = mode == ScaleMode::kSharp;
      scaler.Prepare(plan, c.w, c.h);
      std::vector<uint32_t> shown(static_cast<size_t>(c.out_w) * c.out_h, 0xDEADBEEF);
      scaler.Draw(frame.data(), 0, c.out_h - 1, shown.data(), c.out_w);

      std::vector<std::vector<uint32_t>> across;
      for (int y = 0; y < c.h; ++y)
        across.push_back(ScaleRow(mode, {frame.begin() + y * c.w, frame.begin() + (y + 1) * c.w},
                                  c.out_w));
      for (int x = 0; x < c.out_w; ++x) {
        std::vector<uint32_t> column;
        for (int y = 0; y < c.h; ++y) column.push_back(across[y][x]);
        const auto down = ScaleRow(mode, column, c.out_h);
        for (int y = 0; y < c.out_h; ++y)
          ASSERT_EQ(shown[static_cast<size_t>(y) * c.out_w + x], down[y])
              << "at " << x << "," << y;
      }
    }
  }
}

// Redrawing only the rows a change reaches gives the same picture as
// drawing the changed frame whole, in each mode and at awkward sizes.
TEST(Scaler, PartialRedrawMatchesWholeDraw) {
  const int fw = 40, fh = 25;
  std::vector<uint32_t> frame(fw * fh);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
  for (ScaleMode mode : {ScaleMode::kSharp, ScaleMode::kInteger, ScaleMode::kNearest}) {
    for (const auto& win : {std::array<int, 2>{97, 61}, std::array<int, 2>{160, 120},
                            std::array<int, 2>{33, 20}}) {
      for (const int changed : {0, 7, 24}) {
        SCOPED_TRACE(std::string(ScaleModeName(mode)) + " " + std::to_string(win[0]) + "x" +
                     std::to_string(win[1]) + " row " + std::to_string(changed));
        const ScalePlan plan = PlanScale(mode, fw, fh, win[0], win[1]);
        const int w = plan.picture.w, h = plan.picture.h;
        Scaler scaler;
        scaler.Prepare(plan, fw, fh);
        std::vector<uint32_t> shown(static_cast<size_t>(w) * h, 0);
        scaler.Draw(frame.data(), 0, h - 1, shown.data(), w);
        std::vector<uint32_t> next = frame;
        for (int x = 0; x < fw; ++x) next[changed * fw + x] ^= 0x00FF00;
        int first = 0, last = 0;
        // Shrunk to the nearest pixel, a frame row may show nowhere.
        if (scaler.OutputRows(changed, changed, &first, &last))
          scaler.Draw(next.data(), first, last, shown.data(), w);
        std::vector<uint32_t> whole(static_cast<size_t>(w) * h, 0);
        Scaler fresh;
        fresh.Prepare(plan, fw, fh);
        fresh.Draw(next.data(), 0, h - 1, whole.data(), w);
        EXPECT_EQ(shown, whole);
        EXPECT_LT(last - first + 1, h) << "a one-row change redrew everything";
      }
    }
  }
}

// A picture drawn as "alike" its rows doubled comes out the same, pixel
// for pixel, from either; the window sizes a 13h picture is shown at are
// alike, so that a frame with its rows doubled costs only its changes.
// WindowScalers gives the same answer, asked twice or after another size.
TEST(Scaler, DoubledRowsDrawAlikeWhereSaid) {
  struct Case {
    ScaleMode mode;
    int frame_w, frame_h, out_w, out_h;
    bool alike;
  };
  const Case cases[] = {
      {ScaleMode::kSharp, 320, 200, 1280, 960, true},
      {ScaleMode::kSharp, 320, 200, 640, 480, true},
      {ScaleMode::kSharp, 320, 200, 1920, 1080, true},
      {ScaleMode::kNearest, 320, 200, 1280, 960, true},
      {ScaleMode::kNearest, 320, 200, 1000, 700, true},
      // Shrunk, a blend of the doubled rows is another blend.
      {ScaleMode::kSharp, 40, 25, 44, 33, false},
      // Whole factors: 4 x 4 for the one, 4 x 2 for the other.
      {ScaleMode::kInteger, 40, 25, 200, 150, true},
      {ScaleMode::kNearest, 40, 25, 44, 33, true},
  };
  WindowScalers kept;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(ScaleModeName(c.mode)) + " " + std::to_string(c.frame_w) + "x" +
                 std::to_string(c.frame_h) + " in " + std::to_string(c.out_w) + "x" +
                 std::to_string(c.out_h));
    const ScalePlan once = PlanScale(c.mode, c.frame_w, c.frame_h, c.out_w, c.out_h);
    const ScalePlan twice = PlanScale(c.mode, c.frame_w, 2 * c.frame_h, c.out_w, c.out_h);
    const bool alike = Scaler::DoubledAlike(once, c.frame_h, twice);
    EXPECT_EQ(alike, c.alike);
    for (int ask = 0; ask < 2; ++ask)
      EXPECT_EQ(kept.DoubledAlike(c.mode, c.frame_w, c.frame_h, c.out_w, c.out_h), alike);
    std::vector<uint32_t> frame(static_cast<size_t>(c.frame_w) * c.frame_h), doubled;
    for (size_t i = 0; i < frame.size(); ++i)
      frame[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    Enlarge(frame.data(), c.frame_w, c.frame_h, 1, 2, &doubled);
    auto draw = [](const ScalePlan& plan, const std::vector<uint32_t>& pixels, int w, int h) {
      Scaler scaler;
      scaler.Prepare(plan, w, h);
      std::vector<uint32_t> out(static_cast<size_t>(plan.picture.w) * plan.picture.h);
      scaler.Draw(pixels.data(), 0, plan.picture.h - 1, out.data(), plan.picture.w);
      return out;
    };
    const bool same = once.picture.w == twice.picture.w && once.picture.h == twice.picture.h &&
                      draw(once, frame, c.frame_w, c.frame_h) ==
                          draw(twice, doubled, c.frame_w, 2 * c.frame_h);
    // Said alike: drawn the same. Said not: drawn otherwise, here.
    EXPECT_EQ(same, alike);
  }
}

}  // namespace
}  // namespace vpc::host
