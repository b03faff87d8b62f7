// Scan-out: turns video memory and the registers into the displayed picture.
#include <algorithm>

#include "vpc/vga/vga.h"

namespace vpc {

// Draws one whole frame from the card's current registers, memory and DAC. Render empties the text
// snapshot, then either blanks the picture or hands over to RenderText or RenderGraphics, which
// set the frame's size and mode name and write its pixels. Both take their geometry from Timing()
// and look their colours up through DacRgb once per call, before the pixel loops, so one set of
// colours holds for the whole picture.
uint32_t Vga::DacRgb(uint8_t index) const {
  const uint8_t* e = &dac_[static_cast<size_t>(index & pel_mask_) * 3];
  // Repeating the top two bits at the bottom makes full scale reach full scale: 63 gives 252 | 3 =
  // 255, and 32 gives 130. Components must stay below 64, or the shifted value spills into the
  // neighbouring colour.
  auto widen = [](uint8_t v) -> uint32_t { return (v << 2) | (v >> 4); };
  return (widen(e[0]) << 16) | (widen(e[1]) << 8) | widen(e[2]);
}

void Vga::Render(uint64_t frame_number, host::Frame* frame,
                 host::TextSnapshot* text) {
  // Cleared before any branch, so blank and graphics frames leave no stale text; only RenderText
  // fills it again.
  text->columns = text->rows = 0;
  text->chars.clear();
  // With the palette-address-source bit clear the attribute controller
  // feeds the DAC nothing: the screen shows the overscan colour, black here.
  const VgaTiming& t = Timing();
  if ((ac_index_ & 0x20) == 0) {
    frame->width = t.chars_displayed * t.dots_per_char;
    frame->height = t.lines_displayed;
    frame->pixels.assign(static_cast<size_t>(frame->width) * frame->height, 0);
    frame->mode_name = IsTextMode() ? "text-blank" : "blank";
    return;
  }
  if (IsTextMode()) {
    RenderText(frame_number, frame, text);
  } else {
    RenderGraphics(frame);
  }
}

void Vga::RenderText(uint64_t frame_number, host::Frame* frame,
                     host::TextSnapshot* text) {
  const VgaTiming& t = Timing();
  const int cell_w = t.dots_per_char;
  const int cell_h = (crtc_[0x09] & 0x1F) + 1;
  const bool double_scan = (crtc_[0x09] & 0x80) != 0;
  const int scan_h = cell_h * (double_scan ? 2 : 1);
  const int cols = t.chars_displayed;
  // Rounded up so that a partial last row is still drawn: 400 lines of 16-line cells give 25 rows,
  // 401 give 26, the last cut off at the picture's bottom edge.
  const int rows = std::max(1, (t.lines_displayed + scan_h - 1) / scan_h);
  const int width = cols * cell_w;
  const int height = t.lines_displayed;
  frame->width = width;
  frame->height = height;
  frame->pixels.resize(static_cast<size_t>(width) * height);
  frame->mode_name = "text" + std::to_string(cols) + "x" + std::to_string(rows);

  const uint32_t start = (crtc_[0x0C] << 8) | crtc_[0x0D];
  const uint32_t pitch = crtc_[0x13] * 2u;  // cells a row
  const uint32_t cursor = (crtc_[0x0E] << 8) | crtc_[0x0F];
  const int cursor_start = crtc_[0x0A] & 0x1F;
  const int cursor_end = crtc_[0x0B] & 0x1F;
  // The VGA blinks the cursor every 16 frames and blinking text every 32.
  const bool cursor_visible =
      (crtc_[0x0A] & 0x20) == 0 && ((frame_number >> 3) & 1) == 0;
  const bool blink_enabled = (ac_[0x10] & 0x08) != 0;
  const bool blink_phase_off = ((frame_number >> 4) & 1) != 0;
  const bool line_graphics = (ac_[0x10] & 0x04) != 0;
  const bool mono = (ac_[0x10] & 0x02) != 0;

  uint32_t palette[16];
  // Sixteen attribute colours become DAC indices. With palette entry 3Ah and colour select 05h,
  // the index is 7Ah; if mode bit 7 is set, select bits 0-1 replace bits 4-5 and it becomes 5Ah.
  for (int i = 0; i < 16; ++i) {
    uint8_t index = ac_[i] & 0x3F;
    if (ac_[0x10] & 0x80) {
      index = static_cast<uint8_t>((index & 0x0F) | ((ac_[0x14] & 0x03) << 4));
    }
    index = static_cast<uint8_t>(index | ((ac_[0x14] & 0x0C) << 4));
    palette[i] = DacRgb(index);
  }

  text->columns = cols;
  text->rows = rows;
  text->chars.assign(static_cast<size_t>(cols) * rows, ' ');
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      // Cell addresses wrap at 16384 cells, two bytes each, so a high start address continues at
      // the beginning of text memory.
      const uint32_t cell = (start + row * pitch + col) & 0x3FFF;
      const uint8_t ch = text_[cell * 2];
      const uint8_t attr = text_[cell * 2 + 1];
      text->chars[static_cast<size_t>(row) * cols + col] = ch;
      int fg_index = attr & 0x0F;
      // With blinking on, attribute bit 7 is the blink flag and leaves only eight backgrounds;
      // otherwise it is the background's top bit.
      int bg_index = (attr >> 4) & (blink_enabled ? 0x07 : 0x0F);
      bool hide = blink_enabled && (attr & 0x80) && blink_phase_off;
      // Monochrome attributes: underline on scan line 13 of colour 1.
      const bool underline = mono && (attr & 0x07) == 0x01;
      const uint32_t fg = palette[fg_index];
      const uint32_t bg = palette[bg_index];
      const uint8_t* glyph = &font_[ch * 32u];
      const bool has_cursor = cursor_visible && cell == cursor;
      for (int y = 0; y < scan_h; ++y) {
        const int py = row * scan_h + y;
        if (py >= height) break;
        const int gy = double_scan ? y / 2 : y;
        uint8_t bits = glyph[gy];
        // Blanking comes before the underline and cursor, so both still show in the foreground
        // colour while the character is blinked off.
        if (hide) bits = 0;
        if (underline && gy == (crtc_[0x14] & 0x1F)) bits = 0xFF;
        if (has_cursor && gy >= cursor_start && gy <= cursor_end) bits = 0xFF;
        uint32_t* out = &frame->pixels[static_cast<size_t>(py) * width + col * cell_w];
        for (int x = 0; x < 8; ++x) out[x] = (bits & (0x80 >> x)) ? fg : bg;
        if (cell_w == 9) {
          const bool repeat = line_graphics && ch >= 0xC0 && ch <= 0xDF;
          out[8] = (repeat && (bits & 0x01)) ||
                           (has_cursor && gy >= cursor_start && gy <= cursor_end)
                       ? fg
                       : bg;
        }
      }
    }
  }
}

void Vga::RenderGraphics(host::Frame* frame) {
  // 256-colour modes: each character clock fetches one byte from each of
  // the four planes and shows them as four pixels.
  const VgaTiming& t = Timing();
  const int width = t.chars_displayed * 4;
  const int height = t.lines_displayed;
  frame->width = width;
  frame->height = height;
  frame->pixels.resize(static_cast<size_t>(width) * height);
  frame->mode_name = (seq_[4] & 0x08) ? "13h" : "planar";
  // Scan lines for each row of memory: a value of 41h gives 2, so 400 displayed lines show 200
  // rows.
  const int repeat = ((crtc_[0x09] & 0x1F) + 1) * ((crtc_[0x09] & 0x80) ? 2 : 1);
  const uint32_t start = (crtc_[0x0C] << 8) | crtc_[0x0D];
  const uint32_t pitch = crtc_[0x13] * 2u;
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = DacRgb(static_cast<uint8_t>(i));
  for (int y = 0; y < height; ++y) {
    // Addresses count groups of four pixels: an offset register of 28h gives a pitch of 80, or 320
    // pixels.
    const uint32_t row_address = start + static_cast<uint32_t>(y / repeat) * pitch;
    uint32_t* out = &frame->pixels[static_cast<size_t>(y) * width];
    for (int c = 0; c < t.chars_displayed; ++c) {
      const uint32_t address = (row_address + c) & 0xFFFF;
      // The planes are interleaved, four bytes an address. A chain-4 write to offset 5 lands in
      // plane 1 of address 1, which is pixel 5 here, so chained and planar modes share this loop.
      const uint8_t* p = &planes_[address * 4];
      out[c * 4 + 0] = colours[p[0]];
      out[c * 4 + 1] = colours[p[1]];
      out[c * 4 + 2] = colours[p[2]];
      out[c * 4 + 3] = colours[p[3]];
    }
  }
}

}  // namespace vpc
