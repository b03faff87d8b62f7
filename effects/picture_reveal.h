// The first picture: it rises out of a white screen in its own colours, then
// is squeezed into a band that sinks towards the bottom edge.
#pragma once

namespace picture_reveal {

// Loads the picture while the white text screen still shows; the caller
// then sets mode 13h and whitens every colour.
void LoadRevealPicture();
void RevealPicture();
void SquashPicture();

}  // namespace picture_reveal
