// A song as the module writers take it: samples, 64-row patterns of
// cells, the order list and the initial speed and tempo.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/mkdata/sample.h"

namespace mkdata {

inline constexpr int kRows = 64;
inline constexpr int kNoNote = -1;
inline constexpr int kNoteCut = -2;

// An effect, named by its Scream Tracker letter.
enum class Effect : uint8_t { kNone = 0, kSpeed = 'A', kJump = 'B', kBreak = 'C', kTempo = 'T' };

struct Cell {
  int note = kNoNote;     // semitones from C of octave 0, or kNoteCut
  int instrument = 0;     // from 1, 0 for none
  int volume = -1;        // 0..64, -1 for none
  Effect effect = Effect::kNone;
  uint8_t param = 0;
};

struct Pattern {
  std::string name;
  std::vector<Cell> cells;  // kRows × channels
};

struct Song {
  std::string title;
  int channels = 4;
  int speed = 6;
  int tempo = 125;
  std::vector<Sample> samples;
  std::vector<Pattern> patterns;
  std::vector<uint8_t> orders;  // pattern numbers
  // The last sample is made by the writer at whatever length brings the
  // file to its size.
  std::function<Sample(uint32_t length)> fill_sample;
  std::string fill_name;

  Cell& At(int pattern, int row, int channel) {
    return patterns[pattern].cells[static_cast<size_t>(row) * channels + channel];
  }
  const Cell& At(int pattern, int row, int channel) const {
    return patterns[pattern].cells[static_cast<size_t>(row) * channels + channel];
  }
};

}  // namespace mkdata
