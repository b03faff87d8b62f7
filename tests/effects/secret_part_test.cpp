/*
 * Judges the mosaic, the fake format and the whole secret part by what a virtual PC shows and by
 * the time its clock counts. The mosaic is compared pixel by pixel on a random mode 13h picture,
 * the format through text rows gathered at every displayed frame. The two steps that end in a
 * restart run inside ExitCodeOf, which hands back their exit code.
 */
#include "effects/secret_part.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/effects/effect_fixture.h"

namespace {

class SecretPartTest : public EffectTest {
 protected:
  // The generator is seeded afresh on each call, so every call paints the same picture and a
  // second one undoes an earlier pass.
  void RandomPicture() {
    video::SetVideoMode(0x13);
    std::mt19937 rng(7);
    for (int i = 0; i < 64000; ++i) video::VgaScreen()[i] = static_cast<uint8_t>(rng());
  }
  // Every block of the grid for size s holds one colour, taken from
  // `before` at the block's top-left pixel when `before` is given.
  static int WrongBlocks(const Screen64k& after, int s, const Screen64k* before) {
    int wrong = 0;
    for (int bx = 0; bx < 320; bx += s) {
      for (int by = 0; by < 200; by += s) {
        const uint8_t colour = before ? (*before)[320 * by + bx] : after[320 * by + bx];
        bool same = true;
        // Blocks are clipped at the screen's edge: for s = 100 the one at bx = 300 is only 20
        // pixels wide.
        for (int y = by; y < std::min(by + s, 200); ++y) {
          for (int x = bx; x < std::min(bx + s, 320); ++x) same &= after[320 * y + x] == colour;
        }
        wrong += !same;
      }
    }
    return wrong;
  }
};

TEST_F(SecretPartTest, MosaicGrids) {
  RandomPicture();
  const Screen64k before = ScreenCopy();
  secret_part::MosaicPass(2);
  EXPECT_EQ(WrongBlocks(ScreenCopy(), 2, &before), 0);

  RandomPicture();
  const Screen64k original = ScreenCopy();
  const uint64_t start = pc_->now();
  secret_part::Mosaic();
  RecordProperty("mosaic_virtual_s", std::to_string((pc_->now() - start) / 1e9));
  const Screen64k after = ScreenCopy();
  EXPECT_EQ(WrongBlocks(after, 100, nullptr), 0);
  // Blocks at x = 0, 100, 200, 300 and y = 0, 100 differ from their
  // neighbours (the picture is random), and the corner keeps its colour.
  EXPECT_EQ(after[0], original[0]);
  std::set<uint8_t> colours(after.begin(), after.end());
  // 320 x 200 in steps of 100 gives 4 x 2 = 8 blocks.
  EXPECT_LE(colours.size(), 8u);
  EXPECT_GE(colours.size(), 2u);
  for (int x : {99, 199, 299}) EXPECT_NE(after[x], after[x + 1]) << x;
}

TEST_F(SecretPartTest, FakeFormatCountsToAHundredAndRestarts) {
  std::vector<std::string> rows2;
  std::vector<std::string> rows1and3;
  on_present_ = [&](size_t) {
    // A percentage outlasts one frame, so a row is kept only when it changes.
    if (rows2.empty() || rows2.back() != RowText(2)) rows2.push_back(RowText(2));
    rows1and3.push_back(RowText(1) + "|" + RowText(3));
  };
  const uint64_t start = pc_->now();
  EXPECT_EQ(ExitCodeOf([] { secret_part::FakeFormat(); }), vpc::kRestartExitCode);
  const double seconds = (pc_->now() - start) / 1e9;
  // 3.03 + 1.0 + 0.5 = 4.53 s.
  EXPECT_NEAR(seconds, 101 * 0.030 + 1.0 + 0.5, 0.05);  // with the restart's own half second
  ASSERT_GE(rows2.size(), 101u);
  std::vector<std::string> percentages;
  for (const std::string& r : rows2) {
    if (!r.empty()) percentages.push_back(r);
  }
  ASSERT_EQ(percentages.size(), 101u);
  for (int p = 0; p <= 100; ++p) EXPECT_EQ(percentages[p], std::to_string(p) + "% done...");
  for (const std::string& r : rows1and3) {
    EXPECT_TRUE(r == "Formatting Hard Disk(s)|" || r == "|") << r;
  }
}

TEST_F(SecretPartTest, TheWholePartIgnoresEscAndRestarts) {
  BootWith({{1.0, "Esc"}, {20.0, "Esc"}});
  const uint64_t start = pc_->now();
  EXPECT_EQ(ExitCodeOf([] { secret_part::RealSecretPart(); }), vpc::kRestartExitCode);
  RecordProperty("secret_part_virtual_s", std::to_string((pc_->now() - start) / 1e9));
  // An Esc obeyed at 1 s would give the same exit code; only the length, over 12.32 + 2.4 + 4 =
  // 18.72 s, rules that out.
  EXPECT_GT(pc_->now() - start, 880 * 14'000'000ull + 2'400'000'000ull + 4'000'000'000ull);
}

}  // namespace
