/*
 * Makes the web page's cover and icons from the title art. The cover is the finished title
 * picture; the icons all come from one 64-pixel square, cut from the backdrop before any
 * lettering, given a letter of its own and enlarged by whole factors. The list of files drives the
 * writing, and a file's width alone decides which of the two pictures it gets.
 */
#include "tools/mkdata/web_art.h"

#include "tools/mkdata/draw.h"
#include "tools/mkdata/fonts.h"
#include "tools/mkdata/glyph_colours.h"
#include "tools/mkdata/pictures.h"
#include "tools/mkdata/png_image.h"

namespace mkdata {
namespace {

// The icon's square: the title's sun going down behind the grid, with the
// title's first letter standing in it.
constexpr int kIconSide = 64;
constexpr int kIconLeft = 160 - kIconSide / 2, kIconTop = 98;
constexpr GlyphStyle kIconLetterStyle{229, 230, 232, 6, 1, 1, 1};

Canvas IconCanvas(const Picture& backdrop) {
  Canvas icon(kIconSide, kIconSide);
  for (int y = 0; y < kIconSide; ++y) {
    // Copies palette indices, not colours, so the square needs the title's palette too. The
    // horizon, y = 130, lands in its row 32.
    for (int x = 0; x < kIconSide; ++x) icon.Put(x, y, backdrop.canvas.At(kIconLeft + x, kIconTop + y));
  }
  const std::vector<Glyph> letters = BigLetters(3, kIconLetterStyle);
  if (const Glyph* q = FindGlyph(letters, 'Q')) {
    DrawGlyph(icon, *q, (kIconSide - q->width) / 2, (kIconSide - q->height) / 2);
  }
  return icon;
}

Palette IconPalette(const Picture& title) {
  Palette p = title.palette;
  // The title's chrome, in entries the title art leaves free.
  SetGlyphColours(p, kIconLetterStyle, {2, 0, 6}, {8, 0, 14},
                  {{20, 34, 63}, {44, 54, 63}, {63, 63, 63}, {26, 12, 6}, {52, 34, 10}, {63, 58, 34}});
  return p;
}

}  // namespace

Picture TitleIcon() { return {IconCanvas(TitleBackdrop()), IconPalette(TitlePicture())}; }

const std::vector<WebArtFile>& WebArtFiles() {
  static const std::vector<WebArtFile> files = {
      {"cover.png", 320, 200},
      {"icon-64.png", kIconSide, kIconSide},
      {"icon-192.png", 192, 192},
      {"icon-512.png", 512, 512},
  };
  return files;
}

void WriteWebArt(const std::string& folder) {
  const Picture title = TitlePicture();
  const Picture icon = TitleIcon();
  for (const WebArtFile& file : WebArtFiles()) {
    PngImage image(file.width, file.height, {0, 0, 0});
    if (file.width == 320) {
      image.Paste(title.canvas, title.palette, 0, 0);
    } else {
      // Whole-number division: 192 / 64 = 3 and 512 / 64 = 8, so an icon's width must be a
      // multiple of 64 to fill its image.
      image.Paste(icon.canvas, icon.palette, 0, 0, file.width / kIconSide);
    }
    image.Save(folder + "/" + file.name);
  }
}

}  // namespace mkdata
