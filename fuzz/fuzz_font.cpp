// Any file as a font's palette and glyph file, in each module's form, then
// drawn with every code and freed.
#include <string>

#include "fuzz/fuzz_pc.h"
#include "screenlib/fonts.h"

namespace {

std::string EveryCode() {
  std::string s;
  for (int c = 1; c < 256; ++c) s += static_cast<char>(c);
  return s + "A  B ";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzPc pc;
  pc.WriteFile("f.000", data, size);
  pc.WriteFile("f.001", data, size);
  pc.WriteFile("f.fnt", data, size);
  const std::string text = EveryCode();
  FuzzPc::Run([] { fonts::LoadFontPalette("f"); });
  // A stop part-way through a load leaves the glyphs read so far in the
  // table; freeing them keeps the heap the same for the next input.
  FuzzPc::Run([&] {
    fonts::Digits.Load("f");
    fonts::Digits.DrawText(300, 190, text);
  });
  fonts::Digits.Free();
  FuzzPc::Run([&] {
    fonts::Scroller.Load("f");
    fonts::Scroller.DrawText(0, 0, text);
  });
  fonts::Scroller.Free();
  FuzzPc::Run([&] {
    fonts::Picture.Load("f");
    fonts::Picture.DrawGlyph(65535, 65535, 'A');
  });
  fonts::Picture.Free();
  FuzzPc::CloseFiles();
  return 0;
}
