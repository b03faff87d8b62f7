#include "vpc/host/png_writer.h"

#ifndef __EMSCRIPTEN__
#include <png.h>
#endif

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vpc::host {

#ifdef __EMSCRIPTEN__
// The browser form links no libpng: pictures are the page's to save.
bool WritePng(const std::string& path, int, int, const uint32_t*, std::string* why) {
  if (why) *why = path + ": no PNG writer in the browser";
  return false;
}
#else
bool WritePng(const std::string& path, int width, int height, const uint32_t* pixels,
              std::string* why) {
  if (width <= 0 || height <= 0 || !pixels) {
    if (why) *why = path + ": empty picture";
    return false;
  }
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    if (why) *why = path + ": " + strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    fclose(f);
    if (why) *why = path + ": out of memory";
    return false;
  }
  // libpng reports errors by longjmp; nothing with a destructor may live
  // between here and the end of the writing.
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    if (why) *why = path + ": PNG write failed";
    return false;
  }
  png_init_io(png, f);
  // Dumps and captures favour speed; the pictures are flat and small anyway.
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint32_t* src = pixels + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      row[x * 3 + 0] = static_cast<png_byte>(src[x] >> 16);
      row[x * 3 + 1] = static_cast<png_byte>(src[x] >> 8);
      row[x * 3 + 2] = static_cast<png_byte>(src[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (fclose(f) != 0) {
    if (why) *why = path + ": " + strerror(errno);
    return false;
  }
  return true;
}
#endif

}  // namespace vpc::host
