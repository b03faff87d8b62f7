#include "part2/picture_effects.h"

#include "music/music.h"
#include "screenlib/fonts.h"
#include "screenlib/palette.h"
#include "screenlib/pcx.h"
#include "screenlib/tweak.h"
#include "screenlib/video.h"
#include "vpc/dos.h"
#include "rtl/runtime.h"

namespace picture_effects {
namespace {

constexpr uint8_t kPlanarMode = 0;
constexpr uint16_t kLogicalWidth = 640;

// A picture that cannot be shown ends the show without a word; music that
// already plays must not outlive the program.
uint8_t* LoadPictureOrEnd(const std::string& fileName, palette::Palette256& colours) {
  uint8_t* picture = rtl::GetMem(video::kSurfaceBytes);
  if (pcx::LoadPcx(fileName, picture, colours) != pcx::kLoaded) {
    music::StopMusicIfPlaying();
    vpc::dos::Exit(0);
  }
  return picture;
}

void ShowPalette(const palette::Palette256& colours) {
  palette::SetDacPalette(colours);
  palette::SetDacColor(kFlashColour, 0, 0, 0);
}

// The picture below a black screen's worth of rows, 640 pixels a row, so
// that moving the view slides it.
void PutPictureBelowView() {
  palette::Palette256 colours;
  uint8_t* picture = LoadPictureOrEnd(kPictureFile, colours);
  tweak::SetTweakedMode(kPlanarMode, kLogicalWidth);
  ShowPalette(colours);
  tweak::PutPlanarBitmap(0, kRaisedView, picture, video::kScreenWidth, video::kScreenHeight);
  rtl::FreeMem(picture);
}

}  // namespace

void PictureSlideIn() {
  PutPictureBelowView();
  for (uint16_t y = kLoweredView; y <= kRaisedView; ++y) {
    video::WaitRetrace();
    tweak::SetView(0, y);
  }
}

void PictureSlideOut() {
  PutPictureBelowView();
  for (uint16_t y = kRaisedView; y >= kLoweredView; --y) {
    video::WaitRetrace();
    tweak::SetView(0, y);
  }
}

void ShowPicture13h(const std::string& fileName) {
  palette::Palette256 colours;
  uint8_t* picture = LoadPictureOrEnd(fileName, colours);
  video::SetVideoMode(0x13);
  ShowPalette(colours);
  video::PutBlock(0, 0, picture, video::kScreenWidth, video::kScreenHeight);
  rtl::FreeMem(picture);
}

void OpeningPicture() {
  PictureSlideIn();
  ShowPicture13h(kPictureFile);
  fonts::Picture.Load("qwdfnt1");
  fonts::Picture.DrawText(250, 1, "1");
  fonts::Picture.Free();
}

void ClosingPicture() { PictureSlideOut(); }

}  // namespace picture_effects
