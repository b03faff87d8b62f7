/*
 * Draws the generated pictures, glyphs and fonts onto one PNG sheet for looking over. Each piece
 * is made on its own indexed canvas and pasted with its own palette, so pieces with different
 * palettes can share the sheet. The rows run from top to bottom, each placed from the one above:
 * whole pictures, composed screens, animation steps and the picture font.
 */
#include "tools/mkdata/contact_sheet.h"

#include "tools/mkdata/draw.h"
#include "tools/mkdata/fonts.h"
#include "tools/mkdata/pictures.h"
#include "tools/mkdata/png_image.h"

namespace mkdata {
namespace {

constexpr int kGap = 8;
// The step from one 320-wide picture to the next, gap included.
constexpr int kCell = 320 + kGap;

struct Placed {
  char code;
  int x, y;
};
// Where part two's show draws its glyphs, in the order it first draws them.
constexpr Placed kShowGlyphs[] = {{'1', 250, 1},  {'2', 125, 60}, {'3', 145, 90}, {'B', 125, 23},
                                  {'6', 125, 60}, {'B', 125, 93}, {'A', 119, 93}, {'B', 124, 23},
                                  {'B', 124, 93}, {'4', 125, 60}, {'A', 119, 93}, {'B', 124, 24},
                                  {'B', 124, 93}, {'5', 116, 60}, {'A', 119, 93}, {'B', 119, 27},
                                  {'B', 124, 93}, {'6', 125, 60}, {'B', 124, 23}, {'B', 124, 93}};

// A code the font lacks draws nothing and raises no error.
void Draw(Canvas& c, const std::vector<Glyph>& font, char code, int x, int y) {
  if (const Glyph* g = FindGlyph(font, static_cast<uint8_t>(code))) DrawGlyph(c, *g, x, y);
}

}  // namespace

void WriteContactSheet(const std::string& path) {
  // 992 × 560: three cells across, and down two rows of 200 and two of 60 with five gaps.
  PngImage sheet(kGap + 3 * kCell, 5 * kGap + 2 * 200 + 2 * 60, {12, 12, 14});
  const Picture title = TitlePicture(), zoom = ZoomPicture(), scene = ScenePicture();
  Palette dark_scene = scene.palette;
  // Blacks out the beat colour for the first row; the second row uses the unchanged palette.
  dark_scene[kBeatColour] = {0, 0, 0};
  sheet.Paste(title.canvas, title.palette, kGap, kGap);
  sheet.Paste(zoom.canvas, zoom.palette, kGap + kCell, kGap);
  sheet.Paste(scene.canvas, dark_scene, kGap + 2 * kCell, kGap);

  // Second row: the scene as the show leaves it, in a flash; the crash
  // animation's last frame; the greetings font.
  const int row2 = kGap + 200 + kGap;
  Canvas shown = scene.canvas;
  const std::vector<Glyph> picture_font = PictureFont();
  for (const Placed& p : kShowGlyphs) Draw(shown, picture_font, p.code, p.x, p.y);
  sheet.Paste(shown, scene.palette, kGap, row2);

  const std::vector<Glyph> frames = DigitFrames();
  const Palette digit_palette = DigitPalette();
  Canvas crash(320, 200);
  for (int i = 0; i < 7; ++i) Draw(crash, frames, kFramePlaces[i].code, kFramePlaces[i].x, kFramePlaces[i].y);
  sheet.Paste(crash, digit_palette, kGap + kCell, row2);

  const std::vector<Glyph> letters = GreetingsFont();
  const Palette letter_palette = GreetingsPalette();
  Canvas alphabet(320, 200);
  int x = 4, y = 4;
  for (const Glyph& g : letters) {
    // Glyphs are drawn at double size and wrap before column 316. Rows start at 4, 44 and 84; a
    // fourth, at 124, would have just 16 lines before the text at 140.
    if (x + g.width * 2 > 316) {
      x = 4;
      y += 40;
    }
    DrawGlyph(alphabet, g, x, y, 2);
    x += g.width * 2 + 4;
  }
  DrawText(alphabet, letters, "GREETINGS TO ALL;", 8, 140, 1, 14);
  DrawText(alphabet, letters, "WHO DID NOT PRESS ESC", 8, 164, 1, 14);
  sheet.Paste(alphabet, letter_palette, kGap + 2 * kCell, row2);

  // Third row: the crash animation frame by frame, as it builds up.
  const int row3 = row2 + 200 + kGap;
  // Never cleared between steps, so crop i shows frames 0 to i together.
  Canvas building(320, 200);
  for (int i = 0; i < 7; ++i) {
    Draw(building, frames, kFramePlaces[i].code, kFramePlaces[i].x, kFramePlaces[i].y);
    Canvas crop(112, 60);
    for (int cy = 0; cy < 60; ++cy) {
      // At does not check its range: the crop reads columns 104 to 215 and rows 72 to 131, inside
      // the 320 × 200 canvas.
      for (int cx = 0; cx < 112; ++cx) crop.Put(cx, cy, building.At(104 + cx, 72 + cy));
    }
    sheet.Paste(crop, digit_palette, kGap + i * (112 + kGap), row3);
  }
  // Fourth row: the picture font on the scene's screen colour.
  const int row4 = row3 + 60 + kGap;
  // Room for eight glyphs at 56 columns each; Put clips what goes beyond.
  Canvas strip(8 * 56, 60, 14);
  for (size_t i = 0; i < picture_font.size(); ++i) DrawGlyph(strip, picture_font[i], static_cast<int>(i) * 56 + 2, 3);
  sheet.Paste(strip, scene.palette, kGap, row4);
  sheet.Save(path);
}

}  // namespace mkdata
