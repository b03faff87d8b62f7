#include "tools/mkdata/png_image.h"

#include <png.h>

#include <cstdio>
#include <stdexcept>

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
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    throw std::runtime_error("cannot write " + path);
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, width_, height_, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height_; ++y) {
    png_write_row(png, const_cast<png_bytep>(&rgb_[static_cast<size_t>(y) * width_ * 3]));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + path);
}

}  // namespace mkdata
