// The 256-colour scan-out. Each character clock the CRTC's memory address
// counter selects one address; the four planes' bytes there are four
// pixels. The counter starts each frame at the start address, steps by
// twice the offset register after each row of scan lines (maximum scan
// line + 1, doubled by double scanning), and restarts at 0 after the line
// compare line. The attribute controller's pixel panning shifts each line
// left by up to three pixels.
#include <algorithm>
#include <cstring>
#include <string>

#include "vpc/vga/registers.h"
#include "vpc/vga/vga.h"

namespace vpc {

using namespace vga_reg;

uint32_t Vga::MemoryAddress(uint32_t counter) const {
  if (crtc_[kUnderline] & kDoublewordMode) return counter & 0x3FFF;  // doubleword (see planes())
  if (crtc_[kCrtcMode] & kByteMode) return counter & 0xFFFF;  // byte
  // Word addressing: the counter moves up a bit and bit 13 or 15 wraps
  // round into bit 0.
  const int wrap_bit = (crtc_[kCrtcMode] & kAddressWrap) ? 15 : 13;
  return ((counter << 1) | ((counter >> wrap_bit) & 1)) & 0xFFFF;
}

// What the CRTC, the sequencer and the attribute controller make of the
// picture in this frame.
struct Vga::GraphicsLayout {
  int width, lines;            // pixels a line, scan lines
  int max_scan;                // scan lines a row of memory, less one
  bool double_scan;
  int scans_per_row;
  int line_compare;            // the line after which the counter restarts
  uint32_t pitch;              // counter steps a row
  int pan;                     // pixels
  bool split_unpanned;         // the part below the split is not panned
  bool chained;
  int count_shift;             // the counter's steps a character clock
  bool linear;                 // a line is one run of plane bytes
};

Vga::GraphicsLayout Vga::ReadGraphicsLayout() {
  const VgaTiming& t = Timing();
  GraphicsLayout g;
  g.width = t.chars_displayed * 4;
  g.lines = t.lines_displayed;
  g.max_scan = crtc_[kMaxScanLine] & kScanLineField;
  g.double_scan = (crtc_[kMaxScanLine] & kDoubleScan) != 0;
  g.scans_per_row = (g.max_scan + 1) * (g.double_scan ? 2 : 1);
  g.line_compare = crtc_[kLineCompare] | ((crtc_[kOverflow] & kLineCompareBit8) << 4) |
                   ((crtc_[kMaxScanLine] & kLineCompareBit9) << 3);
  g.pitch = crtc_[kOffset] * 2u;
  // Eight-bit pixels take two panning steps each.
  g.pan = (ac_[kAcPanning] & 0x07) >> 1;
  g.split_unpanned = (ac_[kAcMode] & kPanAfterSplitOff) != 0;
  g.chained = (seq_[kSeqMemoryMode] & kChain4) != 0;
  g.count_shift = (crtc_[kUnderline] & kCountByFour) ? 2
                  : (crtc_[kCrtcMode] & kCountByTwo) ? 1
                                                      : 0;
  const bool word_mode =
      (crtc_[kUnderline] & kDoublewordMode) == 0 && (crtc_[kCrtcMode] & kByteMode) == 0;
  // Byte and doubleword addressing read consecutive addresses: the line is
  // one run of plane bytes, wrapping round at the end of the address range.
  g.linear = !word_mode && g.count_shift == 0;
  return g;
}

// Where each scan line's pixels come from.
void Vga::TraceLineSources(const GraphicsLayout& g) {
  line_sources_.resize(static_cast<size_t>(g.lines));
  uint32_t counter =
      ((crtc_[kStartHigh] << 8) | crtc_[kStartLow]) + ((crtc_[kPresetRowScan] >> 5) & 0x03);
  int row_scan = crtc_[kPresetRowScan] & kScanLineField;
  bool second_half = false;  // of a double-scanned line pair
  int line_pan = g.pan;
  for (int line = 0; line < g.lines; ++line) {
    line_sources_[line] = {counter, line_pan};
    if (line == g.line_compare) {
      counter = 0;
      row_scan = 0;
      second_half = false;
      if (g.split_unpanned) line_pan = 0;
      continue;
    }
    if (g.double_scan && !second_half) {
      second_half = true;
      continue;
    }
    second_half = false;
    if (++row_scan > g.max_scan) {
      row_scan = 0;
      counter += g.pitch;
    }
  }
}

// Lines repeated alike (a 200-row mode on 400 scan lines) are put out once:
// the host scales the picture anyway, and a trace hashes a quarter of the
// pixels. A colour change inside a row keeps every scan line.
bool Vga::RowsAlike(const GraphicsLayout& g) const {
  bool alike = g.scans_per_row > 1 && g.lines % g.scans_per_row == 0;
  for (int row = 0; alike && row < g.lines; row += g.scans_per_row) {
    const LineSource& first = line_sources_[row];
    for (int line = row + 1; alike && line < row + g.scans_per_row; ++line) {
      alike = line_sources_[line].counter == first.counter && line_sources_[line].pan == first.pan;
    }
  }
  for (const LineChange& c : line_changes_) {
    if (c.line < g.lines && c.line % g.scans_per_row != 0) alike = false;
  }
  return alike;
}

void Vga::ScanOutLine(const GraphicsLayout& g, const LineSource& src, const uint32_t* colours,
                      uint32_t* out) const {
  const uint8_t* planes = planes_.data();
  if (g.linear) {
    const uint32_t ring = 4 * (MemoryAddress(0xFFFFFFFF) + 1);
    uint32_t pos = 4 * MemoryAddress(src.counter) + src.pan;
    int x = 0;
    while (x < g.width) {
      if (pos >= ring) pos -= ring;
      const int run = static_cast<int>(std::min<uint32_t>(ring - pos, g.width - x));
      // Four pixels a step: the loop's own count and compare cost as much
      // as a pixel's load and store.
      const uint8_t* in = planes + pos;
      uint32_t* to = out + x;
      int i = 0;
      for (; i + 4 <= run; i += 4) {
        const uint8_t a = in[i], b = in[i + 1], c = in[i + 2], d = in[i + 3];
        to[i] = colours[a];
        to[i + 1] = colours[b];
        to[i + 2] = colours[c];
        to[i + 3] = colours[d];
      }
      for (; i < run; ++i) to[i] = colours[in[i]];
      x += run;
      pos += run;
    }
  } else {
    for (int x = 0; x < g.width; ++x) {
      const int dot = x + src.pan;
      const uint32_t address = MemoryAddress(src.counter + ((dot >> 2) >> g.count_shift));
      out[x] = colours[planes[address * 4 + (dot & 3)]];
    }
  }
}

bool Vga::FindChangedGraphicsRows(const uint8_t* last_planes, size_t last_size,
                                  std::vector<uint8_t>* rows) {
  const GraphicsLayout g = ReadGraphicsLayout();
  if (!g.linear) return false;
  const uint32_t ring = 4 * (MemoryAddress(0xFFFFFFFF) + 1);
  if (ring > last_size) return false;
  // No colour changed part-way down (or rows would not be compared), so
  // none is left from the last picture for RowsAlike to see.
  line_changes_.clear();
  TraceLineSources(g);
  const int step = RowsAlike(g) ? g.scans_per_row : 1;
  changed_rows_step_ = step;
  const int height = g.lines / step;
  rows->assign(static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    const LineSource& src = line_sources_[static_cast<size_t>(y) * step];
    uint32_t pos = 4 * MemoryAddress(src.counter) + src.pan;
    bool changed = false;
    for (int left = g.width; left > 0 && !changed;) {
      if (pos >= ring) pos -= ring;
      const int run = static_cast<int>(std::min<uint32_t>(ring - pos, left));
      changed = std::memcmp(planes_.data() + pos, last_planes + pos, run) != 0;
      pos += run;
      left -= run;
    }
    (*rows)[y] = changed;
  }
  return true;
}

void Vga::RenderGraphics(host::Frame* frame, const std::vector<uint8_t>* only) {
  const GraphicsLayout g = ReadGraphicsLayout();
  // Rows flagged were found with these registers, no colour changed, and
  // the line sources traced then.
  int step = changed_rows_step_;
  if (!only) {
    TraceLineSources(g);
    step = RowsAlike(g) ? g.scans_per_row : 1;
  }
  const int height = g.lines / step;

  frame->width = g.width;
  frame->height = height;
  frame->pixels.resize(static_cast<size_t>(g.width) * height);
  const int rows = (g.lines + g.scans_per_row - 1) / g.scans_per_row;
  if (g.chained && g.width == 320 && rows == 200) {
    frame->mode_name = "13h";
  } else {
    frame->mode_name = std::string(g.chained ? "chained" : "planar") +
                       std::to_string(g.width) + "x" + std::to_string(rows);
  }

  LinePalette palette(frame_start_dac_, pel_mask_, line_changes_);
  for (int y = 0; y < height; ++y) {
    const int line = y * step;
    palette.AdvanceTo(line);
    if (only && !(*only)[y]) continue;
    ScanOutLine(g, line_sources_[line], palette.colours(),
                &frame->pixels[static_cast<size_t>(y) * g.width]);
  }
}

}  // namespace vpc
