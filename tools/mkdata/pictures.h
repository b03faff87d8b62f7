// The three 320 × 200 pictures of the demo, drawn by code.
#pragma once

#include "tools/mkdata/canvas.h"

namespace mkdata {

struct Picture {
  Canvas canvas{320, 200};
  Palette palette{};
};

// Part one's title, revealed out of white and squashed.
Picture TitlePicture();
// The same sunset without its letters, in the same palette.
Picture TitleBackdrop();
// Part one's second picture, zoomed in from red.
Picture ZoomPicture();
// Part two's scene: room for the picture font's glyphs in the middle, and
// the parts drawn in kBeatColour light up with the music.
inline constexpr uint8_t kBeatColour = 69;
Picture ScenePicture();

}  // namespace mkdata
