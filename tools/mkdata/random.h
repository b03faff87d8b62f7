// A small fixed pseudo-random sequence (xorshift), so that every build
// draws and synthesises the same bytes.
#pragma once

#include <cstdint>

namespace mkdata {

class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
  double Unit() { return (Next() >> 8) / 16777216.0; }  // 0..1
  double Signed() { return Unit() * 2 - 1; }            // -1..1

 private:
  uint32_t state_;
};

}  // namespace mkdata
