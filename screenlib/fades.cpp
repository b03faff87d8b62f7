/*
 * Each fade reads the DAC palette once and computes every step from that start, not from the step
 * before, so rounding errors do not add up. ShowStep then waits for the retrace and loads the
 * result, which also sets the pace.
 */
#include "screenlib/fades.h"

#include <cstdint>

#include "screenlib/video.h"

namespace fades {
namespace {

using palette::Palette256;

// The bytes are signed 8-bit values, the products 16-bit signed, and the
// division truncates toward zero, so a scaled difference always rounds
// toward the target.
int8_t Signed(uint8_t v) { return static_cast<int8_t>(v); }
// A quantity of -10 at level 63 on base 40 gives -630 / 64 = -9, so 31.
uint8_t Scaled(int8_t quantity, int16_t level, int8_t base) {
  const int16_t product = static_cast<int16_t>(quantity * level);
  return static_cast<uint8_t>(static_cast<int16_t>(product / 64) + base);
}

void ShowStep(const Palette256& step) {
  video::WaitRetrace();
  palette::SetDacPalette(step);
}

}  // namespace

void FadeToBlack() {
  Palette256 start;
  palette::GetDacPalette(start);
  Palette256 step;
  // Level 63 already darkens: 63 becomes 3969 / 64 = 62. Level 0 ends on exact black.
  for (int16_t level = 63; level >= 0; --level) {
    for (size_t k = 0; k < step.size(); ++k) step[k] = Scaled(Signed(start[k]), level, 0);
    ShowStep(step);
  }
}

void FadeToWhite() {
  Palette256 start;
  palette::GetDacPalette(start);
  Palette256 distance;
  for (size_t k = 0; k < distance.size(); ++k) {
    distance[k] = static_cast<uint8_t>(63 - Signed(start[k]));
  }
  Palette256 step;
  // Counting to 64 makes the last step add the whole distance, so each component ends at exactly
  // 63.
  for (int16_t n = 1; n <= 64; ++n) {
    for (size_t k = 0; k < step.size(); ++k) {
      step[k] = Scaled(Signed(distance[k]), n, Signed(start[k]));
    }
    ShowStep(step);
  }
}

void FadeToPalette(const palette::Palette256& target) {
  const Palette256 goal = target;
  Palette256 current;
  palette::GetDacPalette(current);
  Palette256 difference;
  for (size_t k = 0; k < difference.size(); ++k) {
    // A negative difference is stored as its byte pattern and read back through Signed. At level 0
    // it vanishes and the goal remains.
    difference[k] = static_cast<uint8_t>(Signed(current[k]) - Signed(goal[k]));
  }
  Palette256 step;
  for (int16_t level = 63; level >= 0; --level) {
    for (size_t k = 0; k < step.size(); ++k) {
      step[k] = Scaled(Signed(difference[k]), level, Signed(goal[k]));
    }
    ShowStep(step);
  }
}

}  // namespace fades
