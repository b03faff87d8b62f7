// A true-colour image that indexed canvases are pasted into, saved as PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mkdata/canvas.h"

namespace mkdata {

class PngImage {
 public:
  PngImage(int width, int height, Rgb background);
  // The canvas in `palette`'s colours, each pixel a scale × scale block;
  // with `clear_zero`, colour 0 leaves the image as it was.
  void Paste(const Canvas& canvas, const Palette& palette, int x, int y, int scale = 1,
             bool clear_zero = false);
  // The image made smaller by averaging the area each new pixel covers,
  // so that thin strokes fade rather than vanish.
  PngImage Shrunk(int width, int height) const;
  void Save(const std::string& path) const;  // throws on failure

 private:
  int width_, height_;
  std::vector<uint8_t> rgb_;
};

}  // namespace mkdata
