// The PC speaker: channel 2 of the 8253 timer (ports 42h, 43h) drives it
// through the gate and data bits of port 61h. The cone follows the timer's
// square wave only while both bits are set; every change is kept with its
// virtual time, so that a tone of a few milliseconds sounds exactly as long.
#pragma once

#include <cstdint>
#include <vector>

#include "vpc/machine.h"

namespace vpc {

inline constexpr uint32_t kTimerHz = 1193182;

class PcSpeaker : public PortDevice, public AudioSource {
 public:
  explicit PcSpeaker(const uint64_t* clock_ns) : clock_ns_(clock_ns) {}

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  void Render(uint64_t start_ns, size_t frames, int32_t* stereo) override;
  bool Still() const override { return tone_.divisor == 0 && changes_.empty(); }

 private:
  struct Tone {
    uint64_t since_ns = 0;  // when the square wave (re)started
    uint32_t divisor = 0;   // 0: the cone is still
  };
  void Changed();

  const uint64_t* clock_ns_;
  uint8_t port61_ = 0;
  uint32_t reload_ = 0x10000;  // a count of 0 counts 65536
  bool low_byte_next_ = true;
  uint8_t low_byte_ = 0;
  bool channel2_lsb_msb_ = true;
  Tone tone_;                  // as it sounds now
  std::vector<Tone> changes_;  // since the last Render, in time order
};

}  // namespace vpc
