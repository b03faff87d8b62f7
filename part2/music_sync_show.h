// The picture answering the song: once a displayed frame the player is
// asked where the song is, glyphs of the picture font appear by position
// and colour 69 flashes on the beat rows, until the song reaches
// position 27.
#pragma once

#include <cstdint>

namespace music_sync {

inline constexpr uint16_t kLastPosition = 27;

void FlashWhite();
void FlashRed();
void BeatFull(uint16_t row);
void BeatHalf(uint16_t row);
void BeatFill(uint16_t row);
void RowGlyphs(uint16_t row);

void MusicSyncShow();

}  // namespace music_sync
