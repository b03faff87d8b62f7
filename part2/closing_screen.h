// The farewell on the text screen, then the credits and the logo, with
// three colour bars gliding behind the text: DAC entry 0, the text
// background's black, changed on each of the display's top 360 lines.
#pragma once

#include <array>
#include <cstdint>

namespace closing_screen {

inline constexpr int kBarLines = 360;
inline constexpr int kBarHeight = 64;
inline constexpr uint16_t kWaitFrames = 700;

// The first line of a bar, by phase.
extern std::array<uint16_t, 256> BarWave;

void ComputeBarWave();
// The bars where the phases put them; moves each phase on one step.
void BuildBarColours();
// One frame: the table's colours, one a line, from the top of the display.
void ShowBars();
// Frames until a key waits (it is left waiting) or the limit is reached.
void WaitWithBars();

void ClosingScreen();

}  // namespace closing_screen
