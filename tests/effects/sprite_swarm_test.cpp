/*
 * Plays the sprite swarm on the fixture's PC and compares its palette and frames with ones worked
 * out here from formulas. Two wave tables give each sprite's place, and a bitmap and a tint give
 * its pixels, OR-ed over a background that holds the title. Each test takes the log position from
 * Aligned() first and counts frames from there, so screens to be kept must be asked for before the
 * effect runs.
 */
#include "effects/sprite_swarm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

#include "tests/effects/effect_fixture.h"
#include "vpc/bios.h"

namespace {

// A 0 is transparent. The other values, 4 and 7, fit in the low three bits, which leaves the bits
// above them free for a sprite's tint.
constexpr uint8_t kBitmap[8][8] = {
    {0, 0, 4, 7, 7, 4, 0, 0}, {0, 0, 7, 0, 0, 7, 0, 0}, {0, 0, 0, 7, 7, 0, 0, 0},
    {0, 4, 7, 0, 0, 7, 4, 0}, {0, 7, 0, 7, 7, 0, 7, 0}, {0, 7, 0, 4, 4, 0, 7, 0},
    {0, 0, 7, 0, 0, 7, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}};

class SpriteSwarmTest : public EffectTest {
 protected:
  // Runs from -10 to 190, WaveB from 30 to 110. Dividing by 255 rather than 256 makes entries 0
  // and 255 equal.
  static int WaveA(int i) { return Round(std::sin(2 * std::numbers::pi * i / 255) * 100) + 90; }
  static int WaveB(int i) { return Round(std::sin(4 * std::numbers::pi * i / 255) * 40) + 70; }

  // The background with the title in the 8 × 16 ROM font, centred on 160.
  static Screen64k Background() {
    Screen64k s(64000, 254);
    const uint8_t* font = vpc::bios::GetFontInfo(6).bitmaps;
    auto line = [&](std::string_view text, int y, uint8_t colour) {
      // Each letter is 8 wide, so half the text is 4 a letter: the 14 letters of the lower line
      // start at 160 - 56 = 104.
      const int left = 160 - 4 * static_cast<int>(text.size());
      for (size_t i = 0; i < text.size(); ++i) {
        for (int r = 0; r < 16; ++r) {
          for (int b = 0; b < 8; ++b) {
            // A glyph is 16 bytes, one a row, with the leftmost pixel in the top bit.
            if (font[16 * static_cast<uint8_t>(text[i]) + r] & (0x80 >> b)) {
              s[320 * (y + r) + left + 8 * static_cast<int>(i) + b] = colour;
            }
          }
        }
      }
    };
    line("THE", 80, 10);
    line("QUIMBLEWORTIAN", 100, 255);
    return s;
  }
};

TEST_F(SpriteSwarmTest, PaletteAndFirstFrame) {
  std::vector<Screen64k> shown;
  const size_t first = Aligned();
  KeepScreensAt({first + 1}, &shown);
  sprite_swarm::SpriteSwarm();
  ASSERT_EQ(log_.size() - first, 901u);

  // The palette as the first frame found it.
  const auto& dac = log_[first].dac;
  for (int c = 0; c < 256; ++c) {
    // Colours 128 to 255 repeat the first 128, dimmed and lifted. Colour 13 has bits 1 and level
    // 21 + 6 * 5 = 51, so it is red 51; colour 141 gets 51 / 3 + 14 = 31 red and 14 in green and
    // blue.
    const int base = c & 127;
    const int level = 21 + 6 * (base & 7);
    const int bits = base >> 3;  // 1 red, 2 green, 4 blue, for base 8..63
    int rgb[3] = {0, 0, 0};
    if (base >= 8 && base < 64) {
      rgb[0] = bits & 1 ? level : 0;
      rgb[1] = bits & 2 ? level : 0;
      rgb[2] = bits & 4 ? level : 0;
    }
    for (int k = 0; k < 3; ++k) {
      const int expected = c < 128 ? rgb[k] : rgb[k] / 3 + 14;
      ASSERT_EQ(dac[3 * c + k], expected) << "colour " << c << " component " << k;
    }
  }

  // Frame 1: every sprite OR-ed in at its first position.
  Screen64k expected = Background();
  for (int n = 1; n <= 100; ++n) {
    const int pa = (3 * n + 10) % 256;
    // The remainder of a negative number is negative in C++, hence the second step: for n = 100,
    // -870 gives -102, then 154.
    const int pb = ((30 - 9 * n) % 256 + 256) % 256;
    const int x = WaveA(pa) + WaveB(pb);
    // Halves round down, also below zero: -3 gives -2, where integer division would give -1.
    const int y = 120 + static_cast<int>(std::floor((WaveB(pa) - WaveA(pb)) / 2.0));
    ASSERT_GE(x, 0);
    ASSERT_LE(x + 8, 320);
    ASSERT_LE(y + 8, 200);
    // Gives 16, 32, 8 in turn, the bits that the palette above reads as green, blue and red.
    const uint8_t tint = static_cast<uint8_t>(8 << (n % 3));
    for (int r = 0; r < 8; ++r) {
      for (int b = 0; b < 8; ++b) {
        // On background 254 a 7 turns the pixel into 255, while a 4 leaves it at 254.
        if (kBitmap[r][b]) expected[320 * (y + r) + x + b] |= kBitmap[r][b] | tint;
      }
    }
  }
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], expected);
  EXPECT_TRUE(HeapAllFree());
}

// The whole run: each frame restores the sprites' old rectangles from the
// background and ORs them in anew; after frame 368 the background has no
// title, so from then on the sprites wipe it away where they pass.
TEST_F(SpriteSwarmTest, AfterFrame368TheSpritesWipeTheTitleAway) {
  const Screen64k titled = Background();
  Screen64k background = titled;
  Screen64k frame = titled;
  const std::vector<int> watched = {368, 369, 370};
  std::vector<Screen64k> expected;
  // Before frame 1 the old places are all (0, 0). Restoring there changes nothing, as the frame
  // still equals the background.
  int oldX[101] = {}, oldY[101] = {};
  for (int f = 1; f <= 901; ++f) {
    int x[101], y[101];
    for (int n = 1; n <= 100; ++n) {
      // The first wave moves one entry a frame and the second two; f - 1 makes frame 1 agree with
      // the test above.
      const int pa = (3 * n + 10 + (f - 1)) % 256;
      const int pb = ((30 - 9 * n + 2 * (f - 1)) % 256 + 256) % 256;
      x[n] = WaveA(pa) + WaveB(pb);
      y[n] = 120 + static_cast<int>(std::floor((WaveB(pa) - WaveA(pb)) / 2.0));
    }
    // Every old rectangle is restored before any sprite is drawn. In a single loop, a later
    // sprite's restore would cut holes in sprites already drawn.
    for (int n = 1; n <= 100; ++n) {
      for (int r = 0; r < 8; ++r) {
        for (int b = 0; b < 8; ++b) {
          const int at = 320 * (oldY[n] + r) + oldX[n] + b;
          frame[at] = background[at];
        }
      }
    }
    for (int n = 1; n <= 100; ++n) {
      const uint8_t tint = static_cast<uint8_t>(8 << (n % 3));
      for (int r = 0; r < 8; ++r) {
        for (int b = 0; b < 8; ++b) {
          if (kBitmap[r][b]) frame[320 * (y[n] + r) + x[n] + b] |= kBitmap[r][b] | tint;
        }
      }
      oldX[n] = x[n];
      oldY[n] = y[n];
    }
    if (std::find(watched.begin(), watched.end(), f) != watched.end()) expected.push_back(frame);
    // Frame 368 is still built on the title, so 369 is the first to restore from the blank
    // background.
    if (f == 368) background.assign(64000, 254);
  }

  std::vector<Screen64k> around;
  const size_t first = Aligned();
  std::vector<size_t> at;
  for (int f : watched) at.push_back(first + f);  // frame f shows at the next retrace
  KeepScreensAt(at, &around);
  sprite_swarm::SpriteSwarm();
  ASSERT_EQ(around.size(), watched.size());
  for (size_t k = 0; k < watched.size(); ++k) {
    EXPECT_TRUE(around[k] == expected[k]) << "frame " << watched[k];
  }
  // The log ends at first + 900, so frame 901 has no retrace of its own there and is read from the
  // screen after the run.
  const Screen64k shown = ScreenCopy();
  EXPECT_TRUE(shown == frame) << "the last frame";
  // Some of the title is gone and some of it stays.
  int wiped = 0, kept = 0;
  for (int i = 0; i < 64000; ++i) {
    if (titled[i] == 254) continue;
    wiped += shown[i] == 254;
    kept += shown[i] == titled[i];
  }
  EXPECT_GT(wiped, 0);
  EXPECT_GT(kept, 0);
}

// Colour 255 fades in from black a level every two frames, up to 62.
TEST_F(SpriteSwarmTest, LowerTitleLineFadesIn) {
  const size_t first = Aligned();
  sprite_swarm::SpriteSwarm();
  EXPECT_EQ(log_[first].dac[3 * 255], 14);
  for (int f = 1; f <= 200; ++f) {
    // Frames 1 and 2 give 0, frame 3 gives 1, and frame 125 reaches 62, where the level stays.
    const int level = std::min((f - 1) / 2, 62);
    ASSERT_EQ(log_[first + f].dac[3 * 255], level) << "after frame " << f;
  }
}

}  // namespace
