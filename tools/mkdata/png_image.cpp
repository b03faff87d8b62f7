/*
 * Holds an RGB picture, three bytes a pixel and row by row, onto which palette canvases are drawn.
 * The constructor and Paste widen six-bit colour values to eight bits, so Shrunk and Save work on
 * full-range bytes. Shrunk builds a new image and leaves this one as it was; Save packs the bytes
 * into words and turns a failed write into an exception.
 */
#include "tools/mkdata/png_image.h"

#include <algorithm>
#include <stdexcept>

#include "vpc/host/png_writer.h"

namespace mkdata {

PngImage::PngImage(int width, int height, Rgb background)
    : width_(width), height_(height), rgb_(static_cast<size_t>(width) * height * 3) {
  // Multiplying before dividing takes 63 to 255 and 42 to 170; a value of 64 would give 259 and
  // wrap to 3.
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
      // Clipping is done pixel by pixel, so a canvas may hang over any edge, even with a negative
      // x or y.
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

PngImage PngImage::Shrunk(int width, int height) const {
  PngImage small(width, height, {0, 0, 0});
  // Measured in 1/width of an old pixel, new column x spans
  // [x * width_, (x + 1) * width_) and old column ox [ox * width, (ox + 1) * width):
  // their overlap is a whole number, and so is every weight. Rows alike.
  auto overlap = [](int begin, int end, int old_begin, int old_end) {
    return std::max(0, std::min(end, old_end) - std::max(begin, old_begin));
  };
  const long whole = static_cast<long>(width_) * height_;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      long sum[3] = {0, 0, 0};
      for (int oy = y * height_ / height; oy * height < (y + 1) * height_; ++oy) {
        const int wy = overlap(y * height_, (y + 1) * height_, oy * height, (oy + 1) * height);
        for (int ox = x * width_ / width; ox * width < (x + 1) * width_; ++ox) {
          // From 3 columns to 2, new column 0 spans [0, 3), and old columns 0 and 1 weigh 2 and 1.
          const int wx = overlap(x * width_, (x + 1) * width_, ox * width, (ox + 1) * width);
          const uint8_t* p = &rgb_[(static_cast<size_t>(oy) * width_ + ox) * 3];
          for (int c = 0; c < 3; ++c) sum[c] += static_cast<long>(p[c]) * wx * wy;
        }
      }
      uint8_t* out = &small.rgb_[(static_cast<size_t>(y) * width + x) * 3];
      // The weights of one new pixel add up to width_ * height_, so dividing by `whole` gives the
      // average, and adding half of it first rounds to nearest.
      for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>((sum[c] + whole / 2) / whole);
    }
  }
  return small;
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
