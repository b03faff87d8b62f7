/*
 * Checks LoadPcx, which decodes a 256-colour PCX file into a caller's buffer laid out as a 320 x
 * 200 screen and returns its palette in six-bit DAC values. Most tests change fields of a PcxFile,
 * write it out through Load and compare the result code, the picture and the colours. Several also
 * compare the free heap before and after, since the loader must give back its working memory on
 * failure as well as on success. The last test uses ImageMagick, where it is installed, as an
 * independent encoder and decoder.
 */
#include "screenlib/pcx.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/screenlib/screen_fixture.h"
#include "tests/support/data_files.h"
#include "rtl/runtime.h"

namespace {

using data_files::Bytes;
using data_files::PcxFile;

// Colours in runs of four, some of them at or above C0h, which always
// need a run byte.
uint8_t Expected(int x, int y) {
  // A PCX byte with both top bits set is a run count, so a pixel of C0h or more can only be stored
  // as the value of a run. Expected(0, 0) is C0h and has to be written as C4 C0 for its four
  // pixels.
  return static_cast<uint8_t>((x / 4 + y) % 64 | (x % 40 < 4 ? 0xC0 : 0));
}

// Rows of `width` bytes of Expected, run-length encoded within each row.
Bytes EncodeRows(int width, int rows) { return data_files::EncodeRows(width, rows, Expected); }

class PcxTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The filling marks bytes the loader did not write.
    destination_.assign(64000, 0xEE);
  }
  uint8_t Load(const PcxFile& file) {
    MakeFile("pic.pcx", file.Build());
    return pcx::LoadPcx("pic.pcx", destination_.data(), colours_);
  }
  Bytes destination_;
  palette::Palette256 colours_{};
};

TEST_F(PcxTest, FullPictureFillsTheBufferExactly) {
  PcxFile f;
  f.data = EncodeRows(320, 200);
  // The value wraps at 256, so byte 300 of the palette is 44 and must come back as 44 >> 2 = 11.
  for (int i = 0; i < 768; ++i) f.palette[i] = static_cast<uint8_t>(i);
  const uint32_t free_before = rtl::MaxAvail();
  ASSERT_EQ(Load(f), pcx::kLoaded);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(destination_[320 * y + x], Expected(x, y));
  }
  for (int i = 0; i < 768; ++i) EXPECT_EQ(colours_[i], (i & 0xFF) >> 2);
  EXPECT_EQ(rtl::MaxAvail(), free_before);
}

TEST_F(PcxTest, NarrowPictureKeepsTheScreenLayout) {
  PcxFile f;
  // The header holds the last column and row, not the size: 199 and 99 mean 200 x 100. Rows still
  // start 320 bytes apart in the buffer, and everything right of and below the picture stays as it
  // was.
  f.x_max = 199;
  f.y_max = 99;
  f.bytes_per_line = 200;
  f.data = EncodeRows(200, 100);
  ASSERT_EQ(Load(f), pcx::kLoaded);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      ASSERT_EQ(destination_[320 * y + x], x < 200 && y < 100 ? Expected(x, y) : 0xEE)
          << x << "," << y;
    }
  }
}

TEST_F(PcxTest, PaletteBytesBecomeSixBits) {
  PcxFile f;
  f.data = EncodeRows(320, 200);
  f.palette[0] = 255;
  f.palette[1] = 4;
  f.palette[2] = 3;
  ASSERT_EQ(Load(f), pcx::kLoaded);
  EXPECT_EQ(colours_[0], 63);
  EXPECT_EQ(colours_[1], 1);
  EXPECT_EQ(colours_[2], 0);
}

TEST_F(PcxTest, ARunOverTheRowEndPushesTheNextRowOn) {
  PcxFile f;
  f.x_max = 3;
  f.y_max = 1;
  f.bytes_per_line = 4;
  // C6h is a run of 6. Two of its pixels overshoot the four-byte row, and the next row starts that
  // much later, at 320 + 2 = 322 instead of 320.
  f.data = {0xC6, 7, 1, 2, 3, 4};  // six 7s for a row of four, then a row
  ASSERT_EQ(Load(f), pcx::kLoaded);
  EXPECT_EQ(Bytes(destination_.begin(), destination_.begin() + 7), (Bytes{7, 7, 7, 7, 7, 7, 0xEE}));
  EXPECT_EQ(Bytes(destination_.begin() + 322, destination_.begin() + 327), (Bytes{1, 2, 3, 4, 0xEE}));
}

TEST_F(PcxTest, RefusedFiles) {
  struct Case {
    const char* name;
    PcxFile file;
    uint8_t result;
  };
  PcxFile good;
  good.data = EncodeRows(320, 200);
  std::vector<Case> cases;
  // Each case starts from a good file and changes one thing, so the result code can be put down to
  // that change.
  auto with = [&](const char* name, uint8_t result, auto change) {
    PcxFile f = good;
    change(f);
    cases.push_back({name, f, result});
  };
  with("640 x 480", pcx::kTooLarge, [](PcxFile& f) { f.x_max = 639; f.y_max = 479; });
  // Width is the last column plus one, which for FFFFh would wrap to 0 in 16 bits and look small
  // enough.
  with("65535 x 65535", pcx::kTooLarge, [](PcxFile& f) { f.x_max = 0xFFFF; f.y_max = 0xFFFF; });
  with("1 bit a pixel", pcx::kNotPcx256, [](PcxFile& f) { f.bits = 1; });
  with("version 3", pcx::kNotPcx256, [](PcxFile& f) { f.version = 3; });
  with("not PCX", pcx::kNotPcx256, [](PcxFile& f) { f.manufacturer = 11; });
  with("three planes", pcx::kNotPcx256, [](PcxFile& f) { f.planes = 3; });
  with("no palette marker", pcx::kNotPcx256, [](PcxFile& f) { f.marker = false; });
  with("data ends early", pcx::kTooLarge, [](PcxFile& f) { f.data.resize(f.data.size() / 2); });
  with("run value missing", pcx::kTooLarge, [](PcxFile& f) { f.data = {0xC5}; });
  with("more data than fits", pcx::kTooLarge, [](PcxFile& f) { f.data.resize(64001, 1); });
  with("run past the last row", pcx::kTooLarge, [](PcxFile& f) {
    f.data = EncodeRows(320, 199);
    // Only 320 bytes are left in the last row, so the run data would go 378 - 320 = 58 bytes past
    // the end of the buffer.
    for (int i = 0; i < 6; ++i) f.data.insert(f.data.end(), {0xFF, 9});  // 378 bytes
  });
  with("rows far too long", pcx::kTooLarge, [](PcxFile& f) { f.bytes_per_line = 65535; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t free_before = rtl::MaxAvail();
    EXPECT_EQ(Load(c.file), c.result);
    EXPECT_EQ(rtl::MaxAvail(), free_before);
  }
}

TEST_F(PcxTest, NoPaletteMarkerStillLeavesThePicture) {
  PcxFile f;
  f.data = EncodeRows(320, 200);
  f.marker = false;
  ASSERT_EQ(Load(f), pcx::kNotPcx256);
  // The pixels are decoded before the palette marker is checked, so kNotPcx256 does not mean that
  // the buffer is unchanged.
  EXPECT_EQ(destination_[320 * 199 + 319], Expected(319, 199));
}

TEST_F(PcxTest, ShortFilesAndMissingNames) {
  struct Case {
    const char* name;
    std::string file;
    uint8_t result;
  };
  PcxFile pcx256;
  pcx256.palette.clear();
  const std::string header = pcx256.Build().substr(0, 128);
  std::string other = header;
  other[3] = 1;  // one bit a pixel
  // A complete header is judged first: one that is not 256-colour PCX gives kNotPcx256 however
  // short the file is. Otherwise a file too short for its parts gives kTooLarge. The smallest
  // length that holds header, marker and palette is 128 + 1 + 768 = 897 bytes, and the first case
  // has 896.
  const Case cases[] = {
      {"a 256-colour header, one byte short", header + std::string(768, '\0'), pcx::kTooLarge},
      {"a 256-colour header alone", header, pcx::kTooLarge},
      {"a 1-bit header, short", other + std::string(100, '\0'), pcx::kNotPcx256},
      {"a 1-bit header alone", other, pcx::kNotPcx256},
      {"not PCX, short", std::string(896, '\x0B'), pcx::kNotPcx256},
      {"shorter than a header", "\x0A\x05", pcx::kTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t free_before = rtl::MaxAvail();
    MakeFile("short.pcx", c.file);
    EXPECT_EQ(pcx::LoadPcx("short.pcx", destination_.data(), colours_), c.result);
    EXPECT_EQ(rtl::MaxAvail(), free_before);
  }
  EXPECT_EQ(pcx::LoadPcx("", destination_.data(), colours_), pcx::kCannotOpen);
  EXPECT_EQ(pcx::LoadPcx("none.pcx", destination_.data(), colours_), pcx::kCannotOpen);
  // None of these files gets as far as decoding, so the buffer still has its filling.
  EXPECT_TRUE(std::all_of(destination_.begin(), destination_.end(),
                          [](uint8_t b) { return b == 0xEE; }));
}

TEST_F(PcxTest, NotEnoughMemoryForTheData) {
  vpc::Settings small;
  small.memory_bytes = 63000;
  Boot(small);
  PcxFile f;
  f.data = EncodeRows(320, 200);
  // The result for data that finds no room on the heap is the same as for a picture that is too
  // large.
  EXPECT_EQ(Load(f), pcx::kTooLarge);
}

// A picture written by ImageMagick decodes to the colours ImageMagick
// itself reads from it.
TEST_F(PcxTest, PictureFromImageMagick) {
  const std::string pcx = dir_ + "/magick.pcx";
  const std::string rgb = dir_ + "/magick.rgb";
  const std::string make = "convert -size 320x200 -seed 7 plasma:fractal -colors 200 -type Palette "
                           "PCX:" + pcx + " 2>/dev/null && convert " + pcx +
                           " -depth 8 rgb:" + rgb + " 2>/dev/null";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "ImageMagick's convert did not run";
  std::ifstream in(rgb, std::ios::binary);
  const Bytes reported((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(reported.size(), 320u * 200 * 3);
  ASSERT_EQ(pcx::LoadPcx("magick.pcx", destination_.data(), colours_), pcx::kLoaded);
  for (size_t i = 0; i < 64000; ++i) {
    for (int c = 0; c < 3; ++c) {
      // Colours are compared, not pixel values, because the encoder is free to number its palette
      // as it likes. ImageMagick reports eight bits a component, the loader six.
      ASSERT_EQ(colours_[destination_[i] * 3 + c], reported[i * 3 + c] >> 2) << "pixel " << i;
    }
  }
}

}  // namespace
