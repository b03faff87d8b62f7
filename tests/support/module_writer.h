// Small tracker modules built in memory, for tests that need a song with a
// known order list and tempo: Protracker MOD (any channel tag), Scream
// Tracker 3 S3M and MultiTracker MTM. One instrument, a short looped square
// wave, so that the songs are audible.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testmod {

// One pattern cell. `note` counts semitones from C in octave 0 (MOD period
// table range: octaves 1 to 3, so 12..47); 0 is no note. `instrument` from 1,
// 0 for none. `effect` and `param` are the Protracker effect (0x0F set speed
// or tempo, 0x0B position jump, 0x0D pattern break...); the S3M writer maps
// the ones it knows to S3M commands.
// Bytes of sample data in every module these writers make: the one
// instrument's wave, 8-bit mono.
inline constexpr size_t kSampleBytes = 32;

struct Cell {
  uint8_t note = 0;
  uint8_t instrument = 0;
  uint8_t effect = 0;
  uint8_t param = 0;
};

struct Song {
  int channels = 4;
  int speed = 6;    // ticks per row
  int tempo = 125;  // beats per minute: a tick lasts 2.5 / tempo seconds
  std::vector<uint8_t> orders;  // pattern numbers in play order
  int pattern_count = 1;
  std::vector<Cell> cells;      // pattern_count × 64 rows × channels

  Song(int channel_count, int pattern_count_, std::vector<uint8_t> order_list);
  Cell& At(int pattern, int row, int channel);
  const Cell& At(int pattern, int row, int channel) const;
};

// A MOD with `tag` at 1080..1083 ("M.K.", "8CHN", "16CH"...). MOD has no
// header speed and tempo: the writer puts Fxx effects on the first row of
// the first pattern played, in the last two channels, unless those cells
// already carry an effect.
std::string WriteMod(const Song& song, const std::string& tag = "M.K.");

// An S3M with speed and tempo in its header.
std::string WriteS3m(const Song& song);

// A MultiTracker MTM: one track per pattern and channel. Like MOD it has no
// header speed and tempo; the writer adds Fxx effects the same way.
std::string WriteMtm(const Song& song);

// A song of `orders` one-pattern orders that plays pattern p with a note on
// its first row: steady tempo, nothing that changes the timing.
Song SteadySong(int channels, int speed, int tempo, std::vector<uint8_t> orders);

}  // namespace testmod
