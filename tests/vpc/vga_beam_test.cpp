// The beam clock against the formulas it stands in for: the same status
// bits and the same next change at every instant asked, in the order a
// polling program asks, in any order, and where the rounding of the
// formulas' doubles puts a frame's or a line's start a nanosecond away
// from where exact arithmetic has it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/vpc/vga_fixture.h"
#include "vpc/vga/beam_clock.h"

namespace {

struct NamedTiming {
  std::string name;
  vpc::VgaTiming t;
};

// A timing as the card derives it from its registers.
vpc::VgaTiming Derived(uint64_t clock, int dots, int chars_total, int chars_displayed,
                       int lines_total, int lines_displayed, int retrace_start, int retrace_end) {
  vpc::VgaTiming t;
  t.dot_clock_hz = clock;
  t.dots_per_char = dots;
  t.chars_total = chars_total;
  t.chars_displayed = chars_displayed;
  t.lines_total = lines_total;
  t.lines_displayed = lines_displayed;
  t.retrace_start = retrace_start;
  t.retrace_end = retrace_end;
  t.line_ns = 1e9 * chars_total * dots / static_cast<double>(clock);
  t.frame_ns = t.line_ns * lines_total;
  t.active_ns = t.line_ns * chars_displayed / chars_total;
  return t;
}

// Timings no mode table has: halved clocks, tiny and huge totals, a retrace
// at the frame's end, a display as long as the frame.
std::vector<NamedTiming> OddTimings() {
  return {
      {"halved 9-dot", Derived(25175000 / 2, 9, 95, 80, 449, 400, 412, 414)},
      {"two lines", Derived(28322000, 8, 5, 1, 2, 1, 1, 2)},
      {"all displayed", Derived(28322000, 9, 263, 262, 1025, 1025, 1024, 1025)},
      {"retrace at the end", Derived(25175000, 8, 100, 80, 525, 480, 509, 525)},
      {"long lines", Derived(14161000, 9, 260, 3, 31, 7, 0, 16)},
  };
}

// The instants where a formula's answers change are the ones to ask about:
// each next change the formula gives and its neighbours, from a few
// starting points up to the largest times a machine runs for.
std::vector<uint64_t> PolledInstants(const vpc::VgaTiming& t) {
  std::vector<uint64_t> at;
  const uint64_t frames = 3;
  for (uint64_t start : {uint64_t{0}, uint64_t{1'000'000'007}, uint64_t{3'600'000'000'000},
                         (uint64_t{1} << 45) + 12345, (uint64_t{1} << 51) - 99}) {
    const uint64_t end = start + static_cast<uint64_t>(frames * t.frame_ns);
    for (uint64_t s = start; s < end;) {
      const uint64_t next = std::max(vpc::ReferenceNextChange(t, s), s + 1);
      for (uint64_t d : {uint64_t{0}, uint64_t{1}, uint64_t{2}}) {
        if (next >= d + 1) at.push_back(next - d - 1);
      }
      at.push_back(next);
      s = next + (next % 3);  // now at the change, now past it, as port reads land
    }
  }
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  return at;
}

// Frame boundaries far from the origin, where `since / frame` rounds to
// the next whole number a nanosecond early, or a frame's start as a
// rounded product lies off the exact one; those found are counted.
std::vector<uint64_t> FrameEdges(const vpc::VgaTiming& t, int* rounded_early) {
  std::vector<uint64_t> at;
  for (uint64_t k = 1;; k += k / 8 + 1) {
    const double exact_start = std::ceil(static_cast<double>(k) * t.frame_ns);
    if (exact_start > 0x1p51) break;
    for (int d = -3; d <= 3; ++d) {
      const double s = exact_start + d;
      if (s < 0) continue;
      at.push_back(static_cast<uint64_t>(s));
      // The true quotient's floor, from the sign of an exact remainder.
      double q = std::floor(s / t.frame_ns);
      while (q > 0 && std::fma(-q, t.frame_ns, s) < 0) q -= 1;
      while (std::fma(-(q + 1), t.frame_ns, s) >= 0) q += 1;
      if (std::floor(s / t.frame_ns) != q) ++*rounded_early;
    }
  }
  return at;
}

void ExpectSameAnswers(const vpc::VgaTiming& t, const std::vector<uint64_t>& instants,
                       const std::string& what) {
  vpc::BeamClock clock;
  clock.Reset(t);
  int wrong = 0;
  for (uint64_t s : instants) {
    const uint8_t status = clock.Status(s);
    const uint64_t next = clock.NextChange(s);
    if (status != vpc::ReferenceStatus(t, s) || next != vpc::ReferenceNextChange(t, s)) {
      if (++wrong <= 5) {
        ADD_FAILURE() << what << " at " << s << ": status " << int(status) << " against "
                      << int(vpc::ReferenceStatus(t, s)) << ", next change " << next
                      << " against " << vpc::ReferenceNextChange(t, s);
      }
    }
  }
  EXPECT_EQ(wrong, 0) << what << ", of " << instants.size() << " instants";
}

void ExpectClockAsFormulas(const NamedTiming& nt, int* rounded_early) {
  std::vector<uint64_t> at = PolledInstants(nt.t);
  ExpectSameAnswers(nt.t, at, nt.name + ", polled onwards");
  // The same instants shuffled: backwards, frames apart, twice in a row.
  std::mt19937_64 random(7);
  std::shuffle(at.begin(), at.end(), random);
  at.resize(std::min<size_t>(at.size(), 20000));
  ExpectSameAnswers(nt.t, at, nt.name + ", in any order");
  ExpectSameAnswers(nt.t, FrameEdges(nt.t, rounded_early), nt.name + ", at frame edges");
}

}  // namespace

using BeamClockTest = VgaTest;

TEST_F(BeamClockTest, AnswersAsTheFormulasInTheCardsModes) {
  std::vector<NamedTiming> timings;
  for (uint8_t mode : {uint8_t{3}, uint8_t{7}, uint8_t{0x13}}) {
    vpc::bios::SetVideoMode(mode);
    timings.push_back({"mode " + std::to_string(mode), pc_->vga().Timing()});
  }
  for (size_t m = 0; m < TweakedModes().size(); ++m) {
    SetTweakedMode(static_cast<int>(m), static_cast<uint16_t>(TweakedModes()[m].width));
    timings.push_back({"tweaked " + std::to_string(TweakedModes()[m].width) + "x" +
                           std::to_string(TweakedModes()[m].height),
                       pc_->vga().Timing()});
  }
  int rounded_early = 0;
  for (const NamedTiming& nt : timings) ExpectClockAsFormulas(nt, &rounded_early);
  // The edges were met, not only looked for.
  EXPECT_GT(rounded_early, 0);
}

TEST(BeamClock, AnswersAsTheFormulasInOddTimings) {
  int rounded_early = 0;
  for (const NamedTiming& nt : OddTimings()) ExpectClockAsFormulas(nt, &rounded_early);
  EXPECT_GT(rounded_early, 0);
}

// A new timing takes effect at once; the same timing again keeps what the
// clock had (the answers depend on nothing else).
TEST(BeamClock, FollowsATimingChange) {
  const std::vector<NamedTiming> odd = OddTimings();
  vpc::BeamClock clock;
  uint64_t s = 5'000'000;
  for (int round = 0; round < 3; ++round) {
    for (const NamedTiming& nt : odd) {
      clock.Reset(nt.t);
      clock.Reset(nt.t);
      for (int i = 0; i < 2000; ++i, s += 997) {
        ASSERT_EQ(clock.Status(s), vpc::ReferenceStatus(nt.t, s)) << nt.name << " at " << s;
        ASSERT_EQ(clock.NextChange(s), vpc::ReferenceNextChange(nt.t, s)) << nt.name << " at " << s;
      }
    }
  }
}
