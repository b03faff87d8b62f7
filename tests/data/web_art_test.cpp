// The web page's cover picture and icons: cut from the title art, at the
// sizes the page and its manifest announce, the same bytes every run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/host/test_files.h"
#include "tools/mkdata/pictures.h"
#include "tools/mkdata/web_art.h"

namespace {

using vpc::host::testing::Picture;
using vpc::host::testing::ReadFile;
using vpc::host::testing::ReadPng;
using vpc::host::testing::TempDir;

uint32_t Shown(const mkdata::Rgb& c) {
  auto eight = [](uint8_t v) { return static_cast<uint32_t>(v * 255 / 63); };
  return eight(c.r) << 16 | eight(c.g) << 8 | eight(c.b);
}

bool MakeArt(const TempDir& dir) {
  return std::system((std::string(QW_MKDATA) + " --web " + dir.path().string()).c_str()) == 0;
}

TEST(WebArt, EveryFileAtItsSizeAndTheSameBytesFromEveryRun) {
  TempDir first, second;
  ASSERT_TRUE(MakeArt(first));
  ASSERT_TRUE(MakeArt(second));
  for (const mkdata::WebArtFile& file : mkdata::WebArtFiles()) {
    SCOPED_TRACE(file.name);
    const Picture pic = ReadPng(first / file.name);
    ASSERT_TRUE(pic.ok);
    EXPECT_EQ(pic.width, file.width);
    EXPECT_EQ(pic.height, file.height);
    EXPECT_EQ(ReadFile(first / file.name), ReadFile(second / file.name));
  }
}

TEST(WebArt, TheCoverIsTheTitlePictureAndTheIconsOneSquareEnlarged) {
  TempDir dir;
  ASSERT_TRUE(MakeArt(dir));
  const mkdata::Picture title = mkdata::TitlePicture();
  const Picture cover = ReadPng(dir / "cover.png");
  ASSERT_EQ(cover.pixels.size(), 320u * 200u);
  int differing = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      differing += cover.pixels[y * 320 + x] != Shown(title.palette[title.canvas.At(x, y)]);
  EXPECT_EQ(differing, 0);

  // Each larger icon is the smallest one with every pixel a whole block,
  // so the icons stay sharp at every size a system asks for.
  const Picture small = ReadPng(dir / "icon-64.png");
  ASSERT_EQ(small.pixels.size(), 64u * 64u);
  for (const char* name : {"icon-192.png", "icon-512.png"}) {
    SCOPED_TRACE(name);
    const Picture big = ReadPng(dir / name);
    ASSERT_TRUE(big.ok);
    const int k = big.width / 64;
    ASSERT_EQ(big.width, 64 * k);
    differing = 0;
    for (int y = 0; y < big.height; ++y)
      for (int x = 0; x < big.width; ++x)
        differing += big.pixels[y * big.width + x] != small.pixels[(y / k) * 64 + x / k];
    EXPECT_EQ(differing, 0);
  }
  // The icon shows more than the sunset it stands on: the title's letter.
  const mkdata::Picture backdrop = mkdata::TitleBackdrop();
  int letter = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      letter += small.pixels[y * 64 + x] != Shown(backdrop.palette[backdrop.canvas.At(128 + x, 98 + y)]);
  EXPECT_GT(letter, 64 * 64 / 5);
}

TEST(WebArt, RefusesAMissingFolder) {
  EXPECT_NE(std::system((std::string(QW_MKDATA) + " --web 2>/dev/null").c_str()), 0);
  EXPECT_NE(std::system((std::string(QW_MKDATA) + " --web /nonexistent/dir 2>/dev/null").c_str()), 0);
}

}  // namespace
