#include "tools/mkdata/png_image.h"

#include <stdexcept>

#include "vpc/host/png_writer.h"

namespace mkdata {

PngImage::PngImage(int width, int height, Rgb background)
    : width_(width), height_(height), rgb_(static_cast<size_t>(width) * height * 3) {
  for (size_t i = 0; i < rgb_.size(); i += 3) {
    rgb_[i] = static_cast<uint8_t>(background.r * 255 / 63);
    rgb_[i + 1] = static_cast<uint8_t>(background.g * 255 / 63);
    rgb_[i + 2] = static_cast<uint8_t>(background.b * 255 / 63);
  }
}

void PngImage::Paste(const Canvas& canvas, const Palette& palette, int x, int y, int scale,
                     bool clear_zero) {
  for (int cy = 0; cy < canvas.height() * scale; ++cy) {
    for (int cx = 0; cx < canvas.width() * scale; ++cx) {
      const int px = x + cx, py = y + cy;
      if (px < 0 || py < 0 || px >= width_ || py >= height_) continue;
      const uint8_t index = canvas.At(cx / scale, cy / scale);
      if (clear_zero && index == 0) continue;
      const Rgb c = palette[index];
      uint8_t* out = &rgb_[(static_cast<size_t>(py) * width_ + px) * 3];
      out[0] = static_cast<uint8_t>(c.r * 255 / 63);
      out[1] = static_cast<uint8_t>(c.g * 255 / 63);
      out[2] = static_cast<uint8_t>(c.b * 255 / 63);
    }
  }
}

void PngImage::Save(const std::string& path) const {
  std::vector<uint32_t> pixels(static_cast<size_t>(width_) * height_);
  for (size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<uint32_t>(rgb_[3 * i]) << 16 |
                static_cast<uint32_t>(rgb_[3 * i + 1]) << 8 | rgb_[3 * i + 2];
  }
  std::string why;
  if (!vpc::host::WritePng(path, width_, height_, pixels.data(), &why)) {
    throw std::runtime_error("cannot write " + why);
  }
}

}  // namespace mkdata
