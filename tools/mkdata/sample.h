// One instrument of a module: 8-bit signed sample data, an optional loop,
// and the rate at which its reference note plays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mkdata {

struct Sample {
  std::string name;
  std::vector<int8_t> data;
  uint32_t loop_start = 0;
  uint32_t loop_length = 0;  // 0: no loop
  uint8_t volume = 64;
  uint32_t rate = 8363;      // S3M's C-4 rate; MOD samples ignore it
  bool Loops() const { return loop_length > 0; }
};

}  // namespace mkdata
