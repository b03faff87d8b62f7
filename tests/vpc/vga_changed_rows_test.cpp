// A frame that keeps most of the last picture scans out only the rows whose
// memory changed: the picture must still be the one a scan-out of every row
// makes, and the rows it names as changed must be the ones that are.
#include <functional>
#include <string>
#include <vector>

#include "tests/vpc/vga_fixture.h"
#include "vpc/pc.h"

namespace {

struct ChangeCase {
  std::string what;
  std::function<void()> change;
  std::vector<int> rows;  // the picture's rows that change; empty: all may
  bool whole = false;     // told as a new picture throughout
};

}  // namespace

class VgaChangedRowsTest : public VgaTest {
 protected:
  // Renders frame `n` into the kept picture, as the machine does frame
  // after frame, and a copy of the card into a fresh one.
  void Render(uint64_t n) {
    pc_->vga().Render(n, pc_->now(), &kept_, &kept_text_);
    vpc::Vga copy = pc_->vga();
    vpc::host::Frame fresh;
    vpc::host::TextSnapshot fresh_text;
    copy.Render(n, pc_->now(), &fresh, &fresh_text);
    fresh_ = fresh;
    fresh_text_ = fresh_text;
  }

  // Each change in turn, after a picture that stood for a frame.
  void Check(const std::vector<ChangeCase>& cases, uint64_t* n) {
    for (const ChangeCase& c : cases) {
      Render((*n)++);
      const uint64_t before = kept_.picture;
      c.change();
      Render((*n)++);
      ASSERT_EQ(kept_.width, fresh_.width) << c.what;
      ASSERT_EQ(kept_.height, fresh_.height) << c.what;
      EXPECT_TRUE(kept_.pixels == fresh_.pixels) << c.what;
      EXPECT_EQ(kept_.mode_name, fresh_.mode_name) << c.what;
      EXPECT_EQ(kept_text_.chars, fresh_text_.chars) << c.what;
      EXPECT_NE(kept_.picture, before) << c.what;
      if (c.whole) {
        EXPECT_EQ(kept_.changed_since, 0u) << c.what;
        continue;
      }
      ASSERT_EQ(kept_.changed_since, before) << c.what;
      ASSERT_EQ(kept_.changed_rows.size(), static_cast<size_t>(kept_.height)) << c.what;
      std::vector<int> changed;
      for (int y = 0; y < kept_.height; ++y) {
        if (kept_.changed_rows[y]) changed.push_back(y);
      }
      EXPECT_EQ(changed, c.rows) << c.what;
    }
  }

  static std::vector<int> Span(int from, int count) {
    std::vector<int> rows;
    for (int i = 0; i < count; ++i) rows.push_back(from + i);
    return rows;
  }

  vpc::host::Frame kept_, fresh_;
  vpc::host::TextSnapshot kept_text_, fresh_text_;
};

TEST_F(VgaChangedRowsTest, Mode13hScansOutTheRowsWritten) {
  vpc::bios::SetVideoMode(0x13);
  uint8_t* screen = vpc::GraphicsWindow();
  uint64_t n = 0;
  Check({{"one pixel", [&] { screen[10 * 320 + 7] = 4; }, {10}},
         {"two rows far apart", [&] { screen[3] = 1; screen[199 * 320 + 319] = 9; }, {0, 199}},
         {"memory no row shows", [&] { screen[64000 + 5] = 3; }, {}},
         {"a colour", [] { vpc::Out8(0x3C8, 4); for (int i = 0; i < 3; ++i) vpc::Out8(0x3C9, 63); },
          {}, true},
         {"the start address", [&] { SetStartAddress(80); }, {}, true}},
        &n);
}

TEST_F(VgaChangedRowsTest, UnchainedModesScanOutTheRowsWritten) {
  SetTweakedMode(1, 320);  // 320x240, one byte a pixel in each plane
  SetStartAddress(160);    // the picture starts two rows into memory
  SetPanning(2);
  uint64_t n = 0;
  // With all four planes mapped (as the mode set leaves them) a write is
  // four pixels; moving the map mask would be a register change.
  Check({{"four pixels", [] { vpc::PlanarWrite(80 * 12 + 1, 7); }, {10}},
         {"the pixel past a panned row's end, read as its last",
          [] { vpc::PlanarWrite(80 * 31, 7); }, {28, 29}},
         {"above the picture", [] { vpc::PlanarWrite(80 * 1, 7); }, {}}},
        &n);
}

TEST_F(VgaChangedRowsTest, TextScansOutTheCellRowsChangedAndWhatBlinks) {
  vpc::bios::SetVideoMode(3);
  uint8_t* text = vpc::TextMemory();
  // Cursor at row 3 (cells of 16 scan lines), a blinking cell on row 20.
  vpc::Out16(0x3D4, 0x000E);
  vpc::Out16(0x3D4, static_cast<uint16_t>(((3 * 80 + 4) << 8) | 0x0F));
  text[(20 * 80 + 1) * 2] = 'B';
  text[(20 * 80 + 1) * 2 + 1] = 0x87;
  uint64_t n = 1;  // frames 1 and 2: cursor shown, text not blinked off
  Check({{"a character", [&] { text[(5 * 80 + 79) * 2] = 'x'; }, Span(5 * 16, 16)},
         {"an attribute", [&] { text[(24 * 80) * 2 + 1] = 0x1F; }, Span(24 * 16, 16)}},
        &n);
  // Frames 7 and 8: the cursor goes off; 15 and 16: the blinking cell too.
  n = 7;
  Check({{"the cursor's blink", [] {}, Span(3 * 16, 16)}}, &n);
  n = 15;
  Check({{"the cursor and the text's blink", [] {}, [] {
            std::vector<int> rows = Span(3 * 16, 16);
            for (int y : Span(20 * 16, 16)) rows.push_back(y);
            return rows;
          }()}},
        &n);
}
