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
  beam_frame_ = {};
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

// Where the beam is in its frame: the remainder of the time since the
// origin by the frame's length, as fmod gives it. Within one frame the
// remainder is the one at the frame's first poll plus the whole
// nanoseconds since, exactly (both lie on the grid of the frame length's
// last bit), so fmod runs once a frame, not once a poll.
double Vga::InFrame(uint64_t now) {
  const VgaTiming& t = Timing();
  const uint64_t since = now - beam_origin_ns_;
  if (beam_frame_.valid && since >= beam_frame_.since) {
    const double in_frame = beam_frame_.in_frame + static_cast<double>(since - beam_frame_.since);
    if (in_frame < t.frame_ns) return in_frame;
  }
  beam_frame_.valid = true;
  beam_frame_.since = since;
  beam_frame_.in_frame = std::fmod(static_cast<double>(since), t.frame_ns);
  return beam_frame_.in_frame;
}

uint8_t Vga::InputStatus(uint64_t now) {
  const VgaTiming& t = Timing();
  const double in_frame = InFrame(now);
  const int line = static_cast<int>(in_frame / t.line_ns);
  const double in_line = in_frame - line * t.line_ns;
  const bool hblank = in_line >= t.active_ns;
  const bool vblank = line >= t.lines_displayed;
  const bool vretrace = line >= t.retrace_start && line < t.retrace_end;
  return static_cast<uint8_t>((vretrace ? 0x08 : 0) |
                              ((hblank || vblank) ? 0x01 : 0));
}

uint64_t Vga::NextStatusChange(uint64_t now) {
  const VgaTiming& t = Timing();
  const double since = static_cast<double>(now - beam_origin_ns_);
  const double frame_start = std::floor(since / t.frame_ns) * t.frame_ns;
  const double in_frame = since - frame_start;
  const int line = static_cast<int>(in_frame / t.line_ns);
  const double line_start = line * t.line_ns;
  const double active_end = line_start + t.active_ns;
  // Outside the displayed lines only the line boundaries matter (the
  // retrace begins and ends there); inside them, the end of the active part
  // of each line as well.
  double next = line_start + t.line_ns;
  if (line < t.lines_displayed && in_frame < active_end) next = active_end;
  uint64_t when =
      beam_origin_ns_ + static_cast<uint64_t>(std::ceil(frame_start + next));
  return std::max(when, now + 1);
}

}  // namespace vpc
