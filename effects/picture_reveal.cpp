#include "effects/picture_reveal.h"

#include <array>
#include <cstdint>

#include "guard/escape_abort.h"
#include "music/music.h"
#include "screenlib/fades.h"
#include "screenlib/keyboard.h"
#include "screenlib/palette.h"
#include "screenlib/pcx.h"
#include "screenlib/video.h"
#include "rtl/console.h"
#include "vpc/dos.h"
#include "rtl/runtime.h"

namespace picture_reveal {
namespace {

constexpr char kPictureName[] = "qwdat.001";

// The band's top row, frame by frame, less the 5 rows it never rises above:
// slow at first, faster towards the end.
constexpr std::array<uint8_t, 64> SquashTable = {
    0,  0,  0,  0,  1,  1,  1,  2,  2,  3,  3,  4,  5,  6,  7,  7,
    8,  9,  11, 12, 13, 14, 16, 17, 19, 20, 22, 23, 25, 27, 29, 31,
    33, 35, 37, 39, 41, 43, 46, 48, 51, 53, 56, 58, 61, 64, 67, 69,
    72, 75, 78, 82, 85, 88, 91, 95, 98, 102, 105, 109, 113, 116, 120, 124};
constexpr uint16_t kTopMargin = 5;

uint8_t* RevealBuffer = nullptr;
palette::Palette256 RevealTarget{};

// The data files were checked at start-up; a picture that fails now ends
// the show quietly, without the music playing on.
void LoadOrGiveUp(uint8_t* buffer, palette::Palette256& colours,
                  const char* complaint) {
  if (pcx::LoadPcx(kPictureName, buffer, colours) == pcx::kLoaded) return;
  video::SetVideoMode(video::StartupMode);
  music::StopMusicIfPlaying();
  rtl::console::WriteLine(complaint);
  vpc::dos::Exit(0);
}

}  // namespace

void LoadRevealPicture() {
  RevealBuffer = rtl::GetMem(video::kSurfaceBytes);
  palette::Palette256 colours;
  LoadOrGiveUp(RevealBuffer, colours, "Something iz wrong here! =(");
  RevealTarget = colours;
  rtl::console::Delay(200);
  escape_abort::CheckEscape();
}

void RevealPicture() {
  video::PutBlock(0, 0, RevealBuffer, video::kScreenWidth, video::kScreenHeight);
  rtl::FreeMem(RevealBuffer);
  RevealBuffer = nullptr;
  fades::FadeToPalette(RevealTarget);
}

void SquashPicture() {
  uint8_t* picture = rtl::GetMem(video::kSurfaceBytes);
  palette::Palette256 colours;
  LoadOrGiveUp(picture, colours, "Somethingz Wrong here! =(");
  palette::SetDacPalette(colours);

  uint8_t* back = rtl::GetMem(video::kSurfaceBytes);
  video::ZeroFill(back, video::kSurfaceBytes);
  video::DrawTarget = back;
  uint16_t top = 0;
  for (uint16_t f = 0; f < SquashTable.size(); ++f) {
    if (f > 0) video::FillBox(0, top, 319, 199, 0);
    top = SquashTable[f] + kTopMargin;
    video::WaitRetrace();
    video::ZoomBlit(picture, 320, 200, 0, top, 320, 200);
    video::CopyWords(back, video::VgaScreen(), video::kSurfaceBytes);
  }
  // The squash does not look for Esc; what was typed meanwhile goes.
  keyboard::FlushKeys();

  rtl::FreeMem(back);
  rtl::FreeMem(picture);
  video::DrawTarget = video::VgaScreen();
}

}  // namespace picture_reveal
