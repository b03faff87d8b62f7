/*
 * Turns writes to timer channel 2 and the speaker gate into a square wave. Out keeps the register
 * values and Changed queues each new divisor with its virtual time; Render later replays that
 * queue sample by sample, so a tone starts when it was written, not when the sound is mixed.
 * `tone_` carries the sounding tone from one Render to the next.
 */
#include "vpc/pc_speaker.h"

#include "vpc/host/host.h"
#include "vpc/timer_ports.h"

namespace vpc {
namespace {

constexpr int32_t kLevel = 6000;

uint64_t FrameTimeNs(uint64_t frame) {
  return frame * kNsPerSecond / static_cast<uint64_t>(host::kAudioRate);
}

// Mode 3: the output is high for the first half of each count (the larger
// half when the count is odd).
bool SquareHigh(uint64_t elapsed_ns, uint32_t divisor) {
  // With divisor 5, ticks 0 to 2 are high, 3 and 4 low.
  const uint64_t ticks = elapsed_ns * kTimerHz / kNsPerSecond;
  return ticks % divisor < (divisor + 1) / 2;
}

}  // namespace

uint8_t PcSpeaker::In(uint16_t port) {
  if (port != port::kSystemControlB) return 0xFF;  // the counters are not read back
  uint8_t value = port61_ & 0x0F;
  const bool out2 = !(port61_ & port::kSpeakerGate) ||
                    SquareHigh(*clock_ns_ - tone_.since_ns, reload_);
  if (out2) value |= port::kTimer2Output;
  return value;
}

void PcSpeaker::Out(uint16_t port, uint8_t value) {
  switch (port) {
    case port::kTimerControl: {
      const int channel = value >> 6;
      const int access = (value >> 4) & 3;
      // Access 0 is the latch command and leaves the byte order as it was. B6h selects channel 2
      // with access 3: low byte, then high byte.
      if (channel != 2 || access == 0) return;  // other channels are not wired here
      channel2_lsb_msb_ = access == 3;
      low_byte_next_ = access != 2;
      return;
    }
    case port::kTimerChannel2:
      if (channel2_lsb_msb_ && low_byte_next_) {
        low_byte_ = value;
        low_byte_next_ = false;
        return;
      }
      {
        const uint32_t count = channel2_lsb_msb_ ? (value << 8) | low_byte_
                               : low_byte_next_  ? value
                                                 : value << 8;
        // A9h then 04h makes 04A9h, a period of 1193 ticks. A count of zero means 65536, which
        // also keeps the divisor from being zero while the speaker is on.
        reload_ = count == 0 ? 0x10000 : count;
        if (channel2_lsb_msb_) low_byte_next_ = true;
      }
      Changed();
      return;
    case port::kSystemControlB:
      port61_ = value;
      Changed();
      return;
    default:
      return;
  }
}

void PcSpeaker::Changed() {
  // Divisor 0 stands for silence. Setting the same divisor again queues nothing, so the wave runs
  // on without a jump in phase.
  const uint32_t divisor = (port61_ & port::kSpeakerOn) == port::kSpeakerOn ? reload_ : 0;
  const Tone& last = changes_.empty() ? tone_ : changes_.back();
  if (divisor != last.divisor) changes_.push_back({*clock_ns_, divisor});
}

void PcSpeaker::Render(uint64_t start_ns, size_t frames, int32_t* stereo) {
  const uint64_t rate = host::kAudioRate;
  // Rounds up to the first sample at or after `start_ns`.
  const uint64_t first = (start_ns * rate + kNsPerSecond - 1) / kNsPerSecond;
  size_t next_change = 0;
  for (size_t i = 0; i < frames; ++i) {
    const uint64_t t = FrameTimeNs(first + i);
    while (next_change < changes_.size() && changes_[next_change].since_ns <= t) {
      tone_ = changes_[next_change++];
    }
    if (tone_.divisor == 0) {
      if (next_change == changes_.size()) break;  // still until the end
      continue;
    }
    const int32_t v = SquareHigh(t - tone_.since_ns, tone_.divisor) ? kLevel : -kLevel;
    // Added, not stored, so that sound already in the buffer stays.
    stereo[2 * i] += v;
    stereo[2 * i + 1] += v;
  }
  // Changes after the last sample wait for the next call.
  changes_.erase(changes_.begin(), changes_.begin() + static_cast<long>(next_change));
}

}  // namespace vpc
