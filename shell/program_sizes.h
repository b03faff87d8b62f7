// The sizes of the two part programs, which the initialization screen
// demands of them. The build's stamp tool (tools/stamp) finds this record
// in the linked part one by its marker and writes the sizes of the programs
// actually built into it, without changing the file's length; a program
// that was not stamped keeps the figures of the programs as first
// delivered. The record is volatile so that every read takes the stamped
// bytes rather than a figure the compiler folded into the code.
#pragma once

#include <bit>
#include <cstdint>

namespace program_sizes {

// Layout the stamp tool relies on: the 16 marker bytes, then the two sizes
// as little-endian 32-bit words.
struct StampedSizes {
  char marker[16];
  uint32_t part1;
  uint32_t part2;
};
static_assert(sizeof(StampedSizes) == 24 && std::endian::native == std::endian::little);

inline constexpr char kMarker[17] = "QW-PROGRAM-SIZES";

inline const volatile StampedSizes Stamped = {
    {'Q', 'W', '-', 'P', 'R', 'O', 'G', 'R', 'A', 'M', '-', 'S', 'I', 'Z', 'E', 'S'}, 69765, 60911};

inline uint32_t Part1() { return Stamped.part1; }
inline uint32_t Part2() { return Stamped.part2; }

}  // namespace program_sizes
