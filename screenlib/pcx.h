// The PCX picture loader: 256-colour ZSoft PCX, version 5, 8 bits a pixel,
// one plane, run-length encoded, palette at the end of the file.
#pragma once

#include <cstdint>
#include <string>

#include "screenlib/palette.h"

namespace pcx {

inline constexpr uint8_t kLoaded = 0;
inline constexpr uint8_t kCannotOpen = 1;      // or the name is empty
inline constexpr uint8_t kNotPcx256 = 2;       // header, or the palette marker
inline constexpr uint8_t kTooLarge = 3;        // or malformed, or no memory

// Decodes into `destination` (64000 bytes, laid out like the mode 13h
// screen: row r at 320 × r) and fills `colours` with 6-bit DAC values.
uint8_t LoadPcx(const std::string& name, uint8_t* destination,
                palette::Palette256& colours);

}  // namespace pcx
