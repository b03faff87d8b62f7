#include <algorithm>
#include <cstring>

#include "vpc/bios.h"
#include "vpc/machine.h"
#include "vpc/pc.h"
#include "vpc/rom_font.h"
#include "vpc/vga/registers.h"
#include "vpc/vga_ports.h"

namespace vpc::bios {
namespace {

using Regs = Vga::RegisterSet;

// The standard VGA register sets of the modes this BIOS knows.
const Regs kMode3 = {
    0x67,
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E,
     0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3,
     0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B,
     0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00},
};

// Monochrome text at 400 lines, as the VGA BIOS sets mode 7.
const Regs kMode7 = {
    0x66,
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E,
     0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x0F, 0x96, 0xB9, 0xA3,
     0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0A, 0x00, 0xFF},
    {0x00, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x10, 0x18, 0x18, 0x18,
     0x18, 0x18, 0x18, 0x18, 0x0E, 0x00, 0x0F, 0x08, 0x00},
};

const Regs kMode13 = {
    0x63,
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3,
     0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
     0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00},
};

// The 64 colours of the EGA palette that text modes index: bits 0-2 are
// blue, green and red at two thirds, bits 3-5 the same at one third.
void LoadEgaDac(Vga& vga) {
  uint8_t rgb[64 * 3];
  for (int i = 0; i < 64; ++i) {
    rgb[i * 3 + 0] = static_cast<uint8_t>(((i >> 2) & 1) * 42 + ((i >> 5) & 1) * 21);
    rgb[i * 3 + 1] = static_cast<uint8_t>(((i >> 1) & 1) * 42 + ((i >> 4) & 1) * 21);
    rgb[i * 3 + 2] = static_cast<uint8_t>((i & 1) * 42 + ((i >> 3) & 1) * 21);
  }
  vga.LoadDac(rgb, 0, 64);
}

void LoadMonoDac(Vga& vga) {
  uint8_t rgb[64 * 3];
  for (int i = 0; i < 64; ++i) {
    const uint8_t level =
        static_cast<uint8_t>(((i & 0x08) ? 42 : 0) + ((i & 0x10) ? 21 : 0));
    rgb[i * 3 + 0] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = level;
  }
  vga.LoadDac(rgb, 0, 64);
}

// The VGA's default 256-colour palette: the 16 CGA colours, 16 greys, then
// nine rings of 24 hues (three brightnesses, three saturations), then black.
void Load256Dac(Vga& vga) {
  static const uint8_t kCga[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
      {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
      {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  static const uint8_t kGreys[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                     28, 32, 36, 40, 45, 50, 56, 63};
  static const uint8_t kLevels[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  // Steps around the colour wheel from blue: which level each of red,
  // green and blue takes.
  static const uint8_t kHues[24][3] = {
      {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3},
      {4, 0, 2}, {4, 0, 1}, {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0},
      {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0}, {0, 4, 0}, {0, 4, 1},
      {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
  uint8_t rgb[256 * 3] = {};
  for (int i = 0; i < 16; ++i) std::memcpy(&rgb[i * 3], kCga[i], 3);
  for (int i = 0; i < 16; ++i) {
    rgb[(16 + i) * 3] = rgb[(16 + i) * 3 + 1] = rgb[(16 + i) * 3 + 2] = kGreys[i];
  }
  for (int ring = 0; ring < 9; ++ring) {
    for (int h = 0; h < 24; ++h) {
      const int index = 32 + ring * 24 + h;
      for (int c = 0; c < 3; ++c) rgb[index * 3 + c] = kLevels[ring][kHues[h][c]];
    }
  }
  vga.LoadDac(rgb, 0, 256);
}

void LoadTextFont(Vga& vga, const uint8_t* bitmaps, int height) {
  uint8_t* font = vga.font_memory();
  std::memset(font, 0, Vga::kFontBytes);
  for (int c = 0; c < 256; ++c) {
    std::memcpy(&font[c * 32], &bitmaps[c * height], static_cast<size_t>(height));
  }
}

void SetData(uint16_t offset, uint8_t value) { Pc().bios_data()[offset] = value; }
void SetDataWord(uint16_t offset, uint16_t value) {
  Pc().bios_data()[offset] = value & 0xFF;
  Pc().bios_data()[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void ClearText(Vga& vga) {
  uint8_t* text = vga.text_memory();
  for (uint32_t i = 0; i < Vga::kTextBytes; i += 2) {
    text[i] = 0x20;
    text[i + 1] = 0x07;
  }
}

// The CRTC's index port as the mode set recorded it: 3B4h in monochrome,
// 3D4h otherwise (whatever else the data area may hold).
uint16_t CrtcPort() {
  return DataWord(kDataCrtcPort) == port::kCrtcIndexMono ? port::kCrtcIndexMono
                                                          : port::kCrtcIndex;
}

// One CRTC register, index and value in one word OUT as the BIOS writes it.
void CrtcOut(Machine& pc, int index, unsigned value) {
  pc.Out16(CrtcPort(), static_cast<uint16_t>(index | ((value & 0xFF) << 8)));
}

// Programs the CRTC's cursor location from the BIOS cursor of the active
// page.
void UpdateHardwareCursor() {
  Machine& pc = Pc();
  const uint8_t page = DataByte(kDataActivePage);
  const uint8_t col = DataByte(kDataCursorPos + page * 2);
  const uint8_t row = DataByte(kDataCursorPos + page * 2 + 1);
  const uint16_t cols = DataWord(kDataColumns);
  const uint16_t location = static_cast<uint16_t>(
      DataWord(kDataPageStart) / 2 + row * cols + col);
  CrtcOut(pc, vga_reg::kCursorHigh, location >> 8);
  CrtcOut(pc, vga_reg::kCursorLow, location);
}

// The VGA BIOS scales a cursor given in 8-line terms (6-7 for the usual
// underline) to the 16-line cells of its text modes (13-14).
uint8_t EmulatedCursorStart(uint8_t line, uint8_t height) {
  if (height <= 8 || line > 7) return line;
  return static_cast<uint8_t>(line == 0 ? 0 : line * 2 + 1);
}
uint8_t EmulatedCursorEnd(uint8_t line, uint8_t height) {
  if (height <= 8 || line > 7) return line;
  return static_cast<uint8_t>(line * 2);
}

}  // namespace

uint8_t DataByte(uint16_t offset) { return Pc().bios_data()[offset & 0xFF]; }
uint16_t DataWord(uint16_t offset) {
  return static_cast<uint16_t>(DataByte(offset) | (DataByte(offset + 1) << 8));
}

void SetVideoMode(uint8_t mode_byte) {
  Machine& pc = Pc();
  pc.ChargeDosCall();
  Vga& vga = pc.vga();
  const bool keep_memory = (mode_byte & 0x80) != 0;
  const uint8_t mode = mode_byte & 0x7F;
  const Regs* regs = nullptr;
  switch (mode) {
    case 0x03: regs = &kMode3; break;
    case 0x07: regs = &kMode7; break;
    case 0x13: regs = &kMode13; break;
    default: return;
  }
  vga.LoadRegisters(*regs, pc.now());
  if (mode == 0x13) {
    Load256Dac(vga);
    if (!keep_memory) std::memset(vga.planes(), 0, 4 * Vga::kPlaneBytes);
  } else {
    if (mode == 0x07) LoadMonoDac(vga); else LoadEgaDac(vga);
    LoadTextFont(vga, kRomFont8x16, 16);
    if (!keep_memory) ClearText(vga);
  }
  SetData(kDataVideoMode, mode);
  SetDataWord(kDataColumns, mode == 0x13 ? 40 : 80);
  SetDataWord(kDataPageSize, mode == 0x13 ? 0 : 4096);
  SetDataWord(kDataPageStart, 0);
  for (int i = 0; i < 16; ++i) SetData(static_cast<uint16_t>(kDataCursorPos + i), 0);
  SetDataWord(kDataCursorShape, 0x0607);
  SetData(kDataActivePage, 0);
  SetDataWord(kDataCrtcPort, mode == 0x07 ? port::kCrtcIndexMono : port::kCrtcIndex);
  SetData(kDataRowsMinusOne, 24);
  SetDataWord(kDataCharHeight, mode == 0x13 ? 8 : 16);
  SetData(kDataVideoFlags, static_cast<uint8_t>(keep_memory ? 0xE0 : 0x60));
}

VideoMode GetVideoMode() {
  Pc().ChargeDosCall();
  return {DataByte(kDataVideoMode), static_cast<uint8_t>(DataWord(kDataColumns)),
          DataByte(kDataActivePage)};
}

void SetCursorShape(uint16_t cx) {
  Machine& pc = Pc();
  pc.ChargeDosCall();
  SetDataWord(kDataCursorShape, cx);
  const uint8_t height = static_cast<uint8_t>(DataWord(kDataCharHeight));
  const uint8_t ch = static_cast<uint8_t>(cx >> 8);
  const uint8_t cl = static_cast<uint8_t>(cx & 0xFF);
  const uint8_t start = static_cast<uint8_t>(
      (ch & 0x60) | EmulatedCursorStart(ch & 0x1F, height));
  const uint8_t end = EmulatedCursorEnd(cl & 0x1F, height);
  CrtcOut(pc, vga_reg::kCursorStart, start);
  CrtcOut(pc, vga_reg::kCursorEnd, end);
}

CursorInfo GetCursor(uint8_t page) {
  Pc().ChargeDosCall();
  page &= 7;
  return {DataWord(kDataCursorShape), DataByte(kDataCursorPos + page * 2),
          DataByte(kDataCursorPos + page * 2 + 1)};
}

void SetCursorPosition(uint8_t page, uint8_t column, uint8_t row) {
  Pc().ChargeDosCall();
  page &= 7;
  SetData(static_cast<uint16_t>(kDataCursorPos + page * 2), column);
  SetData(static_cast<uint16_t>(kDataCursorPos + page * 2 + 1), row);
  if (page == DataByte(kDataActivePage)) UpdateHardwareCursor();
}

void SelectDisplayPage(uint8_t page) {
  Machine& pc = Pc();
  pc.ChargeDosCall();
  const uint8_t mode = DataByte(kDataVideoMode);
  if (mode == 0x13) return;
  page &= 7;
  SetData(kDataActivePage, page);
  const uint16_t start = static_cast<uint16_t>(page * DataWord(kDataPageSize));
  SetDataWord(kDataPageStart, start);
  const uint16_t cells = start / 2;
  CrtcOut(pc, vga_reg::kStartHigh, cells >> 8);
  CrtcOut(pc, vga_reg::kStartLow, cells);
  UpdateHardwareCursor();
}

void LoadRom8x8Font() {
  Machine& pc = Pc();
  pc.ChargeDosCall();
  if (!pc.vga().IsTextMode()) return;
  LoadTextFont(pc.vga(), kRomFont8x8, 8);
  // The character height goes to the CRTC; the BIOS then fits as many rows
  // as the 400 displayed lines hold and sets the cursor to the last lines.
  const uint8_t max_scan = pc.vga().crtc(vga_reg::kMaxScanLine);
  CrtcOut(pc, vga_reg::kMaxScanLine, (max_scan & 0xE0) | 0x07);
  CrtcOut(pc, vga_reg::kCursorStart, 0x06);
  CrtcOut(pc, vga_reg::kCursorEnd, 0x07);
  CrtcOut(pc, vga_reg::kUnderline, 0x07);
  SetData(kDataRowsMinusOne, 49);
  SetDataWord(kDataCharHeight, 8);
  SetDataWord(kDataPageSize, 8192);
  SetDataWord(kDataCursorShape, 0x0607);
}

FontInfo GetFontInfo(uint8_t selector) {
  Pc().ChargeDosCall();
  const uint8_t rows = DataByte(kDataRowsMinusOne);
  const uint16_t height = DataWord(kDataCharHeight);
  if (selector == 3) return {kRomFont8x8, height, rows};
  return {kRomFont8x16, height, rows};
}

void SelectAlternatePrintScreen() { Pc().ChargeDosCall(); }

namespace {

constexpr int kGraphicsWidth = 320;
constexpr int kCell = 8;

// A character cell of the 256-colour screen, written byte by byte into
// A000h: the sequencer decides where each byte lands, as it does for the
// BIOS's own writes.
void DrawGraphicsChar(uint8_t ch, uint8_t colour, int column, int row) {
  const uint8_t* glyph = &kRomFont8x8[ch * kCell];
  for (int line = 0; line < kCell; ++line) {
    const uint32_t at = static_cast<uint32_t>((row * kCell + line) * kGraphicsWidth + column * kCell);
    for (int bit = 0; bit < kCell; ++bit) {
      const bool set = (glyph[line] & (0x80 >> bit)) != 0;
      PlanarWrite(static_cast<uint16_t>(at + bit), set ? colour : 0);
    }
  }
}

void ScrollGraphicsUp(int rows) {
  const uint32_t row_bytes = kGraphicsWidth * kCell;
  const uint32_t last = static_cast<uint32_t>(rows - 1) * row_bytes;
  for (uint32_t at = 0; at < last; ++at) {
    PlanarWrite(static_cast<uint16_t>(at), PlanarRead(static_cast<uint16_t>(at + row_bytes)));
  }
  for (uint32_t at = last; at < last + row_bytes; ++at) PlanarWrite(static_cast<uint16_t>(at), 0);
}

void ScrollTextUp(int columns, int rows, uint8_t attr) {
  uint8_t* text = Pc().vga().text_memory();
  const uint32_t page = DataWord(kDataPageStart);
  const uint32_t row_bytes = static_cast<uint32_t>(columns) * 2;
  for (uint32_t i = 0; i < static_cast<uint32_t>(rows - 1) * row_bytes; ++i) {
    text[(page + i) % Vga::kTextBytes] = text[(page + i + row_bytes) % Vga::kTextBytes];
  }
  for (uint32_t i = 0; i < row_bytes; i += 2) {
    const uint32_t at = page + static_cast<uint32_t>(rows - 1) * row_bytes + i;
    text[at % Vga::kTextBytes] = ' ';
    text[(at + 1) % Vga::kTextBytes] = attr;
  }
  Pc().ChargeVideoBytes(static_cast<uint64_t>(rows) * row_bytes);
}

}  // namespace

void Teletype(uint8_t ch, uint8_t colour) {
  Pc().ChargeDosCall();
  const bool graphics = DataByte(kDataVideoMode) == 0x13;
  const uint8_t page = graphics ? 0 : DataByte(kDataActivePage);
  const int columns = graphics ? kGraphicsWidth / kCell : DataWord(kDataColumns);
  const int rows = DataByte(kDataRowsMinusOne) + 1;
  int column = DataByte(static_cast<uint16_t>(kDataCursorPos + page * 2));
  int row = DataByte(static_cast<uint16_t>(kDataCursorPos + page * 2 + 1));
  uint8_t* text = Pc().vga().text_memory();
  auto cell = [&](int c, int r) {
    return (DataWord(kDataPageStart) + static_cast<uint32_t>(r * columns + c) * 2) %
           Vga::kTextBytes;
  };
  switch (ch) {
    case '\a':
      return;
    case '\b':
      if (column > 0) --column;
      break;
    case '\r':
      column = 0;
      break;
    case '\n':
      ++row;
      break;
    default:
      if (graphics) {
        DrawGraphicsChar(ch, colour, column, row);
      } else {
        text[cell(column, row)] = ch;
        Pc().ChargeVideoBytes(1);
      }
      if (++column >= columns) {
        column = 0;
        ++row;
      }
  }
  if (row >= rows) {
    row = rows - 1;
    if (graphics) {
      ScrollGraphicsUp(rows);
    } else {
      ScrollTextUp(columns, rows, text[(cell(column, row) + 1) % Vga::kTextBytes]);
    }
  }
  SetCursorPosition(page, static_cast<uint8_t>(column), static_cast<uint8_t>(row));
}

bool KeyAvailable() {
  Pc().ChargeDosCall();
  return Pc().keyboard().Available();
}

KeyStroke ReadKey() {
  Machine& pc = Pc();
  pc.ChargeDosCall();
  pc.IdleUntilKey();
  const host::KeyStroke key = pc.keyboard().Pop();
  return KeyStroke{key.scan, key.ascii};
}

void Bootstrap() {
  Machine& pc = Pc();
  pc.FreezeFinalScreen();
  pc.KeepStateAsLeft();
  // The restart: the card is reset and the screen goes dark for a moment,
  // as the machine goes down. Nothing of the host is touched.
  // Reading the input status sets the attribute flip-flop to index.
  pc.In8(CrtcPort() == port::kCrtcIndexMono ? port::kInputStatusMono : port::kInputStatus);
  pc.Out8(port::kAttribute, 0x00);
  pc.Spend(500 * kNsPerMs);
  // The machine that booted again: the start-up screen, and none of the
  // keys typed before the restart. What it leaves in the state file is the
  // screen the restart found (kept above), for the prompt after the show.
  SetVideoMode(3);
  pc.keyboard().Clear();
  throw ProgramEnd{kRestartExitCode};
}

void PowerOn(uint8_t mode, bool rows50) {
  SetVideoMode(mode);
  if (rows50 && mode == 3) LoadRom8x8Font();
  SetCursorShape(DataWord(kDataCursorShape));
  SetCursorPosition(0, 0, 0);
}

}  // namespace vpc::bios
