#include "effects/snowfall.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/effects/effect_fixture.h"

namespace {

using Pixel = std::pair<int, int>;

// The outline, stroke by stroke: rows, columns, diagonals and single pixels.
std::set<Pixel> SnowOutline() {
  std::set<Pixel> p;
  auto row = [&](int y, int x1, int x2) { for (int x = x1; x <= x2; ++x) p.insert({x, y}); };
  auto column = [&](int x, int y1, int y2) { for (int y = y1; y <= y2; ++y) p.insert({x, y}); };
  auto dots = [&](std::initializer_list<Pixel> list) { p.insert(list.begin(), list.end()); };
  // S
  row(140, 90, 100);
  dots({{90, 141}, {89, 141}, {89, 142}, {88, 142}, {88, 143}, {87, 143}, {87, 144}, {86, 144}});
  column(86, 144, 149);
  dots({{87, 149}, {87, 150}, {88, 150}, {88, 151}, {89, 151}, {89, 152}});
  row(152, 90, 98);
  dots({{98, 153}, {99, 153}, {99, 154}, {100, 154}, {100, 155}, {101, 155}});
  column(101, 155, 160);
  dots({{100, 160}, {100, 161}, {99, 161}, {99, 162}, {98, 162}, {98, 163}});
  row(163, 89, 97);
  dots({{88, 163}, {88, 162}, {87, 162}, {87, 161}});
  // N
  column(120, 140, 163);
  column(140, 140, 163);
  for (int k = 0; k <= 23; ++k) p.insert({120 + k - (k + 1) / 5, 140 + k});
  // O
  row(140, 165, 175);
  row(163, 165, 175);
  column(160, 145, 158);
  column(180, 145, 158);
  for (int i = 0; i < 4; ++i) {
    dots({{164 - i, 141 + i}, {176 + i, 141 + i}, {161 + i, 159 + i}, {179 - i, 159 + i}});
  }
  // W
  column(200, 140, 163);
  column(220, 140, 163);
  for (int j = 0; j <= 9; ++j) p.insert({201 + j, 162 - j});
  for (int j = 0; j <= 8; ++j) p.insert({211 + j, 154 + j});
  return p;
}

class SnowfallTest : public EffectTest {};

TEST_F(SnowfallTest, TheWordIs273PixelsOfColour120) {
  video::SetVideoMode(0x13);
  snowfall::DrawSnowWord();
  const std::set<Pixel> outline = SnowOutline();
  ASSERT_EQ(outline.size(), 273u);
  std::set<Pixel> drawn;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint8_t v = video::VgaScreen()[320 * y + x];
      if (v != 0) {
        EXPECT_EQ(v, 120) << x << "," << y;
        drawn.insert({x, y});
      }
    }
  }
  EXPECT_EQ(drawn, outline);
}

TEST_F(SnowfallTest, GrainsPileOnTheWordAndTheFloorTheSameEveryRun) {
  uint64_t hashes[2];
  for (uint64_t& hash : hashes) {
    BootWith({});
    const uint64_t start = pc_->now();
    snowfall::Snowfall();
    RecordProperty("snowfall_virtual_s", std::to_string((pc_->now() - start) / 1e9));
    hash = HashBytes(video::VgaScreen(), 64000);
  }
  EXPECT_EQ(hashes[0], hashes[1]);

  const uint8_t* s = video::VgaScreen();
  for (const Pixel& p : SnowOutline()) ASSERT_EQ(s[320 * p.second + p.first], 120);
  for (int x = 0; x < 320; ++x) ASSERT_EQ(s[320 * 199 + x], 40);
  // Covered from above by a stroke: inside the O nothing lands.
  for (int y = 145; y <= 158; ++y) {
    for (int x = 161; x <= 179; ++x) ASSERT_EQ(s[320 * y + x], 0) << x << "," << y;
  }
  int grains = 0;
  for (int i = 0; i < 320 * 199; ++i) grains += s[i] != 0 && s[i] != 120;
  EXPECT_GT(grains, 1000);
  for (int i = 0; i < 320; ++i) EXPECT_EQ(s[i], 0);  // no grain rests in row 0

  const auto& dac = pc_->vga().dac();
  for (int k = 1; k < 256; ++k) ASSERT_EQ(dac[3 * k], (255 - k) / 4) << k;
  EXPECT_EQ(dac[0], 0);
}

// What holds whatever numbers the generator draws: grains come to rest on
// something, in colours 0..126; every grain needs at most 198 steps from
// row 1 to the floor, so 1,400,000 steps land at least 7071 of them, 2 ms
// each with nothing else costing time.
TEST_F(SnowfallTest, PilesRestOnSomethingInTheirColoursAtTheirCost) {
  BootWith({}, {"delays only", 0, 0, 0});
  const uint64_t start = pc_->now();
  snowfall::Snowfall();
  const uint64_t landings = (pc_->now() - start) / 2'000'000;
  EXPECT_EQ((pc_->now() - start) % 2'000'000, 0u);
  EXPECT_GE(landings, 7071u);
  EXPECT_LE(landings, 1'400'000u);

  const std::set<Pixel> word = SnowOutline();
  const uint8_t* s = video::VgaScreen();
  int floating = 0;  // the grain still falling when the steps ran out
  bool darkest = false;
  for (int y = 0; y < 199; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint8_t v = s[320 * y + x];
      if (v == 0 || word.count({x, y}) != 0) continue;
      ASSERT_LE(v, 126) << x << "," << y;
      darkest |= v == 126;
      floating += s[320 * (y + 1) + x] == 0;
    }
  }
  EXPECT_LE(floating, 1);
  EXPECT_TRUE(darkest);
}

// The fall worked out on a model screen with the generator the snowfall
// draws its numbers from (x * 134775813 + 1 from 0, scaled to the range).
// With nothing but delays costing time, the run lasts 2 ms per landing.
TEST_F(SnowfallTest, EveryGrainFallsUntilSomethingIsBelowIt) {
  BootWith({}, {"delays only", 0, 0, 0});
  uint32_t state = 0;
  auto random = [&state](uint32_t range) {
    state = state * 134775813u + 1;
    return static_cast<int>((static_cast<uint64_t>(state) * range) >> 32);
  };
  Screen64k model(64000, 0);
  for (int x = 0; x < 320; ++x) model[320 * 199 + x] = 40;
  for (const Pixel& p : SnowOutline()) model[320 * p.second + p.first] = 120;
  int x = 163, y = 0;
  uint64_t landings = 0;
  int invisible = 0;  // grains that came to rest in colour 0
  for (int step = 0; step < 1400000; ++step) {
    const uint8_t colour = static_cast<uint8_t>(random(127));
    ++y;
    model[320 * (y - 1) + x] = 0;
    model[320 * y + x] = colour;
    if (model[320 * (y + 1) + x] != 0) {
      ++landings;
      invisible += colour == 0;
      x = random(320);
      y = 0;
    }
  }
  ASSERT_GT(invisible, 0);  // some later grains fell through those

  const uint64_t start = pc_->now();
  snowfall::Snowfall();
  EXPECT_EQ(pc_->now() - start, landings * 2'000'000);
  const Screen64k shown = ScreenCopy();
  int wrong = 0;
  for (int i = 0; i < 64000; ++i) wrong += shown[i] != model[i];
  EXPECT_EQ(wrong, 0);
}

}  // namespace
