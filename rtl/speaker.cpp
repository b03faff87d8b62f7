/*
 * Programs the tone first and then opens the speaker, changing only the speaker bits of the
 * control port.
 */
#include "rtl/speaker.h"

#include "vpc/pc.h"
#include "vpc/timer_ports.h"

namespace rtl::speaker {

using vpc::In8;
using vpc::Out8;
namespace port = vpc::port;

void Sound(uint32_t hz) {
  // 1193181 / 18 is 66287, over 65535; 19 gives 62799.
  if (hz <= 18) {
    NoSound();
    return;
  }
  const uint32_t divisor = 1193181 / hz;
  Out8(port::kTimerControl, port::kChannel2SquareWave);
  // Low byte first: 1000 Hz gives 1193, sent as A9h, then 04h.
  Out8(port::kTimerChannel2, static_cast<uint8_t>(divisor & 0xFF));
  Out8(port::kTimerChannel2, static_cast<uint8_t>(divisor >> 8));
  Out8(port::kSystemControlB, In8(port::kSystemControlB) | port::kSpeakerOn);
}

void NoSound() {
  Out8(port::kSystemControlB,
       static_cast<uint8_t>(In8(port::kSystemControlB) & ~port::kSpeakerOn));
}

}  // namespace rtl::speaker
