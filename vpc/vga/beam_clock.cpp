// Where the beam is, from the scan timing. The formulas in doubles say
// what a program sees; the clock finds the instants where their answers
// change. Each formula is a step function of the time since the origin:
// the frame it falls in, the scan line in that frame and one threshold in
// the line, each non-decreasing in time (a rounded division, product or
// difference never turns back). So the instant a step ends is the least
// time whose place in the frame reaches the next threshold, and with the
// thresholds found once among the doubles themselves and the frame's start
// held exactly, that instant is an exact ceiling in fixed point.
#include "vpc/vga/beam_clock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vpc {

uint8_t ReferenceStatus(const VgaTiming& t, uint64_t since) {
  const double in_frame = std::fmod(static_cast<double>(since), t.frame_ns);
  const int line = static_cast<int>(in_frame / t.line_ns);
  const double in_line = in_frame - line * t.line_ns;
  const bool hblank = in_line >= t.active_ns;
  const bool vblank = line >= t.lines_displayed;
  const bool vretrace = line >= t.retrace_start && line < t.retrace_end;
  return static_cast<uint8_t>((vretrace ? 0x08 : 0) | ((hblank || vblank) ? 0x01 : 0));
}

uint64_t ReferenceNextChange(const VgaTiming& t, uint64_t since) {
  const double s = static_cast<double>(since);
  const double frame_start = std::floor(s / t.frame_ns) * t.frame_ns;
  const double in_frame = s - frame_start;
  const int line = static_cast<int>(in_frame / t.line_ns);
  const double line_start = line * t.line_ns;
  const double active_end = line_start + t.active_ns;
  // Outside the displayed lines only the line boundaries matter (the
  // retrace begins and ends there); inside them, the end of the active part
  // of each line as well.
  double next = line_start + t.line_ns;
  if (line < t.lines_displayed && in_frame < active_end) next = active_end;
  return static_cast<uint64_t>(std::ceil(frame_start + next));
}

namespace {

using Fixed = BeamClock::Fixed;
constexpr int kFractionBits = BeamClock::kFractionBits;
constexpr Fixed kOne = BeamClock::kOne;
constexpr Fixed kNever = std::numeric_limits<Fixed>::max() / 4;
// Beyond the end of any frame: the place where a walk's last step ends,
// which a frame's start, far from the origin, leaves within 64 integer
// bits.
constexpr Fixed kBeyond = static_cast<Fixed>(1) << 126;
// Beyond this a nanosecond count is no longer exact as a double, and the
// clock leaves the answers to the formulas.
constexpr uint64_t kExactLimit = uint64_t{1} << 52;

// A non-negative double in fixed point, if it is exactly so.
bool ToFixed(double v, Fixed* out) {
  if (!(v >= 0) || v >= 0x1p62) return false;
  if (v == 0) {
    *out = 0;
    return true;
  }
  int e = 0;
  const double fraction = std::frexp(v, &e);
  const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
  const int shift = e - 53 + kFractionBits;  // v × 2^64 = mantissa × 2^shift
  if (shift >= 0) {
    *out = static_cast<Fixed>(mantissa) << shift;
    return true;
  }
  if (shift <= -64 || (mantissa & ((uint64_t{1} << -shift) - 1)) != 0) return false;
  *out = static_cast<Fixed>(mantissa >> -shift);
  return true;
}

// The least whole nanosecond at or after a non-negative fixed-point time.
uint64_t CeilNs(Fixed f) {
  const Fixed ns = (f + kOne - 1) >> kFractionBits;
  return ns > static_cast<Fixed>(UINT64_MAX) ? UINT64_MAX : static_cast<uint64_t>(ns);
}

// The least double at which a predicate, false below and true above,
// turns true, searched from a guess a few steps away.
template <typename Pred>
double LeastTrue(double guess, Pred holds) {
  constexpr double kDown = -std::numeric_limits<double>::infinity();
  constexpr double kUp = std::numeric_limits<double>::infinity();
  double x = guess;
  while (holds(std::nextafter(x, kDown))) x = std::nextafter(x, kDown);
  while (!holds(x)) x = std::nextafter(x, kUp);
  return x;
}

}  // namespace

void BeamClock::Reset(const VgaTiming& t) {
  // A program that rewrites the CRTC each frame mostly leaves the timing
  // as it was: the steps then stand, as do the answers, which depend on
  // nothing else.
  if (set_ && t.line_ns == t_.line_ns && t.frame_ns == t_.frame_ns &&
      t.active_ns == t_.active_ns && t.lines_total == t_.lines_total &&
      t.lines_displayed == t_.lines_displayed && t.retrace_start == t_.retrace_start &&
      t.retrace_end == t_.retrace_end) {
    return;
  }
  set_ = true;
  t_ = t;
  exact_ = ToFixed(t.frame_ns, &frame_);
  // Lines 0 to lines_total can occur (the last in the frame's final
  // nanoseconds, where a division rounds up); one more ends them. For each
  // line: where in the frame it begins, where the status bits have its
  // active part ended, and the same end as the next-change formula has it.
  const size_t lines = static_cast<size_t>(t.lines_total) + 2;
  std::vector<Fixed> line_start(lines + 1, kNever), hblank_from(lines, kNever),
      active_end(lines, kNever);
  std::vector<double> active_end_double(lines), line_end_double(lines);
  line_start[0] = -kNever;
  for (size_t j = 0; j < lines && exact_; ++j) {
    const int line = static_cast<int>(j);
    const double start = line * t.line_ns;
    if (j > 0) {
      const double from = LeastTrue(start, [&](double x) {
        return static_cast<int>(x / t.line_ns) >= line;
      });
      exact_ = ToFixed(from, &line_start[j]);
    }
    const double hblank = LeastTrue(start + t.active_ns, [&](double x) {
      return x - start >= t.active_ns;
    });
    active_end_double[j] = start + t.active_ns;
    line_end_double[j] = start + t.line_ns;
    exact_ = exact_ && ToFixed(hblank, &hblank_from[j]) &&
             ToFixed(active_end_double[j], &active_end[j]);
  }
  status_ = {};
  next_ = {};
  next_.next_change = true;
  if (exact_) BuildSteps(line_start, hblank_from, active_end, active_end_double, line_end_double);
}

void BeamClock::BuildSteps(const std::vector<Fixed>& line_start,
                           const std::vector<Fixed>& hblank_from,
                           const std::vector<Fixed>& active_end,
                           const std::vector<double>& active_end_double,
                           const std::vector<double>& line_end_double) {
  // Neighbouring steps with one answer are one step.
  auto add = [](Walk& w, Fixed at, double answer) {
    if (!w.answer.empty() && w.answer.back() == answer) return;
    w.from.push_back(at);
    w.answer.push_back(answer);
  };
  // The status formula's place in the frame is the exact remainder, from 0
  // to below the frame's length.
  for (size_t j = 0; j + 1 < line_start.size(); ++j) {
    const Fixed from = j == 0 ? 0 : line_start[j];
    if (from >= frame_) break;
    const Fixed to = std::min(line_start[j + 1], frame_);
    const int line = static_cast<int>(j);
    add(status_, from, StatusOf(line, from >= hblank_from[j]));
    if (hblank_from[j] > from && hblank_from[j] < to) add(status_, hblank_from[j], StatusOf(line, true));
  }
  // The next-change formula's may lie a little outside: its frame's start
  // is a rounded product.
  for (size_t j = 0; j + 1 < line_start.size(); ++j) {
    const Fixed from = line_start[j], to = line_start[j + 1];
    if (static_cast<int>(j) < t_.lines_displayed) {
      if (active_end[j] > from) add(next_, from, active_end_double[j]);
      if (active_end[j] < to) add(next_, std::max(active_end[j], from), line_end_double[j]);
    } else {
      add(next_, from, line_end_double[j]);
    }
  }
  status_.from[0] = next_.from[0] = -kNever;
  status_.from.push_back(kBeyond);
  next_.from.push_back(kBeyond);
}

uint8_t BeamClock::StatusOf(int line, bool hblank) const {
  const bool vblank = line >= t_.lines_displayed;
  const bool vretrace = line >= t_.retrace_start && line < t_.retrace_end;
  return static_cast<uint8_t>((vretrace ? 0x08 : 0) | ((hblank || vblank) ? 0x01 : 0));
}

// The frame `since` falls in, as the walk's formula divides time.
bool BeamClock::EnterFrame(Walk& w, uint64_t since) {
  const double quotient = std::floor(static_cast<double>(since) / t_.frame_ns);
  if (!w.next_change) {
    // The remainder fmod gives is exact: the time less a whole number of
    // frames, that number the true quotient's floor.
    const Fixed s = static_cast<Fixed>(since) << kFractionBits;
    uint64_t q = static_cast<uint64_t>(quotient);
    while (q > 0 && static_cast<Fixed>(q) * frame_ > s) --q;
    while (static_cast<Fixed>(q + 1) * frame_ <= s) ++q;
    w.start = static_cast<Fixed>(q) * frame_;
    w.first = CeilNs(w.start);
    w.next = CeilNs(w.start + frame_);
  } else {
    // Here the frame is the rounded quotient's floor and its start the
    // rounded product; the time less that start is exact (the two lie
    // within a factor of two of each other, or the start is 0).
    w.start_double = quotient * t_.frame_ns;
    if (!ToFixed(w.start_double, &w.start)) return false;
    auto first_of = [&](double frame) -> uint64_t {
      auto in_it = [&](uint64_t s) {
        return std::floor(static_cast<double>(s) / t_.frame_ns) >= frame;
      };
      uint64_t s = CeilNs(static_cast<Fixed>(frame) * frame_);
      while (s > 0 && in_it(s - 1)) --s;
      while (!in_it(s)) ++s;
      return s;
    };
    w.first = first_of(quotient);
    w.next = first_of(quotient + 1);
  }
  w.next = std::min(w.next, kExactLimit);
  w.in_frame = true;
  return true;
}

uint64_t BeamClock::Miss(Walk& w, uint64_t since) {
  auto outside = [&](uint64_t value) {
    w.in_frame = false;
    w.first = w.next = 0;
    w.span = {since, since + 1, value};
    return value;
  };
  if (!exact_ || since >= kExactLimit) {
    return outside(w.next_change ? ReferenceNextChange(t_, since) : ReferenceStatus(t_, since));
  }
  if (!(w.in_frame && since >= w.first && since < w.next) && !EnterFrame(w, since)) {
    return outside(ReferenceNextChange(t_, since));
  }
  // Anywhere in the frame: the step whose place is the last at or below
  // the time's (the sentinel place is above every time's).
  const Fixed x = (static_cast<Fixed>(since) << kFractionBits) - w.start;
  const size_t step =
      static_cast<size_t>(std::upper_bound(w.from.begin() + 1, w.from.end() - 1, x) -
                          w.from.begin()) - 1;
  const uint64_t from = step == 0 ? w.first : std::max(w.first, CeilNs(w.start + w.from[step]));
  w.step = step;
  w.span = {from, std::min(CeilNs(w.start + w.from[step + 1]), w.next),
            w.next_change ? Answer<true>(w, step) : Answer<false>(w, step)};
  return w.span.value;
}

}  // namespace vpc
