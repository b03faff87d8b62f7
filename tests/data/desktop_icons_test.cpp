// The desktop's icons of the installed show: the web page's icon square at
// every size a desktop looks for, sharp where it is enlarged and averaged
// where it is made smaller.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "tests/host/test_files.h"
#include "tools/mkdata/desktop_icons.h"

namespace {

namespace files = vpc::host::testing;
using Picture = files::Picture;

bool Mkdata(const std::string& args) {
  return std::system((std::string(QW_MKDATA) + " " + args).c_str()) == 0;
}

int Channel(uint32_t pixel, int c) { return static_cast<int>(pixel >> (16 - 8 * c) & 0xFF); }

double Mean(const Picture& pic, int c) {
  double sum = 0;
  for (uint32_t p : pic.pixels) sum += Channel(p, c);
  return sum / static_cast<double>(pic.pixels.size());
}

class DesktopIcons : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Mkdata("--icons " + icons_.path().string()));
    ASSERT_TRUE(Mkdata("--web " + web_.path().string()));
    square_ = files::ReadPng(web_ / "icon-64.png");
    ASSERT_EQ(square_.pixels.size(), 64u * 64u);
  }
  Picture Icon(int side) const { return files::ReadPng(icons_ / ("icon-" + std::to_string(side) + ".png")); }

  files::TempDir icons_, web_;
  Picture square_;
};

TEST_F(DesktopIcons, EverySideIsMadeTheSameEveryRunAndTheLargeOnesAreWholePixels) {
  files::TempDir again;
  ASSERT_TRUE(Mkdata("--icons " + again.path().string()));
  ASSERT_FALSE(mkdata::DesktopIconSides().empty());
  for (const int side : mkdata::DesktopIconSides()) {
    SCOPED_TRACE(side);
    const std::string name = "icon-" + std::to_string(side) + ".png";
    const Picture icon = Icon(side);
    ASSERT_TRUE(icon.ok);
    ASSERT_EQ(icon.width, side);
    ASSERT_EQ(icon.height, side);
    EXPECT_EQ(files::ReadFile(icons_ / name), files::ReadFile(again / name));
    if (side < 64) continue;
    const int k = side / 64;
    int differing = 0;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x)
        differing += icon.pixels[y * side + x] != square_.pixels[(y / k) * 64 + x / k];
    EXPECT_EQ(differing, 0);
  }
}

TEST_F(DesktopIcons, TheSmallOnesAverageTheAreaEachPixelCovers) {
  // Half the size: each pixel the rounded mean of its 2 x 2 block.
  const Picture half = Icon(32);
  ASSERT_EQ(half.pixels.size(), 32u * 32u);
  int wrong = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) sum += Channel(square_.pixels[(2 * y + dy) * 64 + 2 * x + dx], c);
        wrong += Channel(half.pixels[y * 32 + x], c) != (sum + 2) / 4;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  // Sides that part pixels: averaging by area keeps the square's colour on
  // the whole; picking pixels would not.
  for (const int side : mkdata::DesktopIconSides()) {
    if (side >= 64) continue;
    SCOPED_TRACE(side);
    const Picture small = Icon(side);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(Mean(small, c), Mean(square_, c), 0.5);
  }
}

}  // namespace
