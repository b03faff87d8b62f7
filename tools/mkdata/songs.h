// The demo's two modules: part one's loop as a four-channel Protracker MOD,
// part two's song as an eight-channel Scream Tracker 3 S3M.
#pragma once

#include <cstdint>
#include <vector>

namespace mkdata {

std::vector<uint8_t> PartOneSong(uint32_t size);
std::vector<uint8_t> PartTwoSong(uint32_t size);

}  // namespace mkdata
