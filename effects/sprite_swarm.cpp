/*
 * Moves 100 sprites along two wave tables over a title whose second line fades in. Each frame is
 * put together off screen: the places the sprites covered in frame are patched from background,
 * the sprites are drawn again, and frame is copied to the screen. Shapes, sprite slots and waves
 * are set up before the loop, which then only advances the phases.
 */
#include "effects/sprite_swarm.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string_view>

#include "guard/escape_abort.h"
#include "screenlib/keyboard.h"
#include "screenlib/palette.h"
#include "screenlib/rounding.h"
#include "screenlib/video.h"
#include "rtl/runtime.h"

namespace sprite_swarm {
namespace {

constexpr int kSprites = 100;
constexpr uint16_t kFrames = 901;
constexpr uint16_t kTitleGoneAfter = 368;
// Every bit but bit 0 is set, so OR-ing a shape byte onto it gives only 254 or 255: 254 | 15 is
// the fading colour, 254 | 12 stays background.
constexpr uint8_t kBackgroundColour = 254;
// Starts out invisible: its palette entry and the background's both come to 14, 14, 14.
constexpr uint8_t kFadingColour = 255;
constexpr uint8_t kLevelTop = 63;

// 0 is see-through: OR-ing it changes nothing.
constexpr std::array<uint8_t, 64> SwarmBitmap = {
    0, 0, 4, 7, 7, 4, 0, 0,  //
    0, 0, 7, 0, 0, 7, 0, 0,  //
    0, 0, 0, 7, 7, 0, 0, 0,  //
    0, 4, 7, 0, 0, 7, 4, 0,  //
    0, 7, 0, 7, 7, 0, 7, 0,  //
    0, 7, 0, 4, 4, 0, 7, 0,  //
    0, 0, 7, 0, 0, 7, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0};
// Red, green and blue: bits 3, 4 and 5 of a colour.
constexpr std::array<uint8_t, 3> SwarmTints = {8, 16, 32};

std::array<std::array<uint8_t, 64>, 3> Shapes{};
std::array<int16_t, 256> SwarmWaveA{};
std::array<int16_t, 256> SwarmWaveB{};
std::array<uint8_t, kSprites + 1> PhaseA{};  // 1-based, like the sprite slots
std::array<uint8_t, kSprites + 1> PhaseB{};

void BuildSwarmShapes() {
  for (size_t s = 0; s < Shapes.size(); ++s) {
    for (size_t i = 0; i < SwarmBitmap.size(); ++i) {
      Shapes[s][i] = SwarmBitmap[i] == 0 ? 0 : SwarmBitmap[i] | SwarmTints[s];
    }
  }
}

// Bit 3 red, bit 4 green, bit 5 blue, bits 0-2 brightness, so that OR-ing
// two sprite pixels mixes their colours; 128-255 are pale copies of 0-127.
void BuildSwarmPalette() {
  palette::Palette256 colours{};
  auto set = [&](int index, uint8_t r, uint8_t g, uint8_t b) {
    colours[3 * index] = r;
    colours[3 * index + 1] = g;
    colours[3 * index + 2] = b;
  };
  for (int a = 0; a <= 7; ++a) {
    // Runs from 21 to 63, the top of the DAC's six-bit range.
    const uint8_t b = static_cast<uint8_t>(21 + 6 * a);
    set(8 + a, b, 0, 0);
    set(16 + a, 0, b, 0);
    set(24 + a, b, b, 0);
    set(32 + a, 0, 0, b);
    set(40 + a, b, 0, b);
    set(48 + a, 0, b, b);
    set(56 + a, b, b, b);
  }
  for (int k = 128 * 3; k < 256 * 3; ++k) {
    colours[k] = static_cast<uint8_t>(colours[k - 128 * 3] / 3 + 14);
  }
  palette::SetDacPalette(colours);
}

void InitSwarmSprite(uint8_t n) {
  video::SpriteRecord& s = video::SpriteSlot(n);
  s = {};
  s.width = 8;
  s.height = 8;
  // Slots take the tints in turn: 1 green, 2 blue, 3 red. Shapes is static, so the pointer
  // outlives this call.
  s.image = Shapes[n % 3].data();
  s.transparent = -1;
  s.orMode = 1;
}

void BuildSwarmWaves() {
  for (int i = 0; i < 256; ++i) {
    SwarmWaveA[i] = rounding::Round(std::sin(2 * std::numbers::pi * i / 255) * 100) + 90;
    SwarmWaveB[i] = rounding::Round(std::sin(4 * std::numbers::pi * i / 255) * 40) + 70;
  }
}

// Centred on column 160; the ROM text starts one cell right of its x.
void DrawCentredTitleLine(std::string_view text, uint16_t y, uint8_t colour) {
  // Half a line is 4 pixels per character: THE starts at column 148 and is passed as x 140. More
  // than 38 characters would make that x negative.
  const uint16_t left = static_cast<uint16_t>(160 - 4 * text.size());
  video::DrawRomText(text, left - 8, y, colour);
}

void MoveSwarm() {
  for (int n = 1; n <= kSprites; ++n) {
    const uint8_t a = PhaseA[n];
    const uint8_t b = PhaseB[n];
    // Wave A spans -10..190 and wave B 30..110, so x stays within 20..300 and y within 40..180,
    // and a whole 8 × 8 sprite fits on the screen.
    const int16_t x = SwarmWaveA[a] + SwarmWaveB[b];
    // An arithmetic shift: the half is rounded down, also below zero.
    const int16_t y = 120 + ((SwarmWaveB[a] - SwarmWaveA[b]) >> 1);
    video::MoveSprite(static_cast<uint8_t>(n), static_cast<uint16_t>(x),
                      static_cast<uint16_t>(y));
    // Both phases wrap at 256 by their type; with steps of 1 and 2 the whole pattern repeats every
    // 256 frames.
    PhaseA[n] = static_cast<uint8_t>(a + 1);
    PhaseB[n] = static_cast<uint8_t>(b + 2);
  }
}

}  // namespace

void SpriteSwarm() {
  video::SetVideoMode(0x13);
  BuildSwarmShapes();
  BuildSwarmPalette();
  for (int n = 1; n <= kSprites; ++n) {
    InitSwarmSprite(static_cast<uint8_t>(n));
    PhaseA[n] = static_cast<uint8_t>(3 * n + 10);
    PhaseB[n] = static_cast<uint8_t>(30 - 9 * n);
  }
  BuildSwarmWaves();

  uint8_t* background = rtl::GetMem(video::kSurfaceBytes);
  uint8_t* frame = rtl::GetMem(video::kSurfaceBytes);
  video::ZeroFill(frame, video::kSurfaceBytes);
  std::memset(background, kBackgroundColour, video::kSurfaceBytes);
  video::DrawTarget = background;
  video::SelectRomFont(6);
  DrawCentredTitleLine("THE", 80, 10);
  DrawCentredTitleLine("QUIMBLEWORTIAN", 100, kFadingColour);
  video::CopyWords(background, frame, video::kSurfaceBytes);
  video::DrawTarget = frame;

  uint8_t level = 0;
  uint8_t halfStep = 0;
  for (uint16_t f = 1; f <= kFrames; ++f) {
    escape_abort::CheckEscape();
    MoveSwarm();
    video::WaitRetrace();
    // All places are restored before any sprite is drawn; in a single loop, a restore could wipe
    // out an overlapping neighbour drawn just before.
    for (int n = 1; n <= kSprites; ++n) {
      video::RestoreSpriteBackground(background, frame, static_cast<uint8_t>(n));
    }
    for (int n = 1; n <= kSprites; ++n) video::DrawSprite(static_cast<uint8_t>(n));
    video::CopyWords(frame, video::VgaScreen(), video::kSurfaceBytes);
    if (level < kLevelTop) {
      // The DAC keeps the low six bits: 128 + L shows as grey L.
      const uint8_t grey = static_cast<uint8_t>(level + 128);
      palette::SetDacColor(kFadingColour, grey, grey, grey);
      // Each level lasts two frames, so the fade takes 126 frames and the last grey set is 62.
      if (++halfStep == 2) {
        halfStep = 0;
        ++level;
      }
    }
    // From here on the sprites wipe the title away wherever they pass.
    if (f == kTitleGoneAfter) std::memset(background, kBackgroundColour, video::kSurfaceBytes);
  }

  rtl::FreeMem(frame);
  rtl::FreeMem(background);
  keyboard::FlushKeys();
  // The old target, frame, has been freed, so later drawing must not find it here.
  video::DrawTarget = video::VgaScreen();
}

}  // namespace sprite_swarm
