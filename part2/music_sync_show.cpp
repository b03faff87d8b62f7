/*
 * Ties drawing to the song by polling: each pass waits for a new frame, reads the player's
 * position and row, draws that position's glyphs, then runs row actions that may draw or flash. A
 * flash blocks the loop, so rows that go by meanwhile are not acted on. Music must already be
 * playing, because the position comes through music::CurrentPlayer.
 */
#include "part2/music_sync_show.h"

#include <string_view>

#include "guard/escape_abort.h"
#include "music/music.h"
#include "part2/picture_effects.h"
#include "screenlib/fonts.h"
#include "screenlib/palette.h"
#include "screenlib/video.h"
#include "rtl/console.h"
#include "vpc/vga_ports.h"

namespace music_sync {
namespace {

constexpr uint32_t kFlashMs = 100;

void Flash(uint8_t red, uint8_t green, uint8_t blue) {
  palette::SetDacColor(picture_effects::kFlashColour, red, green, blue);
  rtl::console::Delay(kFlashMs);
  palette::SetDacColor(picture_effects::kFlashColour, 0, 0, 0);
}

void Draw(std::string_view glyph, uint16_t x, uint16_t y) {
  fonts::Picture.DrawText(x, y, glyph);
}

// From the top of a displayed frame, so that one pass is one frame.
void WaitFrameTop() {
  // The retrace is waited for first; without it a pass that ends within the displayed area would
  // go straight on and run again in the same frame.
  video::WaitStatus(vpc::port::kVerticalRetrace, true);
  video::WaitStatus(vpc::port::kDisplayDisabled, false);
}

soundkit::PlayerInfo ReadPlayPosition() {
  soundkit::PlayerInfo* info = nullptr;
  const int status = music::CurrentPlayer->GetInfo(&info);
  if (status != soundkit::kOk) soundkit::SoundErrorExit(status);
  return *info;
}

void DrawPositionGlyphs(uint16_t position) {
  switch (position) {
    case 2: Draw("2", 125, 60); break;
    case 3: Draw("3", 145, 90); break;
    case 4: Draw("B", 125, 23); break;
    case 5: Draw("6", 125, 60); break;
    case 6: Draw("B", 125, 93); break;
    case 7: Draw("A", 119, 93); break;
    case 8: Draw("B", 124, 23); Draw("B", 124, 93); break;
    case 9: Draw("4", 125, 60); break;
    case 10: Draw("A", 119, 93); break;
    case 11: Draw("B", 124, 24); Draw("B", 124, 93); break;
    case 12: Draw("5", 116, 60); break;
    case 13: Draw("A", 119, 93); break;
    case 14: Draw("B", 119, 27); Draw("B", 124, 93); break;
    default: break;
  }
}

// Glyphs come before the beat, so a flash's 100 ms do not delay them.
void RunRowActions(uint16_t position, uint16_t row) {
  switch (position) {
    case 11: BeatHalf(row); break;
    case 12: case 13: BeatFull(row); break;
    case 14: case 15: case 16: RowGlyphs(row); BeatFull(row); break;
    case 17: RowGlyphs(row); BeatFill(row); break;
    case 18: case 19: case 20: RowGlyphs(row); break;
    case 21: RowGlyphs(row); BeatHalf(row); break;
    case 22: case 23: case 24: RowGlyphs(row); BeatFull(row); break;
    case 25: RowGlyphs(row); BeatFill(row); break;
    default: break;
  }
}

}  // namespace

void FlashWhite() { Flash(255, 255, 255); }
void FlashRed() { Flash(255, 0, 0); }

// Beats fall every eight rows, white and red by turns: 16 is white, 24 red. A row still current on
// the next pass flashes again.
void BeatFull(uint16_t row) {
  if (row == 0 || row == 16 || row == 32 || row == 48) FlashWhite();
  if (row == 8 || row == 24 || row == 40 || row == 56) FlashRed();
}

void BeatHalf(uint16_t row) {
  if (row == 32 || row == 48) FlashWhite();
  if (row == 40 || row == 56) FlashRed();
}

// From row 56 the red flashes come every second row: 56, 58, 60, 62.
void BeatFill(uint16_t row) {
  BeatFull(row);
  if (row == 58 || row == 60 || row == 62) FlashRed();
}

void RowGlyphs(uint16_t row) {
  if (row == 14 || row == 46) Draw("6", 125, 60);
  if (row == 26 || row == 58) {
    Draw("B", 124, 23);
    Draw("B", 124, 93);
  }
}

void MusicSyncShow() {
  fonts::Picture.Load("qwdfnt1");
  for (;;) {
    WaitFrameTop();
    // One copy serves both calls, so position and row stay from the same reading even when a flash
    // takes time.
    const soundkit::PlayerInfo where = ReadPlayPosition();
    DrawPositionGlyphs(where.position);
    RunRowActions(where.position, where.row);
    if (where.position == kLastPosition) return;
    escape_abort::CheckEscape();
  }
}

}  // namespace music_sync
