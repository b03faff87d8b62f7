#include "effects/dot_swarms.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "guard/escape_abort.h"
#include "screenlib/keyboard.h"
#include "screenlib/palette.h"
#include "screenlib/rounding.h"
#include "screenlib/video.h"

namespace dot_swarms {
namespace {

// Seven sine periods over each table; their different lengths keep the
// curve from closing.
std::array<uint8_t, 1201> DotWave1200{};
std::array<uint8_t, 1301> DotWave1300{};

struct Phases {
  uint16_t a = 700;  // a and c index DotWave1300
  uint16_t b = 300;  // b and d index DotWave1200
  uint16_t c = 800;
  uint16_t d = 100;
};

struct Swarm {
  uint16_t frames;
  uint16_t strideA;  // Y index steps between neighbouring dots
  uint16_t strideB;
  Phases step;       // phase steps per frame
};

constexpr Swarm kWorm = {1100, 1, 1, {1, 1, 1, 1}};
constexpr Swarm kStrewn = {770, 3, 5, {3, 2, 12, 14}};
constexpr uint16_t kWormDots = 50;  // plus dot 0

void BuildDotWaves() {
  for (int i = 0; i <= 1200; ++i) {
    DotWave1200[i] = rounding::Round(std::sin(i * 14 * std::numbers::pi / 1200) * 51) + 51;
  }
  for (int i = 0; i <= 1300; ++i) {
    DotWave1300[i] = rounding::Round(std::sin(i * 14 * std::numbers::pi / 1300) * 46) + 51;
  }
}

Phases Advanced(const Phases& p, const Phases& step) {
  return {static_cast<uint16_t>(p.a + step.a), static_cast<uint16_t>(p.b + step.b),
          static_cast<uint16_t>(p.c + step.c), static_cast<uint16_t>(p.d + step.d)};
}

void PutDot(const Swarm& swarm, const Phases& p, uint16_t i, uint8_t colour) {
  const uint16_t y = DotWave1300[(p.a + swarm.strideA * i) % 1300] +
                     DotWave1200[(p.b + swarm.strideB * i) % 1200];
  const uint16_t x = DotWave1200[(p.d + 13 * i) % 1200] +
                     DotWave1300[(p.c + 14 * i) % 1300] + 60;
  palette::PutPixelAt(x, y, colour, video::VgaScreen());
}

// Erase and draw alternate dot by dot: a later dot's erase may take out an
// earlier dot's new pixel. Erasing writes black, whatever was there.
void MoveDots(const Swarm& swarm, Phases& p, uint16_t n) {
  const Phases next = Advanced(p, swarm.step);
  for (uint16_t i = 0; i <= n; ++i) {
    PutDot(swarm, p, i, 0);
    PutDot(swarm, next, i, static_cast<uint8_t>(i / 32 + 1));
  }
  p = {static_cast<uint16_t>(next.a % 1300), static_cast<uint16_t>(next.b % 1200),
       static_cast<uint16_t>(next.c % 1300), static_cast<uint16_t>(next.d % 1200)};
}

}  // namespace

void DotSwarmB() {
  BuildDotWaves();
  keyboard::WaitKeyTimed(1);
  Phases p;
  uint16_t n = 0;
  for (uint16_t frame = 1; frame <= kWorm.frames; ++frame) {
    escape_abort::CheckEscape();
    if (n < kWormDots) ++n;
    video::WaitRetrace();
    MoveDots(kWorm, p, n);
  }
}

void DotSwarmA() {
  video::SetVideoMode(0x13);
  BuildDotWaves();
  escape_abort::CheckEscape();
  Phases p;
  for (uint16_t frame = 1; frame <= kStrewn.frames; ++frame) {
    video::WaitRetrace();
    MoveDots(kStrewn, p, frame);
  }
}

}  // namespace dot_swarms
