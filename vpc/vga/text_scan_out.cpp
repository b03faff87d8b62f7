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
constexpr uint8_t kBlankGlyph[32] = {};

// What the CRTC and the attribute controller make of the text screen in
// this frame.
struct TextLayout {
  int cell_w, cell_h, scan_h;  // a cell's dots, glyph lines and scan lines
  bool double_scan;
  int cols, rows, width, height;
  uint32_t start, pitch;       // in cells
  uint32_t cursor;
  int cursor_start, cursor_end;
  bool cursor_visible;
  bool blink_enabled, blink_phase_off;
  bool line_graphics, mono;
  int underline_line;
};

TextLayout ReadLayout(const VgaTiming& t, const std::array<uint8_t, 25>& crtc,
                      const std::array<uint8_t, 21>& ac, uint64_t frame_number) {
  TextLayout l;
  l.cell_w = t.dots_per_char;
  l.cell_h = (crtc[kMaxScanLine] & kScanLineField) + 1;
  l.double_scan = (crtc[kMaxScanLine] & kDoubleScan) != 0;
  l.scan_h = l.cell_h * (l.double_scan ? 2 : 1);
  l.cols = t.chars_displayed;
  l.rows = std::max(1, (t.lines_displayed + l.scan_h - 1) / l.scan_h);
  l.width = l.cols * l.cell_w;
  l.height = t.lines_displayed;
  l.start = (crtc[kStartHigh] << 8) | crtc[kStartLow];
  l.pitch = crtc[kOffset] * 2u;
  l.cursor = (crtc[kCursorHigh] << 8) | crtc[kCursorLow];
  l.cursor_start = crtc[kCursorStart] & kScanLineField;
  l.cursor_end = crtc[kCursorEnd] & kScanLineField;
  const uint8_t phase = Vga::BlinkPhase(frame_number);
  l.cursor_visible = (crtc[kCursorStart] & kCursorOff) == 0 && (phase & 1) == 0;
  l.blink_enabled = (ac[kAcMode] & kBlink) != 0;
  l.blink_phase_off = (phase & 2) != 0;
  l.line_graphics = (ac[kAcMode] & kLineGraphics) != 0;
  l.mono = (ac[kAcMode] & kMonochrome) != 0;
  l.underline_line = crtc[kUnderline] & kScanLineField;
  return l;
}

// The DAC entry each of the 16 attribute colours selects.
std::array<uint8_t, 16> AttributeDacIndices(const std::array<uint8_t, 21>& ac) {
  std::array<uint8_t, 16> dac_index{};
  for (int i = 0; i < 16; ++i) {
    uint8_t index = ac[i] & 0x3F;
    if (ac[kAcMode] & kPaletteBits54) {
      index = static_cast<uint8_t>((index & 0x0F) | ((ac[kAcColourSelect] & 0x03) << 4));
    }
    dac_index[i] = static_cast<uint8_t>(index | ((ac[kAcColourSelect] & 0x0C) << 4));
  }
  return dac_index;
}

uint32_t CellAt(const TextLayout& l, int row, int col) {
  return (l.start + row * l.pitch + col) & 0x3FFF;
}

void SnapshotCharacters(const TextLayout& l, const uint8_t* memory, host::TextSnapshot* text) {
  text->columns = l.cols;
  text->rows = l.rows;
  text->chars.assign(static_cast<size_t>(l.cols) * l.rows, ' ');
  for (int row = 0; row < l.rows; ++row) {
    for (int col = 0; col < l.cols; ++col) {
      text->chars[static_cast<size_t>(row) * l.cols + col] = memory[CellAt(l, row, col) * 2];
    }
  }
}

// What each cell of the current text row draws with, looked up once a row
// rather than once a scan line.
struct Cell {
  const uint8_t* glyph;  // a blank glyph while blinked off
  uint8_t fg, bg;
  bool ninth_repeats;    // line-drawing codes in 9-dot cells
  bool underline;        // monochrome colour 1
  bool cursor;
  bool special;          // any of the three: most cells are none
};

void LoadRowCells(const TextLayout& l, int row, const uint8_t* memory, const uint8_t* font,
                  Cell* cells) {
  for (int col = 0; col < l.cols; ++col) {
    const uint32_t cell = CellAt(l, row, col);
    const uint8_t ch = memory[cell * 2];
    const uint8_t attr = memory[cell * 2 + 1];
    const bool hidden = l.blink_enabled && (attr & 0x80) && l.blink_phase_off;
    Cell& c = cells[col];
    c = {hidden ? kBlankGlyph : &font[ch * 32u],
         static_cast<uint8_t>(attr & 0x0F),
         static_cast<uint8_t>((attr >> 4) & (l.blink_enabled ? 0x07 : 0x0F)),
         l.line_graphics && ch >= 0xC0 && ch <= 0xDF,
         l.mono && (attr & 0x07) == 0x01,
         cell == l.cursor,
         false};
    c.special = c.ninth_repeats || c.underline || c.cursor;
  }
}

// One scan line of a row of cells, `cell_w` dots a cell. The layout's
// fields are read once into locals: the stores into the picture may alias
// them (int and uint32_t), and would otherwise reload them every cell.
template <int cell_w>
void DrawCells(const Cell* cells, int cols, const uint32_t* palette, int gy, bool cursor_line,
               bool underline_here, uint32_t* out) {
  for (int col = 0; col < cols; ++col, out += cell_w) {
    const Cell& c = cells[col];
    uint8_t bits = c.glyph[gy];
    bool ninth_lit = false;
    if (c.special) {
      if (c.underline && underline_here) bits = 0xFF;
      const bool has_cursor = c.cursor && cursor_line;
      if (has_cursor) bits = 0xFF;
      // The ninth column repeats the eighth for the line-drawing codes.
      ninth_lit = (c.ninth_repeats && (bits & 0x01)) || has_cursor;
    }
    const uint32_t fg = palette[c.fg];
    const uint32_t bg = palette[c.bg];
    const uint32_t* mask = kGlyphMasks.bits[bits];
    const uint32_t diff = fg ^ bg;
    for (int x = 0; x < 8; ++x) out[x] = bg ^ (diff & mask[x]);
    if constexpr (cell_w == 9) out[8] = ninth_lit ? fg : bg;
  }
}

// Scan line `y` of a row of cells (0 to scan_h - 1).
void DrawScanLine(const TextLayout& l, const Cell* cells, const uint32_t* palette, int y,
                  uint32_t* out) {
  const int gy = l.double_scan ? y / 2 : y;
  const bool cursor_line = l.cursor_visible && gy >= l.cursor_start && gy <= l.cursor_end;
  const bool underline_here = gy == l.underline_line;
  if (l.cell_w == 9) {
    DrawCells<9>(cells, l.cols, palette, gy, cursor_line, underline_here, out);
  } else {
    DrawCells<8>(cells, l.cols, palette, gy, cursor_line, underline_here, out);
  }
}

}  // namespace

bool Vga::FindChangedTextRows(uint64_t frame_number, uint8_t last_phase,
                              const uint8_t* last_text, std::vector<uint8_t>* rows) {
  const TextLayout l = ReadLayout(Timing(), crtc_, ac_, frame_number);
  const uint8_t flipped = static_cast<uint8_t>(BlinkPhase(frame_number) ^ last_phase);
  const bool cursor_flips = (flipped & 1) != 0;
  const bool blink_flips = (flipped & 2) != 0 && l.blink_enabled;
  rows->assign(static_cast<size_t>(l.height), 0);
  for (int row = 0; row < l.rows; ++row) {
    bool changed = false;
    for (int col = 0; col < l.cols && !changed; ++col) {
      const uint32_t cell = CellAt(l, row, col);
      changed = text_[cell * 2] != last_text[cell * 2] ||
                text_[cell * 2 + 1] != last_text[cell * 2 + 1] ||
                (cursor_flips && cell == l.cursor) || (blink_flips && (text_[cell * 2 + 1] & 0x80));
    }
    if (!changed) continue;
    const int end = std::min(l.height, (row + 1) * l.scan_h);
    for (int py = row * l.scan_h; py < end; ++py) (*rows)[py] = 1;
  }
  return true;
}

void Vga::RenderText(uint64_t frame_number, host::Frame* frame, host::TextSnapshot* text,
                     const std::vector<uint8_t>* rows) {
  const TextLayout l = ReadLayout(Timing(), crtc_, ac_, frame_number);
  frame->width = l.width;
  frame->height = l.height;
  frame->pixels.resize(static_cast<size_t>(l.width) * l.height);
  frame->mode_name = "text" + std::to_string(l.cols) + "x" + std::to_string(l.rows);
  SnapshotCharacters(l, text_.data(), text);

  const std::array<uint8_t, 16> dac_index = AttributeDacIndices(ac_);
  LinePalette dac(frame_start_dac_, pel_mask_, line_changes_);
  uint32_t palette[16];
  auto load_palette = [&] {
    for (int i = 0; i < 16; ++i) palette[i] = dac.colours()[dac_index[i]];
  };
  load_palette();

  std::array<Cell, 256> cells;
  int cells_row = -1;
  for (int py = 0; py < l.height; ++py) {
    if (dac.AdvanceTo(py)) load_palette();
    if (rows && !(*rows)[py]) continue;
    const int row = py / l.scan_h;
    if (row != cells_row) {
      cells_row = row;
      LoadRowCells(l, row, text_.data(), font_.data(), cells.data());
    }
    DrawScanLine(l, cells.data(), palette, py % l.scan_h,
                 &frame->pixels[static_cast<size_t>(py) * l.width]);
  }
}

}  // namespace vpc
