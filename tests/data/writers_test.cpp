// The PCX and glyph-file writers read back by the demo's own loaders, at
// the sizes the writers were asked for; the song text's mistakes named.
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.hpp>
#include <set>
#include <stdexcept>
#include <string>

#include "screenlib/pcx.h"
#include "tests/screenlib/screen_fixture.h"
#include "tools/mkdata/font_file.h"
#include "tools/mkdata/mod_file.h"
#include "tools/mkdata/note_text.h"
#include "tools/mkdata/pcx_file.h"
#include "tools/mkdata/s3m_file.h"
#include "rtl/runtime.h"

namespace {

std::string AsText(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// A picture with long runs, single pixels below and above C0h (which a
// plain byte cannot hold) and a gradient.
mkdata::Canvas TestPicture() {
  mkdata::Canvas c(320, 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // Each value fills four rows, from 0 to 49, which gives the long runs.
      uint8_t v = static_cast<uint8_t>(y / 4);
      if (x % 37 == 0) v = 0xC3;
      // Column 42 gives 2Ah, below C0h, and column 206 gives CEh, above it; column 288 no longer
      // fits a byte and wraps to 32.
      if (x % 41 == 1) v = static_cast<uint8_t>(x);
      c.Put(x, y, v);
    }
  }
  return c;
}

class WriterTest : public ScreenTest {};

TEST_F(WriterTest, PcxAtAnySizeFromItsSmallestDecodesToTheSamePicture) {
  const mkdata::Canvas picture = TestPicture();
  mkdata::Palette palette{};
  // Every component stays within 0..63: entry 255 becomes 63, 63, 63.
  for (int i = 0; i < 256; ++i) palette[i] = {static_cast<uint8_t>(i % 64), 63, static_cast<uint8_t>(i / 4)};
  const uint32_t smallest = mkdata::PcxNaturalSize(picture);
  // The extra bytes run from none through small odd and even counts to many thousands, and the
  // picture must decode the same each time.
  for (uint32_t extra : {0u, 1u, 2u, 3u, 777u, 20001u}) {
    SCOPED_TRACE(extra);
    const std::vector<uint8_t> file = mkdata::PcxFile(picture, palette, smallest + extra);
    ASSERT_EQ(file.size(), smallest + extra);
    MakeFile("pic.pcx", AsText(file));
    // Pre-filled with a value that no pixel of the picture has, so a pixel the loader leaves out
    // shows as a difference.
    std::vector<uint8_t> screen(64000, 0x55);
    palette::Palette256 read{};
    ASSERT_EQ(pcx::LoadPcx("pic.pcx", screen.data(), read), pcx::kLoaded);
    EXPECT_EQ(screen, picture.pixels());
    for (int i = 0; i < 256; ++i) {
      // The loaded palette is flat, three bytes to a colour: entry 10 has its red at 30 and its
      // blue at 32.
      EXPECT_EQ(read[i * 3], palette[i].r);
      EXPECT_EQ(read[i * 3 + 2], palette[i].b);
    }
  }
  // One byte under the natural size can't hold the picture, and the writer must throw rather than
  // cut it short.
  EXPECT_THROW(mkdata::PcxFile(picture, palette, smallest - 1), std::runtime_error);
  // Colours are DAC values: one above 63 is refused, as the palette file does.
  palette[200].g = 64;
  EXPECT_THROW(mkdata::PcxFile(picture, palette, smallest), std::runtime_error);
  EXPECT_THROW(mkdata::PaletteFile(palette), std::runtime_error);
  // Made valid again, so that the refusal below comes from the odd width and not from the colour.
  palette[200].g = 63;
  // Rows are whole words wide.
  const mkdata::Canvas odd(319, 200, 7), even(318, 200, 7);
  EXPECT_THROW(mkdata::PcxFile(odd, palette, mkdata::PcxNaturalSize(odd)), std::runtime_error);
  EXPECT_EQ(mkdata::PcxFile(even, palette, mkdata::PcxNaturalSize(even)).size(), mkdata::PcxNaturalSize(even));
}

TEST_F(WriterTest, GlyphFileAtItsSizeLoadsEveryGlyphAndSkipsTheSwatches) {
  std::vector<mkdata::Glyph> glyphs;
  for (uint8_t code : {'A', 'B', ';'}) {
    // The widths differ with the code: 'A' and ';' get 7 (65 and 59 leave 2 when divided by 3),
    // 'B' gets 5.
    mkdata::Glyph g{code, 5 + code % 3, 7, {}};
    for (int i = 0; i < g.width * g.height; ++i) g.pixels.push_back(static_cast<uint8_t>((i * code) % 200));
    glyphs.push_back(g);
  }
  // Twenty bytes for the file plus three for each glyph ahead of its pixels: 20 + 52 + 38 + 52 =
  // 162.
  uint32_t used = 20;
  for (const mkdata::Glyph& g : glyphs) used += 3 + static_cast<uint32_t>(g.pixels.size());
  // Just enough for one swatch record, sizes with no exact rectangle, and
  // one needing several records.
  for (uint32_t extra : {0u, 3u, 4u, 258u, 3u + 257u, 3u + 509u, 70000u}) {
    SCOPED_TRACE(extra);
    const std::vector<uint8_t> file = mkdata::GlyphFile("TEST", glyphs, used + extra);
    ASSERT_EQ(file.size(), used + extra);
    MakeFile("test.001", AsText(file));
    fonts::Digits.Load("test");
    for (const mkdata::Glyph& g : glyphs) {
      const fonts::Glyph& loaded = fonts::Digits[g.code];
      ASSERT_TRUE(loaded.loaded);
      EXPECT_EQ(loaded.width, g.width);
      EXPECT_EQ(std::vector<uint8_t>(loaded.image, loaded.image + g.width * g.height), g.pixels);
    }
    // Counts all loaded glyphs, the three wanted ones included. A swatch record taken for a glyph
    // would raise the count above 3.
    int others = 0;
    for (const fonts::Glyph& g : fonts::Digits.glyphs) others += g.loaded;
    EXPECT_EQ(others, 3);
    // Digits is shared, so it is emptied before the next size is loaded; otherwise glyphs of the
    // last round could hide a failed load.
    fonts::Digits.Free();
  }
  // A record needs three bytes before any pixels, so one or two spare bytes can't be filled, while
  // three can.
  for (uint32_t extra : {1u, 2u}) EXPECT_THROW(mkdata::GlyphFile("TEST", glyphs, used + extra), std::runtime_error);
  EXPECT_THROW(mkdata::GlyphFile("TEST", glyphs, used - 1), std::runtime_error);

  // Glyphs whose records could not be read back as they were meant.
  const mkdata::Glyph good = glyphs[0];
  // Each copy is spoiled in one way only, so each refusal has a single cause.
  mkdata::Glyph short_pixels = good, long_pixels = good, low = good, high = good;
  short_pixels.pixels.pop_back();
  long_pixels.pixels.push_back(1);
  low.code = 31;
  high.code = 94;
  for (const std::vector<mkdata::Glyph>& bad : std::vector<std::vector<mkdata::Glyph>>{
           {short_pixels}, {long_pixels}, {low}, {high}, {good, good}}) {
    EXPECT_THROW(mkdata::GlyphFile("TEST", bad, 4096), std::runtime_error);
  }
  // The unspoiled glyph is accepted at the same size, which shows that the refusals above were not
  // about the room.
  EXPECT_EQ(mkdata::GlyphFile("TEST", {good}, 4096).size(), 4096u);
}

// A four-channel song of `patterns` empty patterns played in `orders`, with
// a fill sample taking 100 bytes.
mkdata::Song ModSong(int patterns, std::vector<uint8_t> orders) {
  mkdata::Song song;
  song.patterns.assign(patterns, {"p", std::vector<mkdata::Cell>(64 * 4)});
  song.orders = std::move(orders);
  // The writer chooses the length and calls this to fill what is left up to the requested file
  // size.
  song.fill_sample = [](uint32_t length) {
    return mkdata::Sample{"fill", std::vector<int8_t>(length, 1)};
  };
  return song;
}
// 1084 bytes of header, then 64 rows x 4 channels x 4 bytes a pattern, then the fill: two patterns
// make 3232 bytes.
constexpr uint32_t ModSize(int patterns) { return 1084 + 1024 * patterns + 100; }

TEST(ModWriter, StoresExactlyThePatternsItsOrderListReaches) {
  struct Case {
    int patterns;
    std::vector<uint8_t> orders;
    bool written;
  };
  const Case cases[] = {
      {2, {1, 0, 1}, true},
      {3, {0, 1}, false},                          // the last pattern no order reaches
      {2, {0, 2}, false},                          // an order with no pattern
      {1, {}, false},
      {1, std::vector<uint8_t>(128, 0), true},
      {1, std::vector<uint8_t>(129, 0), false},    // more than the table holds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.patterns << " patterns, " << c.orders.size() << " orders");
    const mkdata::Song song = ModSong(c.patterns, c.orders);
    if (!c.written) {
      // The size fits the pattern count, so only the order list can be the reason for the refusal.
      EXPECT_THROW(mkdata::ModFile(song, ModSize(c.patterns)), std::runtime_error);
      continue;
    }
    const std::vector<uint8_t> file = mkdata::ModFile(song, ModSize(c.patterns));
    ASSERT_EQ(file.size(), ModSize(c.patterns));
    const openmpt::module module(file);
    EXPECT_EQ(module.get_num_patterns(), c.patterns);
    EXPECT_EQ(module.get_num_orders(), static_cast<int>(c.orders.size()));
    // The song brings no samples of its own, so the fill sample takes the first place.
    EXPECT_EQ(module.get_sample_names().at(0), "fill");
  }
}

TEST(S3mWriter, GivesEveryChannelItsOwnSlotAndRefusesWhatHasNone) {
  struct Case {
    std::vector<int> pans;
    bool written;
  };
  const Case cases[] = {
      {{7, 8, 10, 7, 6, 3, 12, 9}, true},
      {{0, 0, 0, 0, 0, 0, 0, 0}, true},
      {{15}, true},
      {{3, 3, 3, 3, 3, 3, 3, 3, 3}, false},  // a ninth channel on the left
      {{}, false},
      {{7, 16}, false},                      // a pan beyond the right
      {{-1, 8}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pans.size() << " channels");
    mkdata::Song song;
    song.channels = static_cast<int>(c.pans.size());
    // The cells must match the channel count, 64 rows for each channel, so the pans alone decide
    // whether a case is written.
    song.patterns.push_back({"p", std::vector<mkdata::Cell>(64 * c.pans.size())});
    song.orders = {0};
    song.fill_sample = [](uint32_t length) { return mkdata::Sample{"fill", std::vector<int8_t>(length, 1)}; };
    if (!c.written) {
      EXPECT_THROW(mkdata::S3mFile(song, c.pans, 4096), std::runtime_error);
      continue;
    }
    const std::vector<uint8_t> file = mkdata::S3mFile(song, c.pans, 4096);
    ASSERT_EQ(file.size(), 4096u);
    // An S3M header keeps its channel settings from byte 64 on. A set drops duplicates, so an
    // equal size means that no two channels share a slot.
    std::set<uint8_t> slots(file.begin() + 64, file.begin() + 64 + static_cast<long>(c.pans.size()));
    EXPECT_EQ(slots.size(), c.pans.size());
    // Slots below 8 lie on the left and the rest on the right, so a pan of 7 must get a left slot
    // and 8 a right one. Eight pans of 0 use up the left side.
    for (size_t ch = 0; ch < c.pans.size(); ++ch) EXPECT_EQ(file[64 + ch] >= 8, c.pans[ch] >= 8) << ch;
    EXPECT_EQ(openmpt::module(file).get_num_channels(), static_cast<int>(c.pans.size()));
  }
}

TEST(SongText, MistakesNameTheirLine) {
  const std::vector<mkdata::InstrumentName> instruments = {{"kick", 48}};
  struct Case {
    const char* text;
    const char* says;
  };
  const Case cases[] = {
      {"channels 1\ntrack k kick/4: x\npattern p: k\norder: q\n", "line 4: no pattern 'q'"},
      {"channels 1\ntrack k kick/4: H-4\n", "line 2: not a note: 'H-4'"},
      {"channels 1\ntrack k snare/4: x\n", "line 2: no instrument 'snare'"},
      {"channels 2\ntrack k kick/4: x\npattern p: k\n", "line 3: pattern p needs one entry per channel"},
      {"channels 1\ntrack a kick/4: x\ntrack b kick/8: x\npattern p: a+b\n", "collide on row 0"},
      {"channels 1\ntrack k kick/4: x@65\n", "volume out of 0..64"},
      {"channels 1\ntrack k kick/4: x!Q01\n", "effect not known"},
      {"channels 1\n", "no order list"},
      {"channels 1\ntrack k kick/4: x*0\n", "line 2: repeat count below 1: x*0"},
  };
  // Every text starts with a fresh song, so nothing parsed before a mistake reaches the next case.
  for (const Case& c : cases) {
    mkdata::Song song;
    try {
      mkdata::ParseSongText(c.text, instruments, song);
      // Reached only when the parser didn't throw, which is itself the failure.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::runtime_error& e) {
      // Searches within the message, so a case may give just the part that matters, with or
      // without the line number.
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

TEST(SongText, TokensRepeatAndNotesWithSharpsAreNotComments) {
  mkdata::Song song;
  // At kick/2 a token lasts two rows: three rests fill rows 0 to 5 and the note falls on row 6.
  // The eight rows then repeat through the pattern.
  mkdata::ParseSongText("channels 1  # one\ntrack k kick/2: .*3 A#4@20 # roll\npattern p: k\norder: p p\n",
                        {{"kick", 48}}, song);
  ASSERT_EQ(song.orders.size(), 2u);
  for (int row = 0; row < 64; ++row) {
    const mkdata::Cell& c = song.At(0, row, 0);
    const bool hit = row % 8 == 6;
    // A#4 is octave 4 x 12 plus 10 semitones = 58. Reading its sharp sign as the start of a
    // comment would lose the note and its volume.
    EXPECT_EQ(c.note, hit ? 4 * 12 + 10 : mkdata::kNoNote) << row;
    EXPECT_EQ(c.volume, hit ? 20 : -1) << row;
  }
}

}  // namespace
