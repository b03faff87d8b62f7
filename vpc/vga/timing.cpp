// Scan timing: the dot clock and the CRTC totals give the line and frame
// rates, and the beam position at a virtual time gives the status bits.
#include <algorithm>
#include <cmath>

#include "vpc/vga/registers.h"
#include "vpc/vga/vga.h"

namespace vpc {

using namespace vga_reg;
namespace {

// Dot clock select, bits 2-3 of the miscellaneous output register: 25 and
// 28 MHz; the two external clock inputs run at the same rates here.
constexpr uint64_t kDotClocks[4] = {25175000, 28322000, 25175000, 28322000};

}  // namespace

void Vga::TimingChanged() {
  timing_valid_ = false;
  beam_set_ = false;
  ++timing_generation_;
}

const VgaTiming& Vga::Timing() {
  if (timing_valid_) return timing_;
  VgaTiming t;
  t.dot_clock_hz = kDotClocks[(misc_ >> 2) & 0x03];
  if (seq_[kSeqClocking] & kDotClockHalved) t.dot_clock_hz /= 2;
  t.dots_per_char = (seq_[kSeqClocking] & kEightDotCells) ? 8 : 9;
  t.chars_total = crtc_[kHorizontalTotal] + 5;
  t.chars_displayed = crtc_[kHorizontalDisplayEnd] + 1;
  const uint8_t ovf = crtc_[kOverflow];
  t.lines_total = (crtc_[kVerticalTotal] | ((ovf & 0x01) << 8) | ((ovf & 0x20) << 4)) + 2;
  t.lines_displayed =
      (crtc_[kVerticalDisplayEnd] | ((ovf & 0x02) << 7) | ((ovf & 0x40) << 3)) + 1;
  t.retrace_start = crtc_[kVerticalRetraceStart] | ((ovf & 0x04) << 6) | ((ovf & 0x80) << 2);
  // The retrace ends when the low four bits of the line counter match.
  int width = ((crtc_[kVerticalRetraceEnd] & 0x0F) - (t.retrace_start & 0x0F)) & 0x0F;
  if (width == 0) width = 16;
  t.retrace_end = t.retrace_start + width;
  // A misprogrammed CRTC still has to scan somewhere: keep the numbers sane.
  t.lines_total = std::max(t.lines_total, 2);
  t.lines_displayed = std::clamp(t.lines_displayed, 1, t.lines_total);
  t.retrace_start = std::min(t.retrace_start, t.lines_total - 1);
  t.retrace_end = std::min(t.retrace_end, t.lines_total);
  t.line_ns = 1e9 * t.chars_total * t.dots_per_char /
              static_cast<double>(t.dot_clock_hz);
  t.frame_ns = t.line_ns * t.lines_total;
  t.active_ns = t.line_ns * t.chars_displayed / t.chars_total;
  timing_ = t;
  timing_valid_ = true;
  return timing_;
}

uint64_t Vga::NextFrameEnd(uint64_t now) {
  const VgaTiming& t = Timing();
  const double since = static_cast<double>(now - beam_origin_ns_);
  const double end_in_frame = t.retrace_start * t.line_ns;
  double k = std::floor((since - end_in_frame) / t.frame_ns) + 1;
  if (k < 0) k = 0;
  uint64_t when = beam_origin_ns_ +
                  static_cast<uint64_t>(std::llround(k * t.frame_ns + end_in_frame));
  while (when <= now) {
    k += 1;
    when = beam_origin_ns_ +
           static_cast<uint64_t>(std::llround(k * t.frame_ns + end_in_frame));
  }
  return when;
}

void Vga::SetBeam() {
  beam_.Reset(Timing());
  beam_set_ = true;
}

}  // namespace vpc
