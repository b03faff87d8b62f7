// A machine in a graphics or text mode, programmed through its ports the
// way DOS programs do it, and the pictures it shows.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/vpc/machine_fixture.h"
#include "vpc/pc.h"

// The colour a 6-bit DAC entry shows as on the host.
inline uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) {
  auto widen = [](uint32_t v) { return (v << 2) | (v >> 4); };
  return (widen(r) << 16) | (widen(g) << 8) | widen(b);
}

// The tweaked 256-colour modes a DOS screen library programs from mode
// 13h: the miscellaneous output value (0: unchanged) and CRTC index/value
// pairs as they go out to port 3D4h as words.
struct TweakedMode {
  int width, height;
  uint8_t misc;
  std::vector<uint16_t> crtc;
};

inline const std::vector<TweakedMode>& TweakedModes() {
  static const std::vector<TweakedMode> modes = {
      {320, 200, 0x00, {0x0014, 0xE317}},
      {320, 240, 0xE3, {0x0D06, 0x3E07, 0x4109, 0xEA10, 0xAC11, 0xDF12, 0x0014, 0xE715, 0x0616, 0xE317}},
      {360, 200, 0xE7, {0x6B00, 0x5901, 0x5A02, 0x8E03, 0x5E04, 0x8A05, 0x0014, 0xE317}},
      {360, 240, 0xE7, {0x6B00, 0x5901, 0x5A02, 0x8E03, 0x5E04, 0x8A05, 0x0D06, 0x3E07, 0x4109, 0xEA10, 0xAC11, 0xDF12, 0x0014, 0xE715, 0x0616, 0xE317}},
      {376, 282, 0xE7, {0x6E00, 0x5D01, 0x5E02, 0x9103, 0x6204, 0x8F05, 0x6206, 0xF007, 0x6109, 0x3710, 0x8911, 0x3312, 0x2F13, 0x0014, 0x3C15, 0x5C16, 0xE317}},
      {320, 400, 0xE3, {0x4009, 0x0014, 0xE317}},
      {320, 480, 0xE3, {0x0D06, 0x3E07, 0x4009, 0xEA10, 0xAC11, 0xDF12, 0x0014, 0xE715, 0x0616, 0xE317}},
      {360, 400, 0xE7, {0x6B00, 0x5901, 0x5A02, 0x8E03, 0x5E04, 0x8A05, 0x4009, 0x0014, 0xE317}},
      {360, 480, 0xE7, {0x6B00, 0x5901, 0x5A02, 0x8E03, 0x5E04, 0x8A05, 0x0D06, 0x3E07, 0x4009, 0xEA10, 0xAC11, 0xDF12, 0x2D13, 0x0014, 0xE715, 0x0616, 0xE317}},
      {360, 360, 0xE7, {0x6B00, 0x5901, 0x5A02, 0x8E03, 0x5E04, 0x8A05, 0x4009, 0x8810, 0x8511, 0x6712, 0x2D13, 0x0014, 0x6D15, 0xBA16, 0xE317}},
      {376, 308, 0xE7, {0x6E00, 0x5D01, 0x5E02, 0x9103, 0x6204, 0x8F05, 0x6206, 0x0F07, 0x4009, 0x3710, 0x8911, 0x3312, 0x2F13, 0x0014, 0x3C15, 0x5C16, 0xE317}},
      {376, 564, 0xE7, {0x6E00, 0x5D01, 0x5E02, 0x9103, 0x6204, 0x8F05, 0x6206, 0xF007, 0x6009, 0x3710, 0x8911, 0x3312, 0x2F13, 0x0014, 0x3C15, 0x5C16, 0xE317}},
      {256, 200, 0xE3, {0x5F00, 0x3F01, 0x4202, 0x9F03, 0x4C04, 0x0005, 0x0014, 0xE317}},
      {256, 224, 0xE3, {0x5F00, 0x3F01, 0x4002, 0x8203, 0x4A04, 0x9A05, 0x0B06, 0x3E07, 0x4109, 0xDA10, 0x9C11, 0xBF12, 0x2013, 0x0014, 0xC715, 0x0416, 0xE317}},
      {256, 240, 0xE3, {0x5F00, 0x3F01, 0x4202, 0x9F03, 0x4C04, 0x0005, 0x0D06, 0x3E07, 0x4109, 0xEA10, 0xAC11, 0xDF12, 0x0014, 0xE715, 0x0616, 0xE317}},
      {256, 256, 0xE3, {0x5F00, 0x3F01, 0x4002, 0x8203, 0x4E04, 0x9A05, 0x2306, 0xB207, 0x0008, 0x6109, 0x0A10, 0xAC11, 0xFF12, 0x4014, 0x0715, 0x1716, 0xA317}},
  };
  return modes;
}

class VgaTest : public MachineTest {
 protected:
  // Mode 13h reprogrammed into table mode `m`, unchained unless `chained`,
  // with a row of video memory `logical_width` pixels wide.
  void SetTweakedMode(int m, uint16_t logical_width, bool chained = false) {
    const TweakedMode& mode = TweakedModes().at(m);
    vpc::bios::SetVideoMode(0x13);
    if (!chained) vpc::Out16(0x3C4, 0x0604);  // chain-4 and odd/even off
    vpc::Out16(0x3C4, 0x0100);                 // synchronous reset
    if (mode.misc != 0) vpc::Out8(0x3C2, mode.misc);
    vpc::Out16(0x3C4, 0x0300);                 // restart
    vpc::Out8(0x3D4, 0x11);
    vpc::Out8(0x3D5, vpc::In8(0x3D5) & 0x7F);  // unprotect registers 0-7
    for (uint16_t pair : mode.crtc) vpc::Out16(0x3D4, pair);
    vpc::Out16(0x3C4, 0x0F02);                 // all planes
    for (uint32_t i = 0; i < 65534; ++i) vpc::PlanarWrite(static_cast<uint16_t>(i), 0);
    vpc::Out16(0x3D4, static_cast<uint16_t>(((logical_width >> 3) << 8) | 0x13));
    vpc::Out8(0x3C0, 0x30);
    vpc::Out8(0x3C0, vpc::In8(0x3C1) | 0x20);  // pixel panning mode
  }

  void SetStartAddress(uint16_t a) {
    vpc::Out16(0x3D4, static_cast<uint16_t>((a & 0xFF00) | 0x0C));
    vpc::Out16(0x3D4, static_cast<uint16_t>((a << 8) | 0x0D));
  }

  void SetPanning(uint8_t pan) {
    vpc::In8(0x3DA);
    vpc::Out8(0x3C0, 0x13);
    vpc::Out8(0x3C0, pan);
    vpc::Out8(0x3C0, 0x20);
  }

  // Pixel (x, y) of a planar screen `row_bytes` bytes a row in each plane.
  void PutPlanar(int x, int y, uint8_t colour, int row_bytes) {
    vpc::Out16(0x3C4, static_cast<uint16_t>((0x100 << (x & 3)) | 0x02));
    vpc::PlanarWrite(static_cast<uint16_t>(row_bytes * y + x / 4), colour);
  }

  void WaitRetrace() {
    while ((vpc::In8(0x3DA) & 0x08) == 0) {}
    while ((vpc::In8(0x3DA) & 0x08) != 0) {}
  }

  vpc::host::Frame Shot() {
    vpc::host::Frame frame;
    vpc::host::TextSnapshot text;
    pc_->RenderNow(&frame, &text);
    return frame;
  }

  // The host colour DAC entry `index` shows now.
  uint32_t DacColour(uint8_t index) const {
    const uint8_t* e = &pc_->vga().dac()[index * 3u];
    return Rgb(e[0], e[1], e[2]);
  }

  static uint32_t At(const vpc::host::Frame& f, int x, int y) {
    return f.pixels[static_cast<size_t>(y) * f.width + x];
  }
};
