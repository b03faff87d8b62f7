/*
 * Sends the colour table to the DAC as a byte stream through ports and stores single pixels
 * directly in memory. PutPixelAt and GetPixelAt take row starts from video::RowOffset, so
 * video::Startup has to fill it first.
 */
#include "screenlib/palette.h"

#include "screenlib/video.h"
#include "vpc/bios.h"
#include "vpc/pc.h"
#include "vpc/vga_ports.h"

namespace palette {
namespace {


// A pixel that lies off the surface is outside every caller's contract;
// dropping it keeps a stray coordinate from reaching past the buffer.
bool OnSurface(uint16_t x, uint16_t y) {
  // The row test comes first because it guards the RowOffset index. x is not held to 320: (320, 0)
  // passes and means the first pixel of row 1.
  return y < video::kScreenHeight && video::RowOffset[y] + x < video::kSurfaceBytes;
}

}  // namespace

void SetMode13h() { vpc::bios::SetVideoMode(0x13); }

void SetDacColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  vpc::Out8(vpc::port::kDacWriteIndex, index);
  vpc::Out8(vpc::port::kDacData, red);
  vpc::Out8(vpc::port::kDacData, green);
  vpc::Out8(vpc::port::kDacData, blue);
}

void SetDacPalette(const Palette256& colours) {
  // One index write is enough for all 768 bytes: the DAC moves on to the next entry after each
  // third one.
  vpc::Out8(vpc::port::kDacWriteIndex, 0);
  for (uint8_t c : colours) vpc::Out8(vpc::port::kDacData, c);
}

void GetDacPalette(Palette256& colours) {
  vpc::Out8(vpc::port::kDacReadIndex, 0);
  for (uint8_t& c : colours) c = vpc::In8(vpc::port::kDacData);
}

void PutPixel13h(uint16_t x, uint16_t y, uint8_t colour) {
  video::VgaScreen()[Offset13h(x, y)] = colour;
  vpc::ChargeVideoBytes(1);
}

void PutPixelAt(uint16_t x, uint16_t y, uint8_t colour, uint8_t* surface) {
  if (!OnSurface(x, y)) return;
  surface[video::RowOffset[y] + x] = colour;
  if (video::IsVgaScreen(surface)) vpc::ChargeVideoBytes(1);
}

uint8_t GetPixelAt(uint16_t x, uint16_t y, const uint8_t* surface) {
  if (!OnSurface(x, y)) return 0;
  if (video::IsVgaScreen(surface)) vpc::ChargeVideoBytes(1);
  return surface[video::RowOffset[y] + x];
}

}  // namespace palette
