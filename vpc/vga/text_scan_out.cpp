// The text scan-out: character cells from text memory, drawn with the
// character generator, coloured through the attribute palette and the DAC.
// It runs scan line by scan line, so that a DAC change between two lines
// shows from the next line on, as in the graphics modes.
#include <algorithm>
#include <array>
#include <string>

#include "vpc/vga/registers.h"
#include "vpc/vga/vga.h"

namespace vpc {

using namespace vga_reg;
namespace {

// For each glyph byte, its eight pixels as all-ones or all-zero masks: a
// cell row is then drawn without a branch per pixel.
struct GlyphMasks {
  uint32_t bits[256][8];
  constexpr GlyphMasks() : bits{} {
    for (int b = 0; b < 256; ++b) {
      for (int x = 0; x < 8; ++x) bits[b][x] = (b & (0x80 >> x)) ? 0xFFFFFFFFu : 0;
    }
  }
};
constexpr GlyphMasks kGlyphMasks;

}  // namespace

void Vga::RenderText(uint64_t frame_number, host::Frame* frame,
                     host::TextSnapshot* text) {
  const VgaTiming& t = Timing();
  const int cell_w = t.dots_per_char;
  const int cell_h = (crtc_[kMaxScanLine] & kScanLineField) + 1;
  const bool double_scan = (crtc_[kMaxScanLine] & kDoubleScan) != 0;
  const int scan_h = cell_h * (double_scan ? 2 : 1);
  const int cols = t.chars_displayed;
  const int rows = std::max(1, (t.lines_displayed + scan_h - 1) / scan_h);
  const int width = cols * cell_w;
  const int height = t.lines_displayed;
  frame->width = width;
  frame->height = height;
  frame->pixels.resize(static_cast<size_t>(width) * height);
  frame->mode_name = "text" + std::to_string(cols) + "x" + std::to_string(rows);

  const uint32_t start = (crtc_[kStartHigh] << 8) | crtc_[kStartLow];
  const uint32_t pitch = crtc_[kOffset] * 2u;  // cells a row
  const uint32_t cursor = (crtc_[kCursorHigh] << 8) | crtc_[kCursorLow];
  const int cursor_start = crtc_[kCursorStart] & kScanLineField;
  const int cursor_end = crtc_[kCursorEnd] & kScanLineField;
  // The VGA blinks the cursor every 16 frames and blinking text every 32.
  const bool cursor_visible =
      (crtc_[kCursorStart] & kCursorOff) == 0 && ((frame_number >> 3) & 1) == 0;
  const bool blink_enabled = (ac_[kAcMode] & kBlink) != 0;
  const bool blink_phase_off = ((frame_number >> 4) & 1) != 0;
  const bool line_graphics = (ac_[kAcMode] & kLineGraphics) != 0;
  const bool mono = (ac_[kAcMode] & kMonochrome) != 0;
  const int underline_line = crtc_[kUnderline] & kScanLineField;

  // The DAC entry each of the 16 attribute colours selects.
  uint8_t dac_index[16];
  for (int i = 0; i < 16; ++i) {
    uint8_t index = ac_[i] & 0x3F;
    if (ac_[kAcMode] & kPaletteBits54) {
      index = static_cast<uint8_t>((index & 0x0F) | ((ac_[kAcColourSelect] & 0x03) << 4));
    }
    dac_index[i] = static_cast<uint8_t>(index | ((ac_[kAcColourSelect] & 0x0C) << 4));
  }
  LinePalette dac(frame_start_dac_, pel_mask_, line_changes_);
  uint32_t palette[16];
  auto load_palette = [&] {
    for (int i = 0; i < 16; ++i) palette[i] = dac.colours()[dac_index[i]];
  };
  load_palette();

  text->columns = cols;
  text->rows = rows;
  text->chars.assign(static_cast<size_t>(cols) * rows, ' ');
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      const uint32_t cell = (start + row * pitch + col) & 0x3FFF;
      text->chars[static_cast<size_t>(row) * cols + col] = text_[cell * 2];
    }
  }

  // What each cell of the current text row draws with, looked up once a
  // row rather than once a scan line.
  struct Cell {
    const uint8_t* glyph;  // a blank glyph while blinked off
    uint8_t fg, bg;
    bool ninth_repeats;    // line-drawing codes in 9-dot cells
    bool underline;        // monochrome colour 1
    bool cursor;
  };
  static const uint8_t kBlankGlyph[32] = {};
  std::array<Cell, 256> cells;
  int cells_row = -1;
  for (int py = 0; py < height; ++py) {
    if (dac.AdvanceTo(py)) load_palette();
    const int row = py / scan_h;
    if (row != cells_row) {
      cells_row = row;
      for (int col = 0; col < cols; ++col) {
        const uint32_t cell = (start + row * pitch + col) & 0x3FFF;
        const uint8_t ch = text_[cell * 2];
        const uint8_t attr = text_[cell * 2 + 1];
        const bool hidden = blink_enabled && (attr & 0x80) && blink_phase_off;
        cells[col] = {hidden ? kBlankGlyph : &font_[ch * 32u],
                      static_cast<uint8_t>(attr & 0x0F),
                      static_cast<uint8_t>((attr >> 4) & (blink_enabled ? 0x07 : 0x0F)),
                      line_graphics && ch >= 0xC0 && ch <= 0xDF,
                      mono && (attr & 0x07) == 0x01,
                      cell == cursor};
      }
    }
    const int y = py % scan_h;
    const int gy = double_scan ? y / 2 : y;
    const bool cursor_line = cursor_visible && gy >= cursor_start && gy <= cursor_end;
    const bool underline_here = gy == underline_line;
    uint32_t* out = &frame->pixels[static_cast<size_t>(py) * width];
    for (int col = 0; col < cols; ++col, out += cell_w) {
      const Cell& c = cells[col];
      uint8_t bits = c.glyph[gy];
      if (c.underline && underline_here) bits = 0xFF;
      const bool has_cursor = c.cursor && cursor_line;
      if (has_cursor) bits = 0xFF;
      const uint32_t fg = palette[c.fg];
      const uint32_t bg = palette[c.bg];
      const uint32_t* mask = kGlyphMasks.bits[bits];
      const uint32_t diff = fg ^ bg;
      for (int x = 0; x < 8; ++x) out[x] = bg ^ (diff & mask[x]);
      if (cell_w == 9) {
        // The ninth column repeats the eighth for the line-drawing codes.
        out[8] = ((c.ninth_repeats && (bits & 0x01)) || has_cursor) ? fg : bg;
      }
    }
  }
}

}  // namespace vpc
