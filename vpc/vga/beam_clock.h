// The beam's place in time: the input status bits at a moment, and the
// moment a polling program is moved on to.
#pragma once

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
    return static_cast<uint8_t>(Miss(status_, since));
  }
  uint64_t NextChange(uint64_t since) {
    const Span& s = next_.span;
    if (since - s.from < s.until - s.from) return s.value;
    return Miss(next_, since);
  }

 private:
  __extension__ typedef __int128 Fixed;  // 64 fraction bits

  // An answer and the times it holds for, [from, until).
  struct Span {
    uint64_t from = 0, until = 0;
    uint64_t value = 0;
  };
  // One formula's answers through a frame: the steps, each from a place in
  // the frame on, and the frame the last answer came from.
  struct Walk {
    bool next_change = false;   // which formula
    std::vector<Fixed> from;    // ascending; the first below any place
    std::vector<double> answer; // the status, or the next change's place
    bool in_frame = false;
    uint64_t first = 0, next = 0;  // the frame's first nanosecond, the next one's
    Fixed start = 0;               // the frame's start
    double start_double = 0;       // the same, as the formula has it
    size_t step = 0;
    Span span;
  };

  uint64_t Miss(Walk& w, uint64_t since);
  bool EnterFrame(Walk& w, uint64_t since);
  uint64_t Answer(const Walk& w, size_t step) const;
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
