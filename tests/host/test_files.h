// Helpers the host tests share: a scratch folder per test, whole-file reads,
// and reading PNGs back.
#pragma once

#include <png.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vpc::host::testing {

// Gives a test a folder of its own that lasts as long as its TempDir object, and moves whole files
// in and out as byte strings or decoded pixels. Paths built with operator/ go to the read and
// write helpers. A file that can't be opened for reading throws nothing: it gives an empty string
// or a Picture whose ok is false.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qwhost-XXXXXX").string();
    // mkdtemp writes the unique name over the X's in pattern itself; if it fails, path_ stays
    // empty and the destructor removes nothing.
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the test program.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  // A copy would hold the same path, and the first of the two destroyed would delete the folder
  // under the other.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

struct Picture {
  bool ok = false;
  int width = 0, height = 0;
  int bit_depth = 0, color_type = -1;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
};

// Reads an 8-bit RGB PNG with libpng directly, independent of the writer.
inline Picture ReadPng(const std::filesystem::path& path) {
  Picture pic;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return pic;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handlers given, libpng jumps back here on a bad file, so this must come before
  // the reading calls.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    pic.ok = false;
    return pic;
  }
  png_init_io(png, f);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  pic.width = static_cast<int>(png_get_image_width(png, info));
  pic.height = static_cast<int>(png_get_image_height(png, info));
  pic.bit_depth = png_get_bit_depth(png, info);
  pic.color_type = png_get_color_type(png, info);
  // Other formats leave ok false and pixels empty, but keep their size and type for the test to
  // see. Bytes 0x12, 0x34, 0x56 become 0x123456, stored at y * width + x.
  if (pic.bit_depth == 8 && pic.color_type == PNG_COLOR_TYPE_RGB) {
    png_bytepp rows = png_get_rows(png, info);
    for (int y = 0; y < pic.height; ++y)
      for (int x = 0; x < pic.width; ++x)
        pic.pixels.push_back(uint32_t(rows[y][x * 3]) << 16 | uint32_t(rows[y][x * 3 + 1]) << 8 |
                             rows[y][x * 3 + 2]);
    pic.ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  fclose(f);
  return pic;
}

}  // namespace vpc::host::testing
