// Runs the built font converter on small fonts written here, in both PSF
// versions, and reads the glyphs back out of the C++ it writes.
#include <gtest/gtest.h>

#include <cctype>
#include <zlib.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/host/test_files.h"
#include "vpc/host/cp437.h"

namespace vpc::host {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A glyph whose rows say which font and which glyph it is.
std::vector<uint8_t> Glyph(int height, uint8_t font_tag, int index) {
  // Row 0 carries the font tag, row 1 the glyph's number and each later row its own row number, so
  // glyph 5 of a font tagged 0xA1 begins A1 05 02 03. Origin reads the first two rows back, so a
  // font needs at least two rows; numbers above 255 would wrap.
  std::vector<uint8_t> g(height);
  for (int r = 0; r < height; ++r) g[r] = static_cast<uint8_t>(r == 0 ? font_tag : r == 1 ? index : r);
  return g;
}

// Both writers put the sequence behind a marker of its own, so a character found only in
// `sequence` is not one the glyph stands for by itself.
struct TestGlyph {
  std::vector<char32_t> chars;      // Unicode entries
  std::vector<char32_t> sequence;   // a combining sequence after them
};

// PSF1: 256 glyphs; a Unicode table when `table` is set.
std::string Psf1(int height, uint8_t tag, const std::vector<TestGlyph>& glyphs, bool table) {
  // The braces build a string of exactly four bytes, so the zero mode byte of a font without a
  // table stays in it instead of ending it.
  std::string out = {'\x36', '\x04', static_cast<char>(table ? 0x02 : 0x00), static_cast<char>(height)};
  for (int i = 0; i < 256; ++i)
    for (uint8_t b : Glyph(height, tag, i)) out.push_back(static_cast<char>(b));
  if (!table) return out;
  // Low byte first: U+263A goes out as 3A 26. Only the lower 16 bits survive, which is enough for
  // the characters used here.
  auto put16 = [&](uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
  };
  for (int i = 0; i < 256; ++i) {
    // Glyphs past the end of the list still get their terminator below. The table has no glyph
    // numbers, only order, so a missing entry would move all later ones down by one.
    if (i < static_cast<int>(glyphs.size())) {
      for (char32_t c : glyphs[i].chars) put16(c);
      if (!glyphs[i].sequence.empty()) {
        put16(0xFFFE);
        for (char32_t c : glyphs[i].sequence) put16(c);
      }
    }
    put16(0xFFFF);
  }
  return out;
}

// Unlike PSF1, the glyph count comes from the list, so a font of three glyphs is possible. The
// Unicode table is written even if no glyph has characters.
std::string Psf2(int height, int width, uint8_t tag, const std::vector<TestGlyph>& glyphs) {
  std::string out;
  auto put32 = [&](uint32_t v) {
    // The cast keeps the lowest byte of each shift, which gives little-endian order: 0x864AB572 is
    // written as 72 B5 4A 86.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  // Rows take whole bytes: 8 dots need (8 + 7) / 8 = 1 byte, 9 dots need 2. The glyph size in the
  // header and the padding below both follow from this.
  const int bytes_per_row = (width + 7) / 8;
  put32(0x864AB572);
  put32(0);   // version
  put32(32);  // header size
  put32(1);   // has a Unicode table
  put32(static_cast<uint32_t>(glyphs.size()));
  put32(static_cast<uint32_t>(height * bytes_per_row));
  put32(static_cast<uint32_t>(height));
  put32(static_cast<uint32_t>(width));
  // The pattern goes into the first byte of a row and zeros into the rest, so a 9-dot glyph of 16
  // rows takes 32 bytes, as the header says.
  for (size_t i = 0; i < glyphs.size(); ++i)
    for (uint8_t b : Glyph(height, tag, static_cast<int>(i)))
      for (int k = 0; k < bytes_per_row; ++k) out.push_back(static_cast<char>(k == 0 ? b : 0));
  for (const auto& g : glyphs) {
    for (char32_t c : g.chars) AppendUtf8(c, &out);
    if (!g.sequence.empty()) {
      // The bytes FE and FF never occur in UTF-8, so they can mark a sequence and the end of an
      // entry without being mistaken for text.
      out.push_back('\xFE');
      for (char32_t c : g.sequence) AppendUtf8(c, &out);
    }
    out.push_back('\xFF');
  }
  return out;
}

// The ASSERT macros return from the function they stand in, so this must return void, and a
// failure here ends the helper but not the test that called it.
void WriteGzip(const std::filesystem::path& path, const std::string& bytes) {
  gzFile f = gzopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
  gzclose(f);
}

struct ToolRun {
  int status = -1;
  std::string output;  // stdout and stderr
};

// Each run overwrites the log, so `output` holds the words of this run alone. The arguments reach
// the shell as they are, so paths in them must not contain blanks or shell characters.
ToolRun Fontconv(const TempDir& dir, const std::string& args) {
  const auto log = dir / "fontconv.log";
  const std::string command =
      std::string(QW_FONTCONV) + " " + args + " >" + log.string() + " 2>&1";
  ToolRun run;
  const int raw = std::system(command.c_str());
  // A tool ended by a signal has no exit status and gives -1, which no normal exit can give.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.output = ReadFile(log);
  return run;
}

// The bytes of one array in the generated source.
std::vector<uint8_t> ArrayBytes(const std::string& source, const std::string& name) {
  std::vector<uint8_t> out;
  // The bracket ties the search to the array itself, so a mere mention of the name is passed over.
  // A name that is not found gives an empty result, which the size checks in the tests report.
  const size_t start = source.find(name + "[");
  if (start == std::string::npos) return out;
  const size_t open = source.find('{', start);
  const size_t close = source.find("};", open);
  const std::string body = source.substr(open, close - open);
  for (size_t at = body.find("0x"); at != std::string::npos; at = body.find("0x", at + 2)) {
    // Counts only two hex digits followed by a comma: "0xA1," gives 161, while "0x1234," is
    // skipped. The last byte of the array needs its comma too, or the size comes out one short.
    if (at + 4 < body.size() && std::isxdigit(static_cast<unsigned char>(body[at + 2])) &&
        std::isxdigit(static_cast<unsigned char>(body[at + 3])) && body[at + 4] == ',') {
      out.push_back(static_cast<uint8_t>(std::stoi(body.substr(at + 2, 2), nullptr, 16)));
    }
  }
  return out;
}

// Which font (row 0) and glyph (row 1) a generated code came from.
std::pair<int, int> Origin(const std::vector<uint8_t>& set, int height, int code) {
  // The set must hold (code + 1) * height bytes, which the tests assert first. Code 0x41 at 16
  // rows is read at offsets 1040 and 1041.
  return {set[code * height], set[code * height + 1]};
}

// Every code page 437 character, glyph i holding the character of code
// (i + shift) mod 256, so a lookup by position instead of by Unicode shows.
std::vector<TestGlyph> AllCodesShifted(int shift) {
  // With a shift of 7, glyph 0 holds the character of code 7, and code 2 is found at glyph 251,
  // since (251 + 7) % 256 = 2.
  std::vector<TestGlyph> g(256);
  for (int i = 0; i < 256; ++i) g[i].chars = {kCp437Unicode[(i + shift) % 256]};
  return g;
}

// The tags differ from each other and from zero, so row 0 tells the fonts apart and tells a drawn
// glyph from a blank one.
constexpr uint8_t kTagPsf2 = 0xA2, kTagPsf1 = 0xA1, kTag8 = 0x88;

TEST(Fontconv, FontsTriedInOrderByUnicode) {
  TempDir dir;
  // A PSF2 with three glyphs first; a gzip'd PSF1 with everything behind it.
  std::vector<TestGlyph> few(3);
  few[0].chars = {0x263A};                    // ☺, code 01
  few[1].chars = {0x2588};                    // █, code DB
  few[2].chars = {U'A'};                      // code 41 ...
  // Code 8F is Å. If members of a sequence counted as the glyph's own characters, that code would
  // be taken from glyph 2 of this font instead of from the second one.
  few[2].sequence = {0x00C5, 0x0301};         // ... and Å inside a sequence only
  WriteFile(dir / "few.psfu", Psf2(16, 8, kTagPsf2, few));
  WriteGzip(dir / "all.psf.gz", Psf1(16, kTagPsf1, AllCodesShifted(7), true));
  WriteFile(dir / "eight.psf", Psf1(8, kTag8, AllCodesShifted(0), true));

  const auto out = dir / "rom_font.cpp";
  // The order of the two --font16 options matters: the second font has every character, so codes
  // 01, DB and 41 show that the first one wins.
  const ToolRun run = Fontconv(dir, "--out " + out.string() + " --font16 " + (dir / "few.psfu").string() +
                                    " --font16 " + (dir / "all.psf.gz").string() + " --font8 " +
                                    (dir / "eight.psf").string());
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string source = ReadFile(out);
  EXPECT_NE(source.find("#include \"vpc/rom_font.h\""), std::string::npos);
  const auto set16 = ArrayBytes(source, "kRomFont8x16");
  const auto set8 = ArrayBytes(source, "kRomFont8x8");
  ASSERT_EQ(set16.size(), 256u * 16);
  ASSERT_EQ(set8.size(), 256u * 8);

  struct Case {
    int code;
    int font;
    int glyph;
  };
  // Glyph numbers for the second font are the code minus 7, wrapped at 256, undoing the shift it
  // was written with.
  const Case cases[] = {
      {0x01, kTagPsf2, 0}, {0xDB, kTagPsf2, 1}, {0x41, kTagPsf2, 2},
      // Å is only in a sequence of the first font: taken from the second.
      {0x8F, kTagPsf1, 0x8F - 7}, {0x02, kTagPsf1, 256 - 7 + 2}, {0xFF, kTagPsf1, 0xFF - 7},
      {0x20, kTagPsf1, 0x20 - 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Origin(set16, 16, c.code), std::make_pair(c.font, c.glyph));
  }
  // Code 0 is blank whatever the fonts say about U+0000.
  for (int r = 0; r < 16; ++r) EXPECT_EQ(set16[r], 0);
  // Glyph 0 of the eight-row font has the tag 0x88 in its first row, so copying it to code 0 would
  // show here.
  for (int r = 0; r < 8; ++r) EXPECT_EQ(set8[r], 0);
  for (int code = 1; code < 256; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(Origin(set8, 8, code), std::make_pair(static_cast<int>(kTag8), code));
  }
}

TEST(Fontconv, MapsGiveFontsWithoutTablesTheirCharacters) {
  TempDir dir;
  WriteFile(dir / "sixteen.psf", Psf1(16, kTagPsf1, AllCodesShifted(0), true));
  // Without a table or any characters, this font can be matched to codes only through the maps
  // given with it.
  WriteFile(dir / "bare8.psf", Psf1(8, kTag8, {}, false));
  // The whole code page, then a second map that swaps A and B and gives
  // glyph 0xB3 a stand-in as its second entry.
  std::string map = "# test map\n";
  // Starts at 1, so the map says nothing of glyph 0. The map is then packed with gzip, which makes
  // the run cover packed maps as well as plain ones.
  for (int i = 1; i < 256; ++i) {
    char line[64];
    snprintf(line, sizeof line, "0x%02x\tU+%04x\n", i, static_cast<unsigned>(kCp437Unicode[i]));
    map += line;
  }
  WriteGzip(dir / "base.sfm.gz", map);
  WriteFile(dir / "swap.sfm", "0x41 U+0042  # B\n0x42 U+0041\n0x7c U+007c U+2502\n");

  const auto out = dir / "rom_font.cpp";
  // The maps follow the font after "@" signs, the base first, so that the second can replace
  // entries of it.
  const std::string font8_source = (dir / "bare8.psf").string() + "@" +
                                   (dir / "base.sfm.gz").string() + "@" +
                                   (dir / "swap.sfm").string();
  const ToolRun run = Fontconv(dir, "--out " + out.string() + " --font16 " +
                                        (dir / "sixteen.psf").string() + " --font8 " +
                                        font8_source);
  ASSERT_EQ(run.status, 0) << run.output;
  const auto set8 = ArrayBytes(ReadFile(out), "kRomFont8x8");
  ASSERT_EQ(set8.size(), 256u * 8);
  struct Case {
    int code, glyph;
  };
  // The base map calls glyph 41 A, but the second calls it B and gives A to glyph 42, so code 41
  // must come from glyph 42. Glyph 43 is absent from the second map and keeps its base entry.
  const Case cases[] = {{0x41, 0x42}, {0x42, 0x41}, {0x43, 0x43}, {0x7C, 0x7C},
                        // │ is glyph B3's own character, the '|' glyph's stand-in only.
                        {0xB3, 0xB3}, {0x01, 0x01}, {0xFE, 0xFE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Origin(set8, 8, c.code), std::make_pair(static_cast<int>(kTag8), c.glyph));
  }
}

TEST(Fontconv, FailuresNameTheProblem) {
  TempDir dir;
  // With no shift, glyph and code numbers agree, so emptying these two entries leaves exactly
  // codes 03 and 7F without a glyph.
  std::vector<TestGlyph> gappy = AllCodesShifted(0);
  gappy[0x03].chars = {};  // ♥
  gappy[0x7F].chars = {};  // ⌂
  WriteFile(dir / "gappy16.psf", Psf1(16, kTagPsf1, gappy, true));
  WriteFile(dir / "full16.psf", Psf1(16, kTagPsf1, AllCodesShifted(0), true));
  WriteFile(dir / "full8.psf", Psf1(8, kTag8, AllCodesShifted(0), true));
  // All 256 characters are there and the height is right, so the width is the only reason to
  // refuse this font.
  WriteFile(dir / "wide.psfu", Psf2(16, 9, kTagPsf2, AllCodesShifted(0)));
  WriteFile(dir / "junk.psf", "not a font at all");
  // A PSF1 header promising 512 glyphs of 16 rows, followed by 100 bytes.
  WriteFile(dir / "cut16.psf", std::string("\x36\x04\x01\x10", 4) + std::string(100, '\x7E'));

  // All cases name the same output path, so a file written by one of them would also fail the
  // check in those after it.
  const std::string out = (dir / "rom_font.cpp").string();
  const std::string full8 = " --font8 " + (dir / "full8.psf").string();
  struct Case {
    const char* what;
    std::string args;
    std::vector<std::string> said;
  };
  // Each case but the last pairs one bad input with a good eight-row font, so the words looked for
  // must come from the input under test.
  const Case cases[] = {
      {"codes missing", "--out " + out + " --font16 " + (dir / "gappy16.psf").string() + full8,
       {"0x03", "U+2665", "0x7F", "U+2302"}},
      {"eight rows for sixteen", "--out " + out + " --font16 " + (dir / "full8.psf").string() + full8,
       {"full8.psf", "8 rows"}},
      {"nine dots wide", "--out " + out + " --font16 " + (dir / "wide.psfu").string() + full8,
       {"wide.psfu", "9 dots wide"}},
      {"not a font", "--out " + out + " --font16 " + (dir / "junk.psf").string() + full8,
       {"junk.psf", "not a PSF"}},
      {"truncated font", "--out " + out + " --font16 " + (dir / "cut16.psf").string() + full8,
       {"cut16.psf", "truncated"}},
      {"missing file", "--out " + out + " --font16 " + (dir / "nowhere.psf").string() + full8,
       {"nowhere.psf", "cannot open"}},
      {"bad map", "--out " + out + " --font16 " + (dir / "full16.psf").string() + "@" +
                      (dir / "junk.psf").string() + full8,
       {"junk.psf", "line 1"}},
      {"no eight-row font", "--out " + out + " --font16 " + (dir / "full16.psf").string(),
       {"--font8"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun run = Fontconv(dir, c.args);
    EXPECT_NE(run.status, 0);
    for (const auto& s : c.said) EXPECT_NE(run.output.find(s), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(out)) << "no output after a failure";
  }
}

// Asking for help succeeds with no output or font named, and the text must name the options and
// formats.
TEST(Fontconv, Help) {
  TempDir dir;
  const ToolRun run = Fontconv(dir, "--help");
  EXPECT_EQ(run.status, 0);
  for (const char* s : {"--out", "--font16", "--font8", "PSF1", "PSF2", "code page 437"})
    EXPECT_NE(run.output.find(s), std::string::npos) << s;
}

}  // namespace
}  // namespace vpc::host
