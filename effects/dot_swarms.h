// Single-pixel dots on a curve made of two stored sine waves, erased and
// redrawn straight on the screen every frame.
#pragma once

namespace dot_swarms {

// A worm of 51 dots crawling over the picture that is on screen.
void DotSwarmB();
// Dots strewn along the curve, one more every frame, on a fresh screen.
void DotSwarmA();

}  // namespace dot_swarms
