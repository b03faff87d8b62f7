// The sizes of the two part programs as delivered, which the
// initialization screen demands of them. The build's stamp replaces these
// figures with those of the programs actually built.
#pragma once

#include <cstdint>

namespace program_sizes {

constexpr uint32_t Part1() { return 69765; }
constexpr uint32_t Part2() { return 60911; }

}  // namespace program_sizes
