// The 256-colour scan-out. Each character clock the CRTC's memory address
// counter selects one address; the four planes' bytes there are four
// pixels. The counter starts each frame at the start address, steps by
// twice the offset register after each row of scan lines (maximum scan
// line + 1, doubled by double scanning), and restarts at 0 after the line
// compare line. The attribute controller's pixel panning shifts each line
// left by up to three pixels.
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

void Vga::RenderGraphics(host::Frame* frame) {
  const VgaTiming& t = Timing();
  const int width = t.chars_displayed * 4;
  const int lines = t.lines_displayed;
  const int max_scan = crtc_[kMaxScanLine] & kScanLineField;
  const bool double_scan = (crtc_[kMaxScanLine] & kDoubleScan) != 0;
  const int scans_per_row = (max_scan + 1) * (double_scan ? 2 : 1);
  const int line_compare =
      crtc_[kLineCompare] | ((crtc_[kOverflow] & kLineCompareBit8) << 4) |
      ((crtc_[kMaxScanLine] & kLineCompareBit9) << 3);
  const uint32_t pitch = crtc_[kOffset] * 2u;
  // Eight-bit pixels take two panning steps each.
  const int pan = (ac_[kAcPanning] & 0x07) >> 1;
  const bool split_unpanned = (ac_[kAcMode] & kPanAfterSplitOff) != 0;

  // Where each scan line's pixels come from.
  line_sources_.resize(static_cast<size_t>(lines));
  uint32_t counter =
      ((crtc_[kStartHigh] << 8) | crtc_[kStartLow]) + ((crtc_[kPresetRowScan] >> 5) & 0x03);
  int row_scan = crtc_[kPresetRowScan] & kScanLineField;
  bool second_half = false;           // of a double-scanned line pair
  int line_pan = pan;
  for (int line = 0; line < lines; ++line) {
    line_sources_[line] = {counter, line_pan};
    if (line == line_compare) {
      counter = 0;
      row_scan = 0;
      second_half = false;
      if (split_unpanned) line_pan = 0;
      continue;
    }
    if (double_scan && !second_half) {
      second_half = true;
      continue;
    }
    second_half = false;
    if (++row_scan > max_scan) {
      row_scan = 0;
      counter += pitch;
    }
  }

  // Lines repeated alike (a 200-row mode on 400 scan lines) are put out
  // once: the host scales the picture anyway, and a trace hashes a quarter
  // of the pixels. A colour change inside a row keeps every scan line.
  bool rows_alike = scans_per_row > 1 && lines % scans_per_row == 0;
  for (int line = 0; rows_alike && line < lines; ++line) {
    const LineSource& first = line_sources_[line - line % scans_per_row];
    rows_alike = line_sources_[line].counter == first.counter &&
                 line_sources_[line].pan == first.pan;
  }
  for (const LineChange& c : line_changes_) {
    if (c.line < lines && c.line % scans_per_row != 0) rows_alike = false;
  }
  const int step = rows_alike ? scans_per_row : 1;
  const int height = lines / step;

  frame->width = width;
  frame->height = height;
  frame->pixels.resize(static_cast<size_t>(width) * height);
  const bool chained = (seq_[kSeqMemoryMode] & kChain4) != 0;
  const int rows = (lines + scans_per_row - 1) / scans_per_row;
  if (chained && width == 320 && rows == 200) {
    frame->mode_name = "13h";
  } else {
    frame->mode_name = std::string(chained ? "chained" : "planar") +
                       std::to_string(width) + "x" + std::to_string(rows);
  }

  const int count_shift = (crtc_[kUnderline] & kCountByFour) ? 2
                          : (crtc_[kCrtcMode] & kCountByTwo) ? 1
                                                              : 0;
  const bool word_mode =
      (crtc_[kUnderline] & kDoublewordMode) == 0 && (crtc_[kCrtcMode] & kByteMode) == 0;
  // Byte and doubleword addressing read consecutive addresses: the line is
  // one run of plane bytes, wrapping round at the end of the address range.
  const bool linear = !word_mode && count_shift == 0;
  const uint32_t ring = 4 * (MemoryAddress(0xFFFFFFFF) + 1);
  const uint8_t* planes = planes_.data();

  LinePalette palette(frame_start_dac_, pel_mask_, line_changes_);
  const uint32_t* colours = palette.colours();
  for (int y = 0; y < height; ++y) {
    const int line = y * step;
    palette.AdvanceTo(line);
    const LineSource& src = line_sources_[line];
    uint32_t* out = &frame->pixels[static_cast<size_t>(y) * width];
    if (linear) {
      uint32_t pos = 4 * MemoryAddress(src.counter) + src.pan;
      int x = 0;
      while (x < width) {
        if (pos >= ring) pos -= ring;
        const int run = static_cast<int>(std::min<uint32_t>(ring - pos, width - x));
        const uint8_t* in = planes + pos;
        for (int i = 0; i < run; ++i) out[x + i] = colours[in[i]];
        x += run;
        pos += run;
      }
    } else {
      for (int x = 0; x < width; ++x) {
        const int dot = x + src.pan;
        const uint32_t address = MemoryAddress(src.counter + ((dot >> 2) >> count_shift));
        out[x] = colours[planes[address * 4 + (dot & 3)]];
      }
    }
  }
}

}  // namespace vpc
