// The 8253 timer's channel 2 and the system control port B, as a DOS
// program addresses them: together they drive the PC speaker.
#pragma once

#include <cstdint>

namespace vpc::port {

inline constexpr uint16_t kTimerChannel2 = 0x42;
inline constexpr uint16_t kTimerControl = 0x43;
inline constexpr uint16_t kSystemControlB = 0x61;

// The control word that sets channel 2 to a square wave (mode 3), its
// count written low byte then high byte.
inline constexpr uint8_t kChannel2SquareWave = 0xB6;

// Bits of the system control port B.
inline constexpr uint8_t kSpeakerGate = 0x01;  // channel 2 counts
inline constexpr uint8_t kSpeakerData = 0x02;  // the cone follows the counter
inline constexpr uint8_t kSpeakerOn = kSpeakerGate | kSpeakerData;
inline constexpr uint8_t kTimer2Output = 0x20;  // read only: channel 2's output

}  // namespace vpc::port
