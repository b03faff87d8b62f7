// The fool part's ugly plasma: 80 × 57 fat blocks flipping between two
// pages of a tweaked mode, with the PC speaker squealing down from 9990 Hz.
#pragma once

#include <array>
#include <cstdint>

namespace speaker_plasma {

// Filled when the plasma starts; entry 255 is never read.
extern std::array<uint8_t, 256> PlasmaCos;
extern std::array<uint8_t, 256> PlasmaSin;

// Returns in the tweaked mode, with the last frame on screen.
void SpeakerPlasma();

}  // namespace speaker_plasma
