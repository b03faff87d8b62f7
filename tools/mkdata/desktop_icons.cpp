/*
 * Renders the title icon once onto a square image, then derives each listed size from it: smaller
 * sizes are shrunk from that image, the others pasted afresh with a whole-number scale.
 */
#include "tools/mkdata/desktop_icons.h"

#include "tools/mkdata/png_image.h"
#include "tools/mkdata/web_art.h"

namespace mkdata {

const std::vector<int>& DesktopIconSides() {
  static const std::vector<int> sides = {16, 22, 24, 32, 48, 64, 128, 256};
  return sides;
}

void WriteDesktopIcons(const std::string& folder) {
  const Picture icon = TitleIcon();
  const int side = icon.canvas.width();
  PngImage square(side, side, {0, 0, 0});
  square.Paste(icon.canvas, icon.palette, 0, 0);
  for (const int size : DesktopIconSides()) {
    const std::string path = folder + "/icon-" + std::to_string(size) + ".png";
    // An icon of side 32 would reach 128 with a scale of 4. The division drops any remainder, so
    // the icon's side must divide each larger size for the picture to fill its square.
    if (size < side) {
      square.Shrunk(size, size).Save(path);
    } else {
      PngImage big(size, size, {0, 0, 0});
      big.Paste(icon.canvas, icon.palette, 0, 0, size / side);
      big.Save(path);
    }
  }
}

}  // namespace mkdata
