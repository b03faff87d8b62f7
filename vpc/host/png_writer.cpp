#include "vpc/host/png_writer.h"

#ifndef __EMSCRIPTEN__
#include <png.h>
#endif

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "vpc/host/quoted.h"

namespace vpc::host {

#ifdef __EMSCRIPTEN__
// The browser form links no libpng: pictures are the page's to save.
bool WritePng(const std::string& path, int, int, const uint32_t*, std::string* why, AtName,
              bool*) {
  if (why) *why = path + ": no PNG writer in the browser";
  return false;
}
#else
namespace {

// libpng's own handlers print on stderr ("libpng error: Write Error") and
// lose errno; these keep quiet and keep the reason for the one line the
// writer's caller says.
struct PngOutput {
  FILE* file;
  volatile int error = 0;  // errno of the write that failed (read after the longjmp)
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

void WritePngBytes(png_structp png, png_bytep bytes, size_t size) {
  auto* out = static_cast<PngOutput*>(png_get_io_ptr(png));
  if (std::fwrite(bytes, 1, size, out->file) != size) {
    out->error = errno;
    png_error(png, "write");
  }
}

void FlushPng(png_structp png) {
  auto* out = static_cast<PngOutput*>(png_get_io_ptr(png));
  if (std::fflush(out->file) != 0) {
    out->error = errno;
    png_error(png, "flush");
  }
}

}  // namespace

bool WritePng(const std::string& path, int width, int height, const uint32_t* pixels,
              std::string* why, AtName at, bool* taken) {
  std::string ignored;
  std::string* const said = why ? why : &ignored;
  if (taken) *taken = false;
  if (width <= 0 || height <= 0 || !pixels) {
    *said = QuotedPath(path) + ": empty picture";
    return false;
  }
  NewFile file;
  if (!file.Open(path, at, said)) {
    if (taken) *taken = file.Taken();
    return false;
  }
  FILE* f = file.Stream();
  if (!f) {
    *said = QuotedPath(path) + ": " + strerror(errno);
    return false;
  }
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    *said = QuotedPath(path) + ": out of memory";
    return false;
  }
  // libpng reports errors by longjmp; nothing with a destructor may live
  // between here and the end of the writing.
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  PngOutput out{f};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    *said = out.error != 0 ? "cannot write " + QuotedPath(path) + ": " + strerror(out.error)
                           : QuotedPath(path) + ": PNG write failed";
    return false;
  }
  png_set_write_fn(png, &out, WritePngBytes, FlushPng);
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
  if (!file.Commit(why)) {
    if (taken) *taken = file.Taken();
    return false;
  }
  return true;
}
#endif

// The folder F12 puts screenshots in, made when the setting names one
// nobody made yet.
static std::filesystem::path ScreenshotFolder(const std::string& dir) {
  std::error_code ec;
  std::filesystem::path folder =
      dir.empty() ? std::filesystem::current_path(ec) : std::filesystem::path(dir);
  folder = std::filesystem::absolute(folder, ec);
  if (!std::filesystem::exists(folder, ec)) std::filesystem::create_directory(folder, ec);
  return folder;
}

bool WriteScreenshot(const std::string& dir, int width, int height, const uint32_t* pixels,
                     std::string* name, std::string* why) {
  const std::filesystem::path folder = ScreenshotFolder(dir);
  for (int n = 1; n < 10000; ++n) {
    char file[32];
    snprintf(file, sizeof file, "qwshot-%04d.png", n);
    *name = (folder / file).string();
    bool taken = false;
    if (WritePng(*name, width, height, pixels, why, AtName::kFreeName, &taken)) return true;
    if (!taken) return false;
  }
  *why = "no free name";
  return false;
}

}  // namespace vpc::host
