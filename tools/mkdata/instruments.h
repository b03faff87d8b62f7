// Synthesised instruments. Every pitched sample holds its waveform in
// cycles of exactly 64 samples, so that all of them share one tuning: a
// sample played at rate R sounds at R / 64 Hz.
#pragma once

#include <cstdint>

#include "tools/mkdata/sample.h"

namespace mkdata {

inline constexpr int kCycle = 64;

Sample Kick(uint32_t rate);
Sample Snare(uint32_t rate);
Sample Clap(uint32_t rate);
Sample HiHat(uint32_t rate, bool open);
// A cymbal of exactly `length` samples.
Sample Crash(uint32_t rate, uint32_t length);
// A noise sweep rising over `seconds`, for build-ups.
Sample Riser(uint32_t rate, double seconds);

// Looped waveforms; `cycles` repeats of the 64-sample cycle make the loop.
Sample Bass(uint32_t rate);
Sample Lead(uint32_t rate, int cycles);
Sample Pad(uint32_t rate, int cycles, double brightness);
// A whole chord in one sample: the root and intervals in just intonation,
// over a loop of `cycles` cycles of the root (a multiple of 20).
Sample Chord(uint32_t rate, int cycles, bool minor);
// A short bell-like blip for arpeggios.
Sample Pluck(uint32_t rate);

}  // namespace mkdata
