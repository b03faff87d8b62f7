#include "effects/zoom_show.h"

#include <cstdint>

#include "guard/escape_abort.h"
#include "music/music.h"
#include "screenlib/fades.h"
#include "screenlib/palette.h"
#include "screenlib/pcx.h"
#include "screenlib/video.h"
#include "vpc/dos.h"
#include "rtl/runtime.h"

namespace zoom_show {
namespace {

constexpr uint16_t kFirstWidth = 820;
constexpr uint16_t kHeightLess = 120;  // the window is always 120 rows lower than wide

// The window's first 64000 bytes are the picture; the scaler reads the rest
// of its 64 KB as colour 0.
uint8_t* LoadOrLeave(const std::string& name, palette::Palette256& colours) {
  uint8_t* window = rtl::GetMem(video::kSurfaceBytes);
  if (pcx::LoadPcx(name, window, colours) != pcx::kLoaded) {
    music::StopMusicIfPlaying();
    vpc::dos::Exit(0);
  }
  return window;
}

// The 321 × 201 target is cut to the screen; a window wider than that
// wraps through the picture, which is what shears the early frames.
void DrawFrame(const uint8_t* window, uint16_t w) {
  video::ZoomBlit(window, w, w - kHeightLess, 0, 0, 320, 200);
}

}  // namespace

void ZoomPictureShow(const std::string& name) {
  palette::Palette256 colours;
  uint8_t* window = LoadOrLeave(name, colours);
  video::DrawTarget = video::VgaScreen();
  video::ZeroFill(video::VgaScreen(), video::kSurfaceBytes);
  DrawFrame(window, kFirstWidth);
  fades::FadeToPalette(colours);

  rtl::FreeMem(window);
  window = LoadOrLeave(name, colours);
  video::ZeroFill(video::VgaScreen(), video::kSurfaceBytes);
  DrawFrame(window, kFirstWidth);
  palette::SetDacPalette(colours);
  // As fast as the machine scales: no retrace wait.
  for (uint16_t w = kFirstWidth - 1; w >= 321; --w) {
    escape_abort::CheckEscape();
    DrawFrame(window, w);
  }
  rtl::FreeMem(window);
}

}  // namespace zoom_show
