#include "part2/closing_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "screenlib/keyboard.h"
#include "screenlib/video.h"
#include "tests/part2/part2_fixture.h"
#include "vpc/bios.h"
#include "rtl/console.h"

namespace {

// The text screen at one moment: each cell's character and attribute.
struct TextScreen {
  std::vector<uint8_t> cells;
  uint8_t Char(int column, int row) const { return cells[((row - 1) * 80 + column - 1) * 2]; }
  uint8_t Attr(int column, int row) const {
    return cells[((row - 1) * 80 + column - 1) * 2 + 1];
  }
  std::string Row(int row) const {
    std::string s;
    for (int c = 1; c <= 80; ++c) s += static_cast<char>(Char(c, row));
    return s;
  }
};

constexpr uint8_t Attr(int text, int background) {
  return static_cast<uint8_t>(background << 4 | text);
}

// The colour every display line shows at the right edge, where no text is.
struct BarFrame {
  std::vector<uint32_t> lines;
  uint64_t ended_ns;
  TextScreen screen;
};

class ClosingScreenTest : public Part2Test {
 protected:
  void WatchFrames() {
    Watch([this](const vpc::host::Frame& f) {
      BarFrame b;
      for (int y = 0; y < f.height; ++y) b.lines.push_back(PixelAt(f, f.width - 1, y));
      b.ended_ns = f.virtual_ns;
      const uint8_t* text = pc_->vga().text_memory();
      b.screen.cells.assign(text, text + 80 * 25 * 2);
      frames_.push_back(std::move(b));
    });
  }

  // Frames whose lines changed colour on the way down: the bar frames.
  std::vector<const BarFrame*> BarFrames() const {
    std::vector<const BarFrame*> out;
    for (const BarFrame& f : frames_) {
      bool varies = false;
      for (uint32_t c : f.lines) varies = varies || c != f.lines[0];
      if (varies) out.push_back(&f);
    }
    return out;
  }

  TextScreen Now() const {
    const uint8_t* text = pc_->vga().text_memory();
    return {std::vector<uint8_t>(text, text + 80 * 25 * 2)};
  }

  std::vector<BarFrame> frames_;
};

// What a frame of bars starting at these lines shows: line 0 the colour
// left from the frame before, line L + 1 table entry L, the lines below
// the table its last entry.
std::vector<uint32_t> BarLines(uint32_t line0, const std::array<int, 3>& tops, int height) {
  std::array<std::array<uint8_t, 3>, 360> table{};
  for (int b = 0; b < 3; ++b) {
    for (int k = 0; k < 32; ++k) {
      table[tops[b] + k][b] = static_cast<uint8_t>(2 * k);
      table[tops[b] + 32 + k][b] = static_cast<uint8_t>(63 - 2 * k);
    }
  }
  std::vector<uint32_t> lines{line0};
  for (int y = 1; y < height; ++y) {
    const auto& e = table[std::min(y - 1, 359)];
    lines.push_back(Rgb(e[0], e[1], e[2]));
  }
  return lines;
}

// The lines of a 400-line frame but those of text row 5.
std::vector<uint32_t> OffRowFive(std::vector<uint32_t> lines) {
  lines.erase(lines.begin() + 4 * 16, lines.begin() + 5 * 16);
  return lines;
}

}  // namespace

TEST(BarWave, OneSinePeriodOverTwoHundredAndFiftyFiveSteps) {
  closing_screen::ComputeBarWave();
  const auto& w = closing_screen::BarWave;
  EXPECT_EQ(w[0], 148);
  EXPECT_EQ(w[15], 201);
  EXPECT_EQ(w[30], 248);
  EXPECT_EQ(*std::max_element(w.begin(), w.end()), 296);
  EXPECT_EQ(std::max_element(w.begin(), w.end()) - w.begin(), 61);
  EXPECT_EQ(*std::min_element(w.begin(), w.end()), 0);
  EXPECT_EQ(std::min_element(w.begin(), w.end()) - w.begin(), 188);
}

TEST_F(ClosingScreenTest, TwoWaitsOfSevenHundredFramesWithTheBarsMoving) {
  WatchFrames();
  closing_screen::ClosingScreen();
  video::WaitRetrace();  // until the last frame is shown
  const auto bars = BarFrames();
  ASSERT_EQ(bars.size(), 1400u);
  // Consecutive frames, one a wait step.
  for (size_t i = 1; i < bars.size(); ++i) ASSERT_EQ(bars[i] - bars[i - 1], 1) << i;
  const int height = static_cast<int>(bars[0]->lines.size());
  ASSERT_EQ(height, 400);
  EXPECT_EQ(bars[0]->lines, BarLines(Rgb(0, 0, 0), {148, 201, 248}, height));
  EXPECT_EQ(bars[1]->lines, BarLines(bars[0]->lines.back(), {152, 205, 250}, height));
  // The phases run on across the waits: a period is 255 frames.
  EXPECT_EQ(bars[255]->lines, BarLines(bars[254]->lines.back(), {148, 201, 248}, height));
  // (Row 5 is blue then, the DAC entry 0 does not show there.)
  EXPECT_EQ(OffRowFive(bars[765]->lines),
            OffRowFive(BarLines(bars[764]->lines.back(), {148, 201, 248}, height)));
  // The farewell's last line during the first wait; the credits are
  // written in the frame that ends it.
  EXPECT_EQ(bars[698]->screen.Row(5).substr(0, 56),
            "                        Cya at the Next Zundering Party!");
  EXPECT_EQ(bars[699]->screen.Row(5).substr(17, 14), "This demo was ");
}

TEST_F(ClosingScreenTest, TheScreenCellByCell) {
  WatchFrames();
  closing_screen::ClosingScreen();
  video::WaitRetrace();  // until the last frame is shown
  const TextScreen during = BarFrames()[10]->screen;
  const TextScreen after = Now();

  struct Piece {
    int row, column;
    std::string text;
    uint8_t attr;
  };
  const Piece farewell[] = {
      {1, 1, std::string(30, ' ') + "The Quimblewortian", Attr(10, 0)},
      {2, 1, std::string(30, ' ') + std::string(18, '-'), Attr(4, 0)},
      {3, 1, "I hope you enjoyed this nice tr", Attr(15, 0)},
      {3, 32, "ip to the world of Zevadize (?!)", Attr(7, 0)},
      {3, 64, "and I hope you", Attr(8, 0)},
      {4, 1, "understood what wild demo me", Attr(15, 0)},
      {4, 29, "ans...", Attr(7, 0)},
      {5, 1, std::string(24, ' ') + "Cya at the Next Zundering Party!", Attr(4, 0)},
  };
  const Piece credits[] = {
      {5, 1, std::string(17, ' ') + "This demo was ", Attr(4, 1)},
      {5, 32, "the contribut", Attr(12, 1)},
      {5, 45, "ion of Mr", Attr(14, 1)},
      {5, 54, ".Vornex of" + std::string(17, ' '), Attr(6, 1)},
      {17, 1, std::string(17, ' ') + "for the Zundering 96 WILD DEMO competition", Attr(15, 0)},
  };
  auto check = [](const TextScreen& s, const Piece& p, const char* when) {
    for (size_t i = 0; i < p.text.size(); ++i) {
      const int column = p.column + static_cast<int>(i);
      EXPECT_EQ(s.Char(column, p.row), static_cast<uint8_t>(p.text[i]))
          << when << " row " << p.row << " column " << column;
      EXPECT_EQ(s.Attr(column, p.row), p.attr) << when << " row " << p.row << " column " << column;
    }
  };
  for (const Piece& p : farewell) check(during, p, "first wait");
  for (int row = 6; row <= 25; ++row) EXPECT_EQ(during.Row(row), std::string(80, ' ')) << row;
  for (const Piece& p : farewell) {
    if (p.row < 5) check(after, p, "second wait");
  }
  for (const Piece& p : credits) check(after, p, "second wait");
  EXPECT_EQ(after.Row(6), std::string(80, ' '));
  EXPECT_EQ(after.Row(3).find_last_not_of(' '), 76u) << "77 characters";

  // The logo: red blocks on black beside yellow blocks on red in a frame.
  for (int row = 7; row <= 16; ++row) {
    for (int column = 1; column <= 31; ++column) {
      EXPECT_EQ(after.Char(column, row), ' ');
      EXPECT_EQ(after.Attr(column, row), Attr(4, 0));
    }
    for (int column = 32; column <= 49; ++column) {
      const uint8_t c = after.Char(column, row);
      const bool left = column <= 40;
      EXPECT_EQ(after.Attr(column, row), left ? Attr(4, 0) : Attr(14, 4)) << row << "," << column;
      if (row == 7) {
        EXPECT_EQ(c, left ? 220 : column < 49 ? 196 : 183) << row << "," << column;
      } else if (row == 16) {
        EXPECT_EQ(c, left ? 223 : column < 49 ? 196 : 189) << row << "," << column;
      } else if (column == 49) {
        EXPECT_EQ(c, 186) << row;
      } else {
        EXPECT_TRUE(c == 219 || c == ' ') << row << "," << column;
      }
    }
    EXPECT_EQ(after.Row(row).substr(49), std::string(31, ' '));
  }
  // An emblem, not a blank or a solid frame.
  int blocks = 0;
  for (int row = 8; row <= 15; ++row) {
    for (int column = 32; column <= 48; ++column) blocks += after.Char(column, row) == 219;
  }
  EXPECT_GT(blocks, 20);
  EXPECT_LT(blocks, 8 * 17 - 20);

  // The cursor hidden, on the line below the last one written.
  EXPECT_EQ(rtl::console::WhereY(), 18);
  EXPECT_EQ(rtl::console::WhereX(), 1);
  EXPECT_EQ(rtl::console::TextAttr(), Attr(15, 0));
}

TEST_F(ClosingScreenTest, AKeyInTheFirstWaitEndsItAndTheSecondAfterOneFrame) {
  Boot(KeyAt(3, 'x', 0x2D));
  WatchFrames();
  closing_screen::ClosingScreen();
  video::WaitRetrace();  // until the last frame is shown
  const auto bars = BarFrames();
  ASSERT_GE(bars.size(), 3u);
  ASSERT_LT(bars.size(), 700u);
  // The credits come in the frame the key was seen in; one more frame of
  // bars follows.
  const BarFrame& last = *bars.back();
  const BarFrame& seen = *bars[bars.size() - 2];
  const BarFrame& before = *bars[bars.size() - 3];
  EXPECT_EQ(before.screen.Row(5).substr(24, 3), "Cya");
  EXPECT_EQ(seen.screen.Row(5).substr(17, 4), "This");
  EXPECT_EQ(last.screen.Row(5).substr(17, 4), "This");
  EXPECT_GT(seen.ended_ns, 3'000'000'000u);
  EXPECT_LT(before.ended_ns, 3'000'000'000u + 15'000'000u);
  // The key is not read.
  EXPECT_TRUE(keyboard::KeyWaiting());
}
