// Palette fades: all 256 DAC colours move to black, to white, or to a
// picture's palette in 64 steps of one display frame each. The screen's
// content is not touched.
#pragma once

#include "screenlib/palette.h"

namespace fades {

void FadeToBlack();
void FadeToWhite();
void FadeToPalette(const palette::Palette256& target);

}  // namespace fades
