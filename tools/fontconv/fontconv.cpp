// Builds the VGA ROM character sets from Linux console fonts. The console
// fonts are not in code page 437 order (and several carry no Unicode table
// of their own), so every glyph is found through Unicode: a code's glyph is
// the one whose Unicode entry is that code's character, taken from the first
// font in the list that has it. A code no font supplies stops the build, so
// a changed font package can never silently leave a hole in the ROM.

#include <zlib.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/command_line.h"
#include "vpc/host/host_files.h"
#include "vpc/host/quoted.h"
#include "vpc/host/cp437.h"

namespace {

constexpr const char* kUsage =
    "Usage: fontconv --out FILE.cpp --font16 SOURCE [--font16 SOURCE ...]\n"
    "                --font8 SOURCE [--font8 SOURCE ...] [--verbose]\n"
    "\n"
    "Writes a C++ source defining vpc::kRomFont8x16 (256 glyphs of 16 rows)\n"
    "and vpc::kRomFont8x8 (256 glyphs of 8 rows) in code page 437 order.\n"
    "\n"
    "SOURCE is FONT[@MAP[@MAP...]]: FONT a PSF1 or PSF2 console font, plain or\n"
    "gzip'd, 8 dots wide and as tall as the set it is listed for. A MAP is a\n"
    "screen font map (lines \"0xNN U+XXXX [U+YYYY ...]\", # comments) that\n"
    "gives the Unicode characters of the glyphs it names, replacing what the\n"
    "font's own table (or an earlier MAP) said about them; this is how fonts\n"
    "without a Unicode table take part.\n"
    "\n"
    "For each code the fonts are tried in the order given. Code 0 is blank.\n"
    "Fails, naming the codes, when a code is in none of the fonts.\n"
    "\n"
    "  --verbose   print how many codes each font gave\n"
    "  --help      this text\n"
    "  --version   the version of this tool\n"
    "\n"
    "Exit status: 0 written; 1 a font unreadable, a code missing or the output\n"
    "unwritable; 2 a command line not understood.\n";

// One loaded SOURCE. ParsePsf and ApplyMap collect chars_of, LoadFont turns it round into glyph_of
// and empties it, and BuildSet then needs just the name, the glyphs and glyph_of.
struct Font {
  std::string name;
  int height = 0;
  // Glyph g starts at byte g × height; as other widths than 8 are refused, one byte is one row.
  std::vector<uint8_t> glyphs;            // height bytes per glyph
  // For each character the glyph listing it earliest: a table may name a
  // character both as a glyph's own and as another glyph's stand-in.
  std::map<char32_t, size_t> glyph_of;
  // The order within a list matters: LoadFont ranks a glyph's claim to a character by its place
  // there.
  std::map<size_t, std::vector<char32_t>> chars_of;  // the reverse, while loading
};

// Reads a whole file into `out`, replacing what it held. On failure `why` has the reason, and the
// file is closed on every path that opened it.
bool ReadAll(const std::string& path, std::vector<uint8_t>* out, std::string* why) {
  // gzread passes uncompressed files through unchanged.
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) {
    *why = path + ": cannot open";
    return false;
  }
  out->clear();
  uint8_t buf[65536];
  for (;;) {
    int n = gzread(f, buf, sizeof buf);
    if (n < 0) {
      *why = path + ": read error";
      gzclose(f);
      return false;
    }
    if (n == 0) break;
    out->insert(out->end(), buf, buf + n);
  }
  gzclose(f);
  return true;
}

// The caller makes sure that four bytes are there. The bytes 72 B5 4A 86 give 0x864AB572; the last
// one is widened to unsigned first, since 0x80 or more shifted by 24 would not fit an int.
uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24;
}

// Decodes one UTF-8 sequence at d[*i]; advances *i. Returns nullopt on a
// malformed sequence (the byte is skipped).
std::optional<char32_t> NextUtf8(const std::vector<uint8_t>& d, size_t end, size_t* i) {
  uint8_t b = d[*i];
  // The leading bits give the length: 110 for two bytes, 1110 for three, 11110 for four. A stray
  // continuation byte or any other pattern gives 0 and is skipped as malformed.
  int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || *i + len > end) {
    ++*i;
    return std::nullopt;
  }
  // Drops the length bits of the first byte; each further byte adds six. E2 94 80 goes 2, then
  // 0x94, then U+2500.
  char32_t c = len == 1 ? b : b & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    uint8_t cont = d[*i + k];
    if ((cont & 0xC0) != 0x80) {
      ++*i;
      return std::nullopt;
    }
    c = c << 6 | (cont & 0x3F);
  }
  *i += len;
  return c;
}

// Each format fills in the same layout variables, so the checks and the table reader below serve
// both. A font without a table still succeeds, with chars_of empty for the maps to fill.
bool ParsePsf(const std::vector<uint8_t>& d, Font* font, std::string* why) {
  size_t count = 0, bytes_per_glyph = 0, glyph_at = 0, table_at = 0;
  int width = 8;
  bool has_table = false, utf8 = false;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    uint8_t mode = d[2];
    count = (mode & 0x01) ? 512 : 256;
    font->height = d[3];
    bytes_per_glyph = font->height;
    glyph_at = 4;
    // Either of these two mode bits says that a table follows the glyphs.
    has_table = (mode & 0x06) != 0;
  } else if (d.size() >= 32 && Le32(d, 0) == 0x864AB572) {
    uint32_t header = Le32(d, 8), flags = Le32(d, 12);
    count = Le32(d, 16);
    bytes_per_glyph = Le32(d, 20);
    font->height = static_cast<int>(Le32(d, 24));
    width = static_cast<int>(Le32(d, 28));
    // The glyphs start where the header says it ends, so a header longer than 32 bytes is stepped
    // over.
    glyph_at = header;
    has_table = (flags & 1) != 0;
    utf8 = true;
    // Wider glyphs take more than a byte per row and would fail here for the wrong reason; they
    // are left to the width check below, whose message fits them.
    if (width <= 8 && bytes_per_glyph != static_cast<size_t>(font->height)) {
      *why = "PSF2 glyph size does not match its height";
      return false;
    }
  } else {
    *why = "not a PSF1 or PSF2 font";
    return false;
  }
  if (width != 8) {
    *why = "glyphs are " + std::to_string(width) + " dots wide, not 8";
    return false;
  }
  // For a PSF1 font of 256 glyphs and 16 rows this is 4 + 4096 = 4100. It must be checked against
  // the file's size before the glyphs are copied.
  table_at = glyph_at + count * bytes_per_glyph;
  if (count == 0 || table_at > d.size()) {
    *why = "font is truncated";
    return false;
  }
  font->glyphs.assign(d.begin() + glyph_at, d.begin() + table_at);
  if (!has_table) return true;

  // One entry list per glyph, ended by a terminator; a sequence marker starts
  // combining sequences, which a character cell cannot use.
  size_t i = table_at;
  // A table that ends early is no error: the glyphs it does not reach just get no characters.
  for (size_t g = 0; g < count && i < d.size(); ++g) {
    // Once set, this holds until the glyph's terminator, so everything after the first sequence
    // marker is passed over.
    bool in_sequence = false;
    for (;;) {
      if (i >= d.size()) break;
      if (utf8) {
        // FF and FE never occur in UTF-8, so they can serve as marks. They must be tested before
        // NextUtf8, which would skip them as malformed and run one glyph's list into the next.
        if (d[i] == 0xFF) { ++i; break; }
        if (d[i] == 0xFE) { in_sequence = true; ++i; continue; }
        auto c = NextUtf8(d, d.size(), &i);
        if (c && !in_sequence) font->chars_of[g].push_back(*c);
      } else {
        // A lone last byte is no 16-bit entry; moving to the end stops the outer loop as well.
        if (i + 1 >= d.size()) { i = d.size(); break; }
        char32_t v = d[i] | d[i + 1] << 8;
        i += 2;
        if (v == 0xFFFF) break;
        if (v == 0xFFFE) { in_sequence = true; continue; }
        if (!in_sequence) font->chars_of[g].push_back(v);
      }
    }
  }
  return true;
}

// Reads a map line by line, a glyph number and then its characters. Lines before a bad one have
// already taken effect, so on false the font is not to be used.
bool ApplyMap(const std::vector<uint8_t>& text, size_t glyph_count, Font* font,
              std::string* why) {
  std::string all(text.begin(), text.end());
  size_t line_no = 0, pos = 0;
  while (pos < all.size()) {
    size_t end = all.find('\n', pos);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(pos, end - pos);
    // Past the newline, or past the end of the text when the last line has none, which ends the
    // loop.
    pos = end + 1;
    ++line_no;
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::vector<std::string> words;
    for (size_t k = 0; k < line.size();) {
      while (k < line.size() && isspace(static_cast<unsigned char>(line[k]))) ++k;
      size_t s = k;
      while (k < line.size() && !isspace(static_cast<unsigned char>(line[k]))) ++k;
      if (k > s) words.push_back(line.substr(s, k - s));
    }
    if (words.empty()) continue;
    char* rest = nullptr;
    // Base 0 accepts 0x41 and 65 alike, and reads a leading zero as octal: 010 is glyph 8. A
    // number like -1 wraps to a huge value and fails the range check.
    unsigned long glyph = strtoul(words[0].c_str(), &rest, 0);
    if (*rest != '\0' || glyph >= glyph_count) {
      *why = "line " + std::to_string(line_no) + ": bad glyph number " + words[0];
      return false;
    }
    std::vector<char32_t> chars;
    for (size_t w = 1; w < words.size(); ++w) {
      // Stands for the character with the glyph's own number: "0x41 idem" gives U+0041.
      if (words[w] == "idem") {
        chars.push_back(static_cast<char32_t>(glyph));
        continue;
      }
      // At least one digit's place is required, because strtoul would take a bare "U+" as 0 with
      // nothing left over.
      if (words[w].size() < 3 || words[w].compare(0, 2, "U+") != 0) {
        *why = "line " + std::to_string(line_no) + ": bad character " + words[w];
        return false;
      }
      chars.push_back(static_cast<char32_t>(strtoul(words[w].c_str() + 2, &rest, 16)));
      if (*rest != '\0') {
        *why = "line " + std::to_string(line_no) + ": bad character " + words[w];
        return false;
      }
    }
    // Assigned, not appended, so the last line about a glyph wins. A line with a glyph number
    // alone leaves that glyph without characters.
    font->chars_of[glyph] = chars;
  }
  return true;
}

// SOURCE = FONT[@MAP...]
bool LoadFont(const std::string& source, int want_height, Font* font) {
  std::vector<std::string> parts;
  for (size_t s = 0;;) {
    size_t at = source.find('@', s);
    parts.push_back(source.substr(s, at == std::string::npos ? std::string::npos : at - s));
    if (at == std::string::npos) break;
    s = at + 1;
  }
  font->name = parts[0];
  std::vector<uint8_t> data;
  std::string why;
  if (!ReadAll(parts[0], &data, &why) || !ParsePsf(data, font, &why)) {
    fprintf(stderr, "fontconv: %s: %s\n", vpc::QuotedPath(parts[0]).c_str(), why.c_str());
    return false;
  }
  if (font->height != want_height) {
    fprintf(stderr, "fontconv: %s: glyphs are %d rows high, this set needs %d\n",
            vpc::QuotedPath(parts[0]).c_str(), font->height, want_height);
    return false;
  }
  // The height check has to come before this division, as a font file may state a height of 0.
  size_t count = font->glyphs.size() / font->height;
  for (size_t p = 1; p < parts.size(); ++p) {
    if (!ReadAll(parts[p], &data, &why) || !ApplyMap(data, count, font, &why)) {
      fprintf(stderr, "fontconv: %s: %s\n", vpc::QuotedPath(parts[p]).c_str(), why.c_str());
      return false;
    }
  }
  // The best place at which each character has been listed so far. If glyph 5 lists A, B and glyph
  // 9 lists B, then B goes to glyph 5 at place 1 and moves to glyph 9 at place 0. On a tie the
  // lower glyph number stays, as the map runs upwards and the comparison is strict.
  std::map<char32_t, size_t> rank;
  for (const auto& [glyph, chars] : font->chars_of) {
    for (size_t k = 0; k < chars.size(); ++k) {
      auto [it, fresh] = rank.emplace(chars[k], k);
      if (fresh || k < it->second) {
        it->second = k;
        font->glyph_of[chars[k]] = glyph;
      }
    }
  }
  font->chars_of.clear();
  return true;
}

// Fills `out` (256 × height bytes) from the fonts; reports every missing code.
bool BuildSet(const std::vector<Font>& fonts, int height, bool verbose,
              std::vector<uint8_t>* out) {
  // The zeros are what makes code 0 blank, since the loop below starts at 1.
  out->assign(256 * height, 0);
  std::vector<int> taken(fonts.size(), 0);
  // Codes that the first font lacked, by the font that gave them; used for the verbose report.
  std::vector<std::vector<int>> from_later(fonts.size());
  std::vector<int> missing;
  for (int code = 1; code < 256; ++code) {
    char32_t want = vpc::host::kCp437Unicode[code];
    bool found = false;
    for (size_t f = 0; f < fonts.size() && !found; ++f) {
      auto it = fonts[f].glyph_of.find(want);
      if (it == fonts[f].glyph_of.end()) continue;
      // Both sides hold `height` bytes per glyph because LoadFont refused other heights. In the
      // 16-row set code 0x41 fills bytes 1040 to 1055.
      std::memcpy(out->data() + code * height, fonts[f].glyphs.data() + it->second * height,
                  height);
      ++taken[f];
      if (f > 0) from_later[f].push_back(code);
      found = true;
    }
    if (!found) missing.push_back(code);
  }
  // Reported after the loop, so one run names all the gaps of this set.
  if (!missing.empty()) {
    fprintf(stderr, "fontconv: the %d-row fonts have no glyph for these code page 437 codes:\n",
            height);
    for (int code : missing)
      fprintf(stderr, "  0x%02X (U+%04X)\n", code,
              static_cast<unsigned>(vpc::host::kCp437Unicode[code]));
    return false;
  }
  if (verbose)
    for (size_t f = 0; f < fonts.size(); ++f)
    {
      printf("fontconv: %d rows: %3d codes from %s", height, taken[f],
             vpc::QuotedPath(fonts[f].name).c_str());
      // At most 16 codes are listed; the count before them is the full number.
      for (size_t k = 0; k < from_later[f].size() && k < 16; ++k) printf(" %02X", from_later[f][k]);
      printf("\n");
    }
  return true;
}

// Needs 256 × height bytes, as BuildSet leaves them, and writes one source line per code.
void WriteArray(FILE* out, const char* name, const std::vector<uint8_t>& bytes, int height) {
  fprintf(out, "const uint8_t %s[256 * %d] = {\n", name, height);
  for (int code = 0; code < 256; ++code) {
    fprintf(out, "   ");
    for (int row = 0; row < height; ++row) fprintf(out, " 0x%02X,", bytes[code * height + row]);
    fprintf(out, "  // %02X\n", code);
  }
  fprintf(out, "};\n\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string out_path;
  std::vector<std::string> font16_sources, font8_sources;
  bool verbose = false;
  vpc::host::FailWritesPastTheSizeLimit();
  qw::ToolCommandLine command_line("fontconv", kUsage);
  CLI::App& app = command_line.app();
  app.add_option("--out", out_path)->type_name("file name");
  app.add_option("--font16", font16_sources)->type_name("font");
  app.add_option("--font8", font8_sources)->type_name("font");
  // Makes a value such as --verbose=false a fault, told as "--verbose takes no value".
  app.add_flag("--verbose", verbose)->disable_flag_override();
  // An optional holding 0 still counts as true, so --help and --version leave here too.
  if (const auto status = command_line.Parse(argc, argv)) return *status;
  if (out_path.empty() || font16_sources.empty() || font8_sources.empty()) {
    return command_line.Misuse("--out, --font16 and --font8 are required");
  }

  // Kept in command line order, which is the order BuildSet searches.
  std::vector<Font> fonts16(font16_sources.size()), fonts8(font8_sources.size());
  for (size_t i = 0; i < font16_sources.size(); ++i)
    if (!LoadFont(font16_sources[i], 16, &fonts16[i])) return 1;
  for (size_t i = 0; i < font8_sources.size(); ++i)
    if (!LoadFont(font8_sources[i], 8, &fonts8[i])) return 1;

  std::vector<uint8_t> set16, set8;
  // Both sets are built before either result is looked at, so the gaps of both are told in one
  // run, and the output is not opened until both are complete.
  bool ok16 = BuildSet(fonts16, 16, verbose, &set16);
  bool ok8 = BuildSet(fonts8, 8, verbose, &set8);
  if (!ok16 || !ok8) return 1;

  // Through the door, so an interrupted build never leaves a half file
  // that looks up to date.
  vpc::host::NewFile file;
  std::string why;
  FILE* out = file.Open(out_path, vpc::host::AtName::kUsersName, &why) ? file.Stream() : nullptr;
  if (!out) {
    // `why` is still empty if the open succeeded but gave no stream.
    fprintf(stderr, "fontconv: %s\n", why.empty() ? "cannot write its output" : why.c_str());
    return 1;
  }
  fprintf(out, "// Generated by fontconv from:\n");
  for (const auto& f : fonts16) fprintf(out, "//   %s (16 rows)\n", f.name.c_str());
  for (const auto& f : fonts8) fprintf(out, "//   %s (8 rows)\n", f.name.c_str());
  fprintf(out, "#include \"vpc/rom_font.h\"\n\nnamespace vpc {\n\n");
  WriteArray(out, "kRomFont8x16", set16, 16);
  WriteArray(out, "kRomFont8x8", set8, 8);
  fprintf(out, "}  // namespace vpc\n");
  if (!file.Commit(&why)) {
    fprintf(stderr, "fontconv: %s\n", why.c_str());
    return 1;
  }
  return 0;
}
