// The text-mode smiley that follows the fake crash: it pulls faces, spells
// LAME, swallows the letters again and grins.
#pragma once

namespace smiley {

// In the colours the screen before left; the cursor ends hidden on row 12.
void ShowSmileyFace();

}  // namespace smiley
