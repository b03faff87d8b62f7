// Video modes, retrace pacing and drawing into 320 × 200 byte surfaces:
// block copies, box fills, the nearest-neighbour zoom, text in the BIOS ROM
// font and a table of simple sprites.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace video {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr uint32_t kSurfaceBytes = 64000;

// The mode 13h frame buffer, A000h:0000h, of the running PC.
uint8_t* VgaScreen();
bool IsVgaScreen(const uint8_t* surface);

// Where ZoomBlit, FillBox, DrawRomText and DrawSprite draw: VgaScreen or an
// effect's own 64000-byte buffer.
extern uint8_t* DrawTarget;
extern std::array<uint16_t, kScreenHeight> RowOffset;  // 320 × y
// Low byte the BIOS mode; high byte non-zero for 80-column text with the
// 8 × 8 font (the BIOS rows minus one).
extern uint16_t StartupMode;
extern const uint8_t* RomFont;
extern uint8_t RomFontKind;  // 3: 8 × 8, otherwise 8 × 16
inline constexpr bool BorderEnabled = false;

struct SpriteRecord {
  uint16_t oldX = 0;
  uint16_t oldY = 0;
  uint16_t x = 0;
  uint16_t y = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  const uint8_t* image = nullptr;
  int16_t transparent = -1;  // negative: none; else its low byte is not drawn
  uint8_t orMode = 0;
};
// Slots 1 to 256; number 0 is slot 256.
extern std::array<SpriteRecord, 256> Sprites;
SpriteRecord& SpriteSlot(uint8_t number);

void Startup();

void SetVideoMode(uint16_t mode);
uint16_t GetVideoMode();
void SetBorderColor(uint8_t colour);
// The input status register's port where the miscellaneous output register
// puts it: 3DAh with colour addressing, 3BAh in monochrome.
uint16_t InputStatusPort();
// Every wait on the beam polls the input status register through here,
// until `bit` (vpc::port::kVerticalRetrace, kDisplayDisabled) reads `set`.
void WaitStatus(uint8_t bit, bool set);
// Until the next vertical retrace has ended: one frame's pace.
void WaitRetrace();
// Until the next vertical retrace begins.
void WaitRetraceStart();
// Until the beam next leaves a drawn line for its blanking.
void WaitBlankingStart();

void PutBlock(uint16_t x, uint16_t y, const uint8_t* source, uint16_t width,
              uint16_t height);
void ZeroFill(uint8_t* buffer, uint16_t length);
void CopyWords(const uint8_t* source, uint8_t* destination, uint16_t length);
// The source is a 64 KB window whose first 64000 bytes are the caller's
// surface; the rest reads as colour 0.
void ZoomBlit(const uint8_t* source, uint16_t sourceWidth, uint16_t sourceHeight,
              uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);
void FillBox(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t colour);

void SelectRomFont(uint8_t selector);
// The first character's cell begins at x + 8.
void DrawRomText(std::string_view text, uint16_t x, uint16_t y, uint8_t colour);

void MoveSprite(uint8_t slot, uint16_t x, uint16_t y);
void RestoreSpriteBackground(const uint8_t* source, uint8_t* destination,
                             uint8_t slot);
void DrawSprite(uint8_t slot);

}  // namespace video
