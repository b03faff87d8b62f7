// The VGA's I/O ports, as a DOS program addresses them.
#pragma once

#include <cstdint>

namespace vpc::port {

inline constexpr uint16_t kAttribute = 0x3C0;      // index and data, by flip-flop
inline constexpr uint16_t kAttributeRead = 0x3C1;
inline constexpr uint16_t kMiscOutput = 0x3C2;
inline constexpr uint16_t kMiscOutputRead = 0x3CC;
inline constexpr uint16_t kSequencer = 0x3C4;      // index; data at 3C5h
inline constexpr uint16_t kSequencerData = 0x3C5;
inline constexpr uint16_t kPelMask = 0x3C6;
inline constexpr uint16_t kDacReadIndex = 0x3C7;
inline constexpr uint16_t kDacWriteIndex = 0x3C8;
inline constexpr uint16_t kDacData = 0x3C9;
inline constexpr uint16_t kGraphics = 0x3CE;       // index; data at 3CFh
inline constexpr uint16_t kGraphicsData = 0x3CF;
inline constexpr uint16_t kCrtcIndex = 0x3D4;
inline constexpr uint16_t kCrtcData = 0x3D5;
inline constexpr uint16_t kInputStatus = 0x3DA;    // also resets the flip-flop
// The same three at 3Bxh, where a monochrome set-up puts them.
inline constexpr uint16_t kCrtcIndexMono = 0x3B4;
inline constexpr uint16_t kCrtcDataMono = 0x3B5;
inline constexpr uint16_t kInputStatusMono = 0x3BA;

// The block of ports the card decodes; which of the 3Bxh and 3Dxh ones
// answer depends on the addressing below.
inline constexpr uint16_t kFirstVgaPort = 0x3B0;
inline constexpr uint16_t kLastVgaPort = 0x3DF;
constexpr bool IsVgaPort(uint16_t port) { return port >= kFirstVgaPort && port <= kLastVgaPort; }
constexpr bool IsInputStatus(uint16_t port) {
  return port == kInputStatus || port == kInputStatusMono;
}
// The colour set-up's 3Dxh, against the monochrome 3Bxh.
constexpr bool IsColourPort(uint16_t port) { return (port & 0xFFF0) == 0x3D0; }

// Bit 0 of the miscellaneous output: the CRTC and input status answer at
// 3Dxh (set) or 3Bxh (clear).
inline constexpr uint8_t kColourAddressing = 0x01;

// Bits of the input status.
inline constexpr uint8_t kDisplayDisabled = 0x01;  // blanking, either direction
inline constexpr uint8_t kVerticalRetrace = 0x08;

}  // namespace vpc::port
