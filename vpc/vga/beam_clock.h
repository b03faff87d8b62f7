// The beam's place in time: the input status bits at a moment, and the
// moment a polling program is moved on to.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vpc {

// Scan timing derived from the CRTC, the sequencer and the dot clock.
struct VgaTiming {
  uint64_t dot_clock_hz = 0;
  int dots_per_char = 0;
  int chars_total = 0;         // horizontal total, character clocks
  int chars_displayed = 0;     // horizontal display end + 1
  int lines_total = 0;         // vertical total
  int lines_displayed = 0;     // vertical display end + 1
  int retrace_start = 0;       // scan line where vertical retrace begins
  int retrace_end = 0;         // first scan line after it
  double line_ns = 0;          // one scan line
  double frame_ns = 0;         // one whole frame
  double active_ns = 0;        // the displayed part of a line
};

// The status bits (vertical retrace 08h, display disabled 01h) at
// `since` nanoseconds after the beam's origin, and the time after the
// origin of the next line start or end of a line's active part, as
// computed in doubles. These define what the machine shows; BeamClock
// answers the same, faster.
uint8_t ReferenceStatus(const VgaTiming& t, uint64_t since);
uint64_t ReferenceNextChange(const VgaTiming& t, uint64_t since);

// The two answers above, for a program that polls: each formula is a
// step function of time, so the instants where its answer changes are
// worked out (once a frame, a line, in exact fixed point from the same
// doubles) and a poll before the next such instant is one comparison.
// Results equal the reference ones for every `since`.
class BeamClock {
 public:
  void Reset(const VgaTiming& t);
  uint8_t Status(uint64_t since) {
    const Span& s = status_.span;
    if (since - s.from < s.until - s.from) return static_cast<uint8_t>(s.value);
    if (since >= s.until && since < status_.next) return static_cast<uint8_t>(Onwards<false>(status_, since));
    return static_cast<uint8_t>(Miss(status_, since));
  }
  uint64_t NextChange(uint64_t since) {
    const Span& s = next_.span;
    if (since - s.from < s.until - s.from) return s.value;
    if (since >= s.until && since < next_.next) return Onwards<true>(next_, since);
    return Miss(next_, since);
  }

  // Times in the frame, in nanoseconds with 64 fraction bits.
  __extension__ typedef __int128 Fixed;
  static constexpr int kFractionBits = 64;
  static constexpr Fixed kOne = static_cast<Fixed>(1) << kFractionBits;

 private:

  // An answer and the times it holds for, [from, until).
  struct Span {
    uint64_t from = 0, until = 0;
    uint64_t value = 0;
  };
  // One formula's answers through a frame: the steps, each from a place in
  // the frame on, and the frame the last answer came from.
  struct Walk {
    bool next_change = false;   // which formula
    // Ascending; the first below any place, and one more beyond every
    // frame's end, so that each step has a place where it ends.
    std::vector<Fixed> from;
    std::vector<double> answer; // the status, or the next change's place
    bool in_frame = false;
    // The frame's first nanosecond, and the next one's (0 out of a frame;
    // never past the times held exactly).
    uint64_t first = 0, next = 0;
    Fixed start = 0;               // the frame's start
    double start_double = 0;       // the same, as the formula has it
    size_t step = 0;
    Span span;
  };

  // A poll that has moved on from the span, still in its frame: the steps
  // in turn, mostly just the next. This is a polling program's usual path
  // (every change of the status bits), kept small for that.
  template <bool kNextChange>
  uint64_t Onwards(Walk& w, uint64_t since) {
    size_t step = w.step;
    uint64_t from = w.span.until, until;
    for (;;) {
      // The sentinel place's end lies beyond `next`.
      const Fixed end = w.start + w.from[++step + 1] + (kOne - 1);
      until = std::min(static_cast<uint64_t>(end >> kFractionBits), w.next);
      if (since < until) break;
      from = until;
    }
    w.step = step;
    w.span = {from, until, Answer<kNextChange>(w, step)};
    return w.span.value;
  }
  template <bool kNextChange>
  static uint64_t Answer(const Walk& w, size_t step) {
    if (!kNextChange) return static_cast<uint64_t>(static_cast<int>(w.answer[step]));
    // std::ceil of the formula's sum, without a call into the maths library:
    // the sum is positive and below 2^62.
    const double sum = w.start_double + w.answer[step];
    const int64_t whole = static_cast<int64_t>(sum);
    return static_cast<uint64_t>(whole + (static_cast<double>(whole) < sum ? 1 : 0));
  }
  uint64_t Miss(Walk& w, uint64_t since);
  bool EnterFrame(Walk& w, uint64_t since);
  uint8_t StatusOf(int line, bool hblank) const;
  void BuildSteps(const std::vector<Fixed>& line_start, const std::vector<Fixed>& hblank_from,
                  const std::vector<Fixed>& active_end, const std::vector<double>& active_end_double,
                  const std::vector<double>& line_end_double);

  VgaTiming t_;
  bool set_ = false;
  bool exact_ = false;  // every threshold held exactly in fixed point
  Fixed frame_ = 0;     // the frame's length
  Walk status_, next_;
};

}  // namespace vpc
