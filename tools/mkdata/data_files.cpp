/*
 * Builds one fixed table that ties each file name to a byte count and to a function producing the
 * file's bytes. Building the table draws and encodes nothing; that work runs when a caller invokes
 * an entry's `make`, and runs again on each further call.
 */
#include "tools/mkdata/data_files.h"

#include "soundkit/config.h"
#include "tools/mkdata/font_file.h"
#include "tools/mkdata/fonts.h"
#include "tools/mkdata/pcx_file.h"
#include "tools/mkdata/pictures.h"
#include "tools/mkdata/songs.h"

namespace mkdata {
namespace {

std::vector<uint8_t> Pcx(const Picture& picture, uint32_t size) {
  return PcxFile(picture.canvas, picture.palette, size);
}

std::vector<uint8_t> DefaultSoundConfig() {
  const auto bytes = soundkit::EncodeConfig(soundkit::SoundConfig{});  // detect, 44100 Hz
  return {bytes.begin(), bytes.end()};
}

}  // namespace

const std::vector<DataFile>& DataFiles() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. Where a size stands twice in a row, the first is what callers read and the second is
  // what the encoder gets, so change both together.
  static const std::vector<DataFile> files = {
      {"qwdfnt2.000", 768, [] { return PaletteFile(GreetingsPalette()); }},
      {"qwdfnt2.001", 5936, [] { return GlyphFile("QWDFNT2 greetings", GreetingsFont(), 5936); }},
      {"qwdfnt3.000", 768, [] { return PaletteFile(DigitPalette()); }},
      {"qwdfnt3.001", 9552, [] { return GlyphFile("QWDFNT3 kaboom", DigitFrames(), 9552); }},
      {"qwdfnt1.fnt", 20078, [] { return GlyphFile("QWDFNT1 chrome", PictureFont(), 20078); }},
      {"qwdat.001", 50459, [] { return Pcx(TitlePicture(), 50459); }},
      {"qwdat.002", 34181, [] { return Pcx(ZoomPicture(), 34181); }},
      {"qwdat.003", 11966, [] { return Pcx(ScenePicture(), 11966); }},
      {"qwdmus.dat", 101760, [] { return PartOneSong(101760); }},
      {"qwdmus1.dat", 314852, [] { return PartTwoSong(314852); }},
      {"MIDAS.CFG", soundkit::kConfigBytes, DefaultSoundConfig},
  };
  return files;
}

}  // namespace mkdata
