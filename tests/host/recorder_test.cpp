/*
 * Feeds a Recorder, and once the multi-program ShowCapture, with made-up frames, text snapshots
 * and sound, then reads back from a temporary folder what was written: trace lines, PNG and text
 * dumps, captures. The small builders at the top make the input and the small readers take the
 * output apart, so a test states little beyond times, colours and expected results. Recorders
 * whose trace or capture is read back sit in an inner scope and are destroyed before the reading
 * starts. The video tests run ffmpeg on the result and skip themselves where it is missing. Some
 * tests change state of the whole process (PATH, a file size limit, a signal handler, stderr) and
 * put it back before they check anything.
 */
#include "vpc/host/recorder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <sys/wait.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <algorithm>
#include <set>
#include <sstream>

#include "tests/host/test_files.h"
#include "tests/support/media_probe.h"
#include "vpc/host/quoted.h"
#include "vpc/host/png_writer.h"

namespace vpc::host {
namespace {

// The four fields of a trace line, checked for their forms: a frame number,
// milliseconds with three decimals, a mode name and 16 lower-case hex
// digits. Empty when the line is not of that form.
std::vector<std::string> TraceFields(const std::string& line) {
  std::vector<std::string> f;
  std::istringstream in(line);
  std::string w;
  while (in >> w) f.push_back(w);
  auto all = [](const std::string& t, const char* set) {
    return !t.empty() && t.find_first_not_of(set) == std::string::npos;
  };
  // The mode name may be any single word. A name with a blank in it would make five words and fail
  // the count here.
  if (f.size() != 4 || !all(f[0], "0123456789") || f[3].size() != 16 ||
      !all(f[3], "0123456789abcdef")) {
    return {};
  }
  // The point must have at least one digit before it and exactly three after: in "14.285" it
  // stands at 2, and 6 - 2 = 4 counts the point and its decimals. ".285" and "14.28" are both
  // refused.
  const size_t dot = f[1].find('.');
  if (dot == std::string::npos || dot == 0 || f[1].size() - dot != 4 ||
      !all(f[1].substr(0, dot), "0123456789") || !all(f[1].substr(dot + 1), "0123456789")) {
    return {};
  }
  return f;
}


using testing::Picture;
using testing::ReadFile;
using testing::ReadPng;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

// Nanoseconds in a millisecond; frames and dump requests carry their times in nanoseconds.
constexpr uint64_t kMs = 1000000;

// The outputs after the trace have defaults that ask for nothing, so a test names just those it is
// about.
RecorderSettings Settings(std::string program, std::string trace, std::string dump_dir = "",
                          std::vector<uint64_t> dump_at = {}, std::string capture = "") {
  RecorderSettings s;
  s.program = std::move(program);
  s.trace_file = std::move(trace);
  s.dump_dir = std::move(dump_dir);
  s.dump_at_ns = std::move(dump_at);
  s.capture = std::move(capture);
  return s;
}

// A frame of one colour, 0xRRGGBB per pixel. The width is widened before the multiplication so
// that the product is not formed in int. The picture number and the change notes stay at their
// defaults; the one test that needs them fills them in itself.
Frame Solid(int w, int h, uint32_t rgb, uint64_t ns, const char* mode = "13h") {
  Frame f;
  f.width = w;
  f.height = h;
  f.pixels.assign(static_cast<size_t>(w) * h, rgb);
  f.mode_name = mode;
  f.virtual_ns = ns;
  return f;
}

// The rows are joined without separators, so chars holds columns times rows bytes and a row is
// found by its offset alone. That is why each must have exactly the full width.
TextSnapshot Text(int columns, const std::vector<std::string>& rows) {
  TextSnapshot t;
  t.columns = columns;
  t.rows = static_cast<int>(rows.size());
  for (const auto& r : rows) {
    std::string padded = r;
    // Pads a short row with blanks and would cut a long one: "t500" in 8 columns becomes "t500"
    // and four blanks.
    padded.resize(columns, ' ');
    t.chars.insert(t.chars.end(), padded.begin(), padded.end());
  }
  return t;
}

// A newline at the end of the text yields no extra empty line, which lets the tests compare line
// counts exactly.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

// --- trace -----------------------------------------------------------------

TEST(RecorderTrace, LinesNumberedFromOneAppendedPerProgram) {
  TempDir dir;
  const auto trace = dir / "trace.txt";
  testing::WriteFile(trace, "kept from before\n");

  struct Shown {
    uint64_t ns;
    const char* ms;
  };
  // The milliseconds are cut, not rounded: 14285714 ns is 14.285714 ms and shows as 14.285, and
  // 999999 ns shows as 0.999 rather than 1.000. The last time lies before the one ahead of it, so
  // a clock that steps back must still give a numbered line.
  const Shown first_run[] = {{0, "0.000"},
                             {14285714, "14.285"},
                             {1000 * kMs, "1000.000"},
                             {123456789012ull, "123456.789"},
                             {999999, "0.999"}};
  {
    Recorder r(Settings("qwpart1", trace.string()));
    EXPECT_TRUE(r.WantsFrames());
    for (const auto& s : first_run) r.OnFrame(Solid(8, 4, 0x112233, s.ns), {});
  }
  {
    // A second recorder on the same trace file must add to it, write its own heading and count its
    // frames from 1 again.
    Recorder r(Settings("qwpart2", trace.string()));
    r.OnFrame(Solid(720, 400, 0, 5 * kMs, "text80x25"), {});
  }

  const auto lines = Lines(ReadFile(trace));
  // One line from before, a heading and five frames for the first program, a heading and one frame
  // for the second: nine lines.
  ASSERT_EQ(lines.size(), 1u + 1 + 5 + 1 + 1);
  EXPECT_EQ(lines[0], "kept from before");
  EXPECT_EQ(lines[1], "# qwpart1");
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(lines[2 + i]);
    const auto fields = TraceFields(lines[2 + i]);
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0], std::to_string(i + 1));
    EXPECT_EQ(fields[1], first_run[i].ms);
    EXPECT_EQ(fields[2], "13h");
  }
  EXPECT_EQ(lines[7], "# qwpart2");
  const auto fields = TraceFields(lines[8]);
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0], "1");
  EXPECT_EQ(fields[1], "5.000");
  EXPECT_EQ(fields[2], "text80x25");
}

TEST(RecorderTrace, HashFollowsThePicture) {
  TempDir dir;
  const auto trace = dir / "trace.txt";
  Frame base = Solid(16, 8, 0x000000, 0);
  Frame same = base;
  Frame one_pixel = base;
  // Pixel 77 is row 4, column 13 (4 * 16 + 13), away from the edges, and differs in its lowest
  // blue bit alone.
  one_pixel.pixels[77] = 0x000001;
  Frame top_bit = base;
  // The highest bit of red, so a hash that dropped the top of the colour value would be caught.
  top_bit.pixels[0] = 0x00800000;
  Frame other_shape = Solid(8, 16, 0x000000, 0);  // same pixels, other size
  // The same blue pixel placed first here and second in the next frame. The two hold the same set
  // of values, so a hash that merely summed them could not tell them apart.
  Frame swapped = base;
  swapped.pixels[0] = 0x0000FF;
  Frame swapped_back = base;
  swapped_back.pixels[1] = 0x0000FF;
  Frame odd_size = Solid(17, 3, 0x000000, 0);  // a count of pixels no stride divides
  Frame odd_last = odd_size;
  odd_last.pixels.back() = 0x000100;
  {
    Recorder r(Settings("p", trace.string()));
    for (const Frame* f : {&base, &same, &one_pixel, &top_bit, &other_shape, &swapped,
                           &swapped_back, &odd_size, &odd_last})
      r.OnFrame(*f, {});
  }
  const auto lines = Lines(ReadFile(trace));
  ASSERT_EQ(lines.size(), 10u);
  std::vector<std::string> h;
  // Starts at 1 to pass over the heading, so h[0] is the base frame and h follows the order of the
  // list above: h[1] its copy, h[2] to h[6] the five variants, h[7] and h[8] the odd-sized pair.
  for (size_t i = 1; i < lines.size(); ++i) h.push_back(lines[i].substr(lines[i].rfind(' ') + 1));
  EXPECT_EQ(h[0], h[1]);
  for (size_t i = 2; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(h[i], h[0]);
  }
  EXPECT_NE(h[5], h[6]);
  EXPECT_NE(h[7], h[8]);
}

// A picture told as changed from the last one in some rows only is hashed
// on from its first changed row: its hash must be the whole picture's, in
// any size (rows that begin inside a hashing step, rows in the tail past
// the last whole step), change after change, and a picture told as changed
// from one that was not the last hashed is hashed whole.
TEST(RecorderTrace, APictureChangedInSomeRowsHashesAsTheWholePicture) {
  struct Change {
    std::vector<int> rows;  // each changes its first pixel
    int from = -1;          // index of the picture the change is from; -1: the last
  };
  // Applied in order, entry i making picture i + 1 of the list. The third changes no row. {{2}, 3}
  // and {{4}, 1} start from older pictures, so their note of what changed does not fit the picture
  // hashed just before them.
  const std::vector<Change> changes = {
      {{1}}, {{0}}, {{}}, {{2, 3}}, {{8}}, {{5}}, {{2}, 3}, {{4}, 1}, {{7, 8}},
  };
  TempDir dir;
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{320, 9}, {17, 9}, {5, 9}, {3, 9}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    std::vector<Frame> told, whole;
    Frame f = Solid(w, h, 0x102030, 0);
    // The multiplier is odd, so no two pixels of a picture get the same value, and a hash that
    // resumed at the wrong row would not match by chance of equal rows.
    for (size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = static_cast<uint32_t>(i * 2654435761u);
    // Numbering starts at 1 because the whole-picture copies below use 0 in changed_since, which
    // must not be the number of a picture in the list.
    f.picture = 1;
    told.push_back(f);
    for (const Change& c : changes) {
      Frame next = c.from < 0 ? told.back() : told[static_cast<size_t>(c.from)];
      // The copy still bears its source's number, which has to be saved before the next line
      // overwrites it. For {{2}, 3} the source is picture number 4, while the last one hashed is
      // number 7 and the new one becomes 8.
      next.changed_since = next.picture;
      next.picture = told.back().picture + 1;
      next.changed_rows.assign(static_cast<size_t>(h), 0);
      for (int row : c.rows) {
        // Flipping bits with a mask that is not zero changes the pixel whatever it held, so a row
        // marked as changed really differs from its source.
        next.pixels[static_cast<size_t>(row) * w] ^= 0x00ABCDEF;
        next.changed_rows[row] = 1;
      }
      told.push_back(next);
    }
    // The same pictures without the note of what changed: the reference to which the shortened
    // hashing is held.
    for (Frame t : told) {
      t.changed_since = 0;
      t.changed_rows.clear();
      whole.push_back(t);
    }
    auto hashes = [&](const std::vector<Frame>& frames, const char* name) {
      // The width is part of the name because a trace is appended to: with one shared name, the
      // lines of the next size would land behind those of the last.
      const auto trace = dir / (std::to_string(w) + name);
      {
        Recorder r(Settings("p", trace.string()));
        for (const Frame& frame : frames) r.OnFrame(frame, {});
      }
      std::vector<std::string> out;
      for (const std::string& line : Lines(ReadFile(trace))) {
        if (line[0] != '#') out.push_back(line.substr(line.rfind(' ') + 1));
      }
      return out;
    };
    const std::vector<std::string> got = hashes(told, "told.txt");
    const std::vector<std::string> want = hashes(whole, "whole.txt");
    ASSERT_EQ(got.size(), told.size());
    // Compares the entire sequence, so an error carried from one partial hash into the next shows
    // up too.
    EXPECT_EQ(got, want);
    EXPECT_EQ(want[2], want[3]);  // a change of no row
    EXPECT_NE(want[1], want[2]);
  }
}

// --- dumps -----------------------------------------------------------------

TEST(RecorderDumps, FirstFrameAtOrAfterEachTime) {
  TempDir dir;
  struct Shown {
    uint64_t ms;
    uint32_t rgb;
  };
  const Shown shown[] = {{500, 0x100000}, {1000, 0x200000}, {1500, 0x300000},
                         {2100, 0x400000}, {3000, 0x500000}};
  // The 1000 ms request is met on the dot, 2000 by the frame at 2100 and 2500 by the one at 3000.
  // The frames at 500 and 1500 find no request due, and nothing reaches 9000.
  Recorder r(Settings("qwpart1", "", dir.path().string(), {1000 * kMs, 2000 * kMs, 2500 * kMs, 9000 * kMs}));
  for (const auto& s : shown) {
    EXPECT_TRUE(r.WantsFrames());
    r.OnFrame(Solid(4, 2, s.rgb, s.ms * kMs), Text(8, {"t" + std::to_string(s.ms)}));
  }
  EXPECT_TRUE(r.WantsFrames()) << "the 9 s dump is still to come";

  struct Expect {
    const char* stem;
    uint32_t rgb;
    const char* text;
  };
  // Files are named for the time asked for, while picture and text are those of the frame that met
  // it: 2000.txt says t2100. The blanks that Text padded the row with are gone from the dump.
  const Expect expect[] = {{"1000", 0x200000, "t1000\n"},
                           {"2000", 0x400000, "t2100\n"},
                           {"2500", 0x500000, "t3000\n"}};
  const auto sub = dir.path() / "qwpart1";
  for (const auto& e : expect) {
    SCOPED_TRACE(e.stem);
    Picture pic = ReadPng(sub / (std::string(e.stem) + ".png"));
    ASSERT_TRUE(pic.ok);
    EXPECT_EQ(pic.width, 4);
    EXPECT_EQ(pic.height, 2);
    EXPECT_EQ(pic.pixels[0], e.rgb);
    EXPECT_EQ(ReadFile(sub / (std::string(e.stem) + ".txt")), e.text);
  }
  // Three dumps of a PNG and a text each make six. Finish has not been called, so there is no
  // final screen among them.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(sub)) ++files;
  EXPECT_EQ(files, 6u) << "no dump for 9 s, none for times without a request";
}

TEST(RecorderDumps, GraphicsModeHasNoTextAndDumpsStopWanting) {
  TempDir dir;
  // A request for time 0 is met by the first frame, here at 3 ms, and keeps the name 0.
  Recorder r(Settings("qwpart2", "", dir.path().string(), {0}));
  EXPECT_TRUE(r.WantsFrames());
  r.OnFrame(Solid(320, 200, 0x00FF00, 3 * kMs), {});
  EXPECT_FALSE(r.WantsFrames()) << "all dumps taken and nothing else records";
  const auto sub = dir.path() / "qwpart2";
  EXPECT_TRUE(ReadPng(sub / "0.png").ok);
  EXPECT_FALSE(std::filesystem::exists(sub / "0.txt"));
}

TEST(RecorderDumps, NothingRecordsNothingWanted) {
  Recorder r(Settings("qwpart1", ""));
  EXPECT_FALSE(r.WantsFrames());
  // With no output asked for, both calls must simply return; the test passes if nothing goes wrong
  // in them.
  r.OnFrame(Solid(4, 4, 0, 0), {});
  r.Finish(Solid(4, 4, 0, 0), {});
}

TEST(RecorderDumps, UnwritableFolderComplainsOnceAndCarriesOn) {
  TempDir dir;
  // A plain file where the folder should be makes the writing fail for root as well, which taking
  // away permissions would not.
  const auto blocker = dir / "not-a-folder";
  testing::WriteFile(blocker, "x");
  ::testing::internal::CaptureStderr();
  {
    Recorder r(Settings("qwpart1", "", blocker.string(), {0, 1 * kMs, 2 * kMs}));
    // Frames at 0, 1, 2 and 3 ms make all three requests fall due, so there are three chances to
    // complain.
    for (uint64_t t = 0; t < 4; ++t) r.OnFrame(Solid(2, 2, 0, t * kMs), Text(2, {"ab"}));
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("not-a-folder"), std::string::npos) << err;
  // A complaint is one line, so a single newline in the output means a single complaint.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST(RecorderComplaints, NameTheProgramThatRecords) {
  TempDir dir;
  const auto blocker = dir / "not-a-folder";
  testing::WriteFile(blocker, "x");
  // A path beneath a plain file can be neither opened nor created as a folder, so the same path
  // breaks the trace, the dumps and the capture in turn.
  const std::string under = (blocker / "x").string();
  struct Case {
    const char* what;
    RecorderSettings settings;
  };
  for (const Case& c : {Case{"trace", Settings("qwpart2", under)},
                        Case{"dumps", Settings("qwpart2", "", under, {0})},
                        Case{"capture folder", Settings("qwpart2", "", "", {}, under)}}) {
    ::testing::internal::CaptureStderr();
    {
      Recorder r(c.settings);
      r.OnFrame(Solid(2, 2, 0, 0), Text(2, {"ab"}));
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Searching backwards from position 0 can match at the very start only, so this tests for a
    // prefix.
    EXPECT_EQ(err.rfind("qwpart2: ", 0), 0u) << c.what << ": " << err;
    EXPECT_NE(err.find("not-a-folder"), std::string::npos) << c.what << ": " << err;
  }
}

// --- final screen and code page 437 ------------------------------------------

TEST(RecorderFinal, TextScreenAsUtf8) {
  TempDir dir;
  Recorder r(Settings("qwpart1", "", dir.path().string()));
  // The fourth row holds a zero byte, so its length of 7 is given by hand; a plain literal would
  // end at the "a". Five more zeros fill it to the 12 columns.
  const TextSnapshot text =
      Text(12, {"\xC9\xCD\xCD\xBB", "\xBA\x01\x02\xBA  x", "\xC8\xCD\xCD\xBC\xDB",
                std::string("  a\0b\x7F\xFF", 7) + std::string(5, '\0'), ""});
  r.Finish(Solid(720, 400, 0x0000AA, 10 * kMs, "text80x25"), text);
  const auto sub = dir.path() / "qwpart1";
  // A zero byte inside a row shows as a blank, and the zeros at its end are trimmed like blanks.
  // Code 0xFF stays, as a no-break space, although it looks blank. The empty last row still gets
  // its newline.
  EXPECT_EQ(ReadFile(sub / "final.txt"),
            "╔══╗\n"
            "║☺☻║  x\n"
            "╚══╝█\n"
            "  a b⌂\u00A0\n"
            "\n");
  Picture pic = ReadPng(sub / "final.png");
  ASSERT_TRUE(pic.ok);
  EXPECT_EQ(pic.width, 720);
  EXPECT_EQ(pic.height, 400);
  // The bottom right pixel: row 399, column 719.
  EXPECT_EQ(pic.pixels[719 + 399 * 720], 0x0000AAu);
}

TEST(RecorderFinal, GraphicsScreenHasNoText) {
  TempDir dir;
  Recorder r(Settings("qwpart2", "", dir.path().string()));
  r.Finish(Solid(320, 200, 0xFF0000, 0), {});
  r.Finish(Solid(320, 200, 0x00FF00, 0), {});  // a second end changes nothing
  Picture pic = ReadPng(dir.path() / "qwpart2" / "final.png");
  ASSERT_TRUE(pic.ok);
  // Red is the first call's colour; green here would mean the second Finish had written over it.
  EXPECT_EQ(pic.pixels[0], 0xFF0000u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "qwpart2" / "final.txt"));
}

TEST(Cp437, DisplayGlyphs) {
  struct Case {
    uint8_t code;
    const char* utf8;
  };
  // Codes below 32 stand for their glyphs, not for control actions: 0x0A gives ◙, so a byte on the
  // screen cannot break a line of the text file.
  const Case cases[] = {
      {0x00, " "},  {0x01, "☺"},  {0x02, "☻"},  {0x03, "♥"},  {0x07, "•"},  {0x0A, "◙"},
      {0x0D, "♪"},  {0x10, "►"},  {0x1A, "→"},  {0x1F, "▼"},  {0x20, " "},  {0x41, "A"},
      {0x7E, "~"},  {0x7F, "⌂"},  {0x80, "Ç"},  {0x9B, "¢"},  {0x9E, "₧"},  {0xA9, "⌐"},
      {0xB0, "░"},  {0xB3, "│"},  {0xC4, "─"},  {0xC5, "┼"},  {0xCD, "═"},  {0xD5, "╒"},
      {0xDB, "█"},  {0xDF, "▀"},  {0xE0, "α"},  {0xE1, "ß"},  {0xE6, "µ"},  {0xEC, "∞"},
      {0xF9, "∙"},  {0xFA, "·"},  {0xFE, "■"},  {0xFF, "\u00A0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    EXPECT_EQ(Cp437ToUtf8(c.code), c.utf8);
  }
  // One glyph each: no two codes but 0 and 32 (both blank) look alike.
  std::set<std::string> seen;
  // Begins at 1 because 0 and 32 give the same blank; the 255 codes left must give 255 different
  // strings. The counter is an int because a uint8_t would wrap before reaching 256 and the loop
  // would not end.
  for (int code = 1; code < 256; ++code) seen.insert(Cp437ToUtf8(static_cast<uint8_t>(code)));
  EXPECT_EQ(seen.size(), 255u);
}

// --- PNG ---------------------------------------------------------------------

TEST(WritePng, RoundTrip) {
  TempDir dir;
  const uint32_t pixels[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x000000, 0xFFFFFF, 0x123456};
  std::string why;
  ASSERT_TRUE(WritePng((dir / "p.png").string(), 3, 2, pixels, &why)) << why;
  Picture pic = ReadPng(dir / "p.png");
  ASSERT_TRUE(pic.ok);
  EXPECT_EQ(pic.width, 3);
  EXPECT_EQ(pic.height, 2);
  EXPECT_EQ(pic.bit_depth, 8);
  EXPECT_EQ(pic.color_type, PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(pic.pixels, std::vector<uint32_t>(std::begin(pixels), std::end(pixels)));
}

TEST(WritePng, FailuresSayWhy) {
  TempDir dir;
  const uint32_t pixel = 0;
  struct Case {
    std::string path;
    int w, h;
  };
  // One path whose folder does not exist, and one picture of no width in a folder that does: a bad
  // size must be reported with the path just as a failed write is.
  const Case cases[] = {{(dir / "missing" / "p.png").string(), 1, 1},
                        {(dir / "empty.png").string(), 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string why;
    EXPECT_FALSE(WritePng(c.path, c.w, c.h, &pixel, &why));
    EXPECT_NE(why.find(QuotedPath(c.path)), std::string::npos) << why;
  }
}

// A picture that outgrows the room left (here a file size limit, with the
// signal that would kill at it ignored, as the programs do) fails with the
// write's reason for the caller's one line; libpng says nothing of its own.
TEST(WritePng, AFullDiskIsToldByTheCallerAlone) {
  TempDir dir;
  // Noise does not compress: the file is far larger than stdio's buffer,
  // so the write fails inside libpng, not at the close.
  std::vector<uint32_t> noise(256 * 256);
  // A fixed seed gives the same noise on each run. The shift keeps the upper 24 bits of the state,
  // one 0xRRGGBB value. The picture has 256 * 256 * 3 = 196608 bytes of colour against the limit
  // of 16384.
  uint32_t seed = 1;
  for (uint32_t& p : noise) p = (seed = seed * 1664525u + 1013904223u) >> 8;
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // By default this signal ends the process. Ignored, it lets the write fail with EFBIG, the error
  // the message is checked for below.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = before;
  // Lowers the soft limit alone. The hard limit stays, so the process may raise the soft one again
  // afterwards without privileges.
  limit.rlim_cur = 16 * 1024;
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  std::string why;
  const std::string path = (dir / "noise.png").string();
  const bool written = WritePng(path, 256, 256, noise.data(), &why);
  // The limit holds for any file the process writes, a redirected test log included, so it is
  // lifted before anything is checked or printed. It goes before the handler: the other way round,
  // a write in between could kill the process.
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(written);
  EXPECT_EQ(why, "cannot write " + QuotedPath(path) + ": " + std::strerror(EFBIG));
  EXPECT_EQ(said, "");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(WriteScreenshot, WhateverStandsAtANameMakesItTaken) {
  TempDir dir;
  WriteFile(dir / "victim", "keep");
  // Four ways for a name to be taken. Writing through 0001 or 0004 would change victim, and
  // opening the pipe 0003 for writing could wait for a reader that does not come. The link 0002
  // leads nowhere, so a check that follows links would call the name free and the write would
  // create "nowhere".
  fs::create_symlink("victim", dir / "qwshot-0001.png");
  fs::create_symlink("nowhere", dir / "qwshot-0002.png");
  ASSERT_EQ(mkfifo((dir / "qwshot-0003.png").c_str(), 0600), 0);
  fs::create_hard_link(dir / "victim", dir / "qwshot-0004.png");
  const uint32_t pixels[] = {0x123456, 0xABCDEF};
  std::string name, why;
  ASSERT_TRUE(WriteScreenshot(dir.path().string(), 2, 1, pixels, &name, &why)) << why;
  EXPECT_EQ(name, (dir / "qwshot-0005.png").string());
  EXPECT_EQ(ReadPng(name).pixels, std::vector<uint32_t>(pixels, pixels + 2));
  EXPECT_EQ(ReadFile(dir / "victim"), "keep");
  EXPECT_FALSE(fs::exists(dir / "nowhere"));  // the dangling link made nothing
  EXPECT_TRUE(fs::is_fifo(dir / "qwshot-0003.png"));
  // The next picture takes the next name, and nothing is left beside them.
  ASSERT_TRUE(WriteScreenshot(dir.path().string(), 2, 1, pixels, &name, &why)) << why;
  EXPECT_EQ(name, (dir / "qwshot-0006.png").string());
  // The victim, the four names made above and the two pictures: seven entries, with no scratch
  // file among them.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 7);
}

// --- folder capture ------------------------------------------------------------

uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}
uint16_t Le16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

TEST(RecorderCapture, FolderHoldsNumberedFramesAndAWav) {
  TempDir dir;
  const auto out = dir / "cap";
  std::vector<int16_t> sound;
  // A climbing ramp that wraps around in 16 bits, so a piece lost, repeated or moved between the
  // two calls shows in the comparison.
  for (int i = 0; i < 2 * 70000; ++i) sound.push_back(static_cast<int16_t>(i * 7 - 30000));
  {
    Recorder r(Settings("qwpart1", "", "", {}, out.string()));
    EXPECT_TRUE(r.WantsFrames());
    r.OnFrame(Solid(320, 200, 0x010203, 0), {});
    // The count is in stereo pairs, not in single samples: 1000 pairs are 2000 values or 4000
    // bytes, and so the next piece starts at sound.data() + 2000.
    r.OnAudio(sound.data(), 1000);
    r.OnFrame(Solid(640, 480, 0x040506, 14 * kMs), {});
    r.OnAudio(sound.data() + 2000, 70000 - 1000);  // crosses a header update
    r.Finish(Solid(640, 480, 0x040506, 28 * kMs), {});
    r.OnAudio(sound.data(), 100);  // after the end: not recorded
  }
  Picture first = ReadPng(out / "frame_000001.png");
  Picture second = ReadPng(out / "frame_000002.png");
  ASSERT_TRUE(first.ok && second.ok);
  EXPECT_EQ(first.width, 320);
  EXPECT_EQ(first.pixels[0], 0x010203u);
  EXPECT_EQ(second.width, 640);
  // Two calls of OnFrame, two pictures: the frame handed to Finish does not become a third in a
  // folder capture.
  EXPECT_FALSE(std::filesystem::exists(out / "frame_000003.png"));

  const std::string wav = ReadFile(out / "audio.wav");
  // 70000 pairs of two 16-bit samples: 280000 bytes behind a header of 44. The 100 pairs sent
  // after Finish would make the file longer.
  const uint32_t data_bytes = 70000 * 4;
  ASSERT_EQ(wav.size(), 44u + data_bytes);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // The RIFF size leaves out the first eight bytes of the file: 44 - 8 = 36, plus the data.
  EXPECT_EQ(Le32(wav, 4), 36 + data_bytes);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32(wav, 16), 16u);
  EXPECT_EQ(Le16(wav, 20), 1) << "PCM";
  EXPECT_EQ(Le16(wav, 22), 2) << "stereo";
  EXPECT_EQ(Le32(wav, 24), 48000u);
  EXPECT_EQ(Le32(wav, 28), 48000u * 4);
  EXPECT_EQ(Le16(wav, 32), 4);
  EXPECT_EQ(Le16(wav, 34), 16);
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(Le32(wav, 40), data_bytes);
  // The two comparisons together cover the data, split where the two calls met. Comparing memory
  // directly takes a little-endian host, as WAV samples are stored lowest byte first.
  EXPECT_EQ(memcmp(wav.data() + 44, sound.data(), 1000 * 4), 0);
  EXPECT_EQ(memcmp(wav.data() + 44 + 4000, sound.data() + 2000, 69000 * 4), 0);
}


// --- video captures -------------------------------------------------------

using qw::testing::DecodedSound;
using qw::testing::HaveFfmpeg;
using qw::testing::Streams;
using Stream = qw::testing::MediaStream;

// The colour of the picture's middle at `seconds`, decoded.
uint32_t ColourAt(const std::filesystem::path& file, double seconds) {
  return qw::testing::ColourAt(file, seconds, 1280, 640, 480);
}

// Lossy video shifts colours a little, so each channel may be off by up to 24. 0xE00000 and
// 0xD00808 differ by 16, 8 and 8 and pass; red against blue differs by 224 and fails.
bool Near(uint32_t a, uint32_t b) {
  for (int shift : {16, 8, 0}) {
    if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > 24)
      return false;
  }
  return true;
}

// from and to count single values of the interleaved stereo, hence the factor 2 at the callers.
// The end is clipped to the sound there is, and an empty range gives 0 instead of a division by
// zero.
double Rms(const std::vector<int16_t>& s, size_t from, size_t to) {
  double sum = 0;
  to = std::min(to, s.size());
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

// Two seconds of a program: red with a tone for one second, then blue and
// silent, frames at 70 Hz, the sound in the odd-sized pieces a machine
// mixes; ends as a program does, with Finish.
void RecordTwoSeconds(const std::filesystem::path& target) {
  Recorder r(Settings("qwpart1", "", "", {}, target.string()));
  std::vector<int16_t> tone, silence(2 * 48000, 0);
  for (int i = 0; i < 48000; ++i) {
    const auto v = static_cast<int16_t>(8000 * std::sin(i * 2 * M_PI * 440 / 48000));
    tone.push_back(v);
    tone.push_back(v);
  }
  uint64_t mixed = 0;
  for (int frame = 1; frame <= 140; ++frame) {
    // Frame 70 falls on exactly one second and is still red; frame 71, at 1014285714 ns, is the
    // first blue one.
    const uint64_t ns = frame * 1000000000ull / 70;
    r.OnFrame(Solid(320, 200, ns <= 1000000000ull ? 0xE00000 : 0x0000E0, ns), {});
    // The pairs due since the start, not since the last frame, so rounding does not add up: 685
    // after frame 1, 1371 after frame 2 (686 more), and 96000 after frame 140.
    const uint64_t due = ns * 48000 / 1000000000ull;
    for (; mixed < due; ++mixed) {
      r.OnAudio((mixed < 48000 ? tone.data() + 2 * mixed : silence.data()), 1);
    }
  }
  r.Finish(Solid(320, 200, 0x0000E0, 2000 * kMs), {});
}

TEST(RecorderCapture, AVideoFileHoldsThePictureAndTheSoundAtOneLength) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  struct Case {
    const char* name;
    const char* video;
    const char* audio;
  };
  for (const Case& c : {Case{"show.mp4", "h264", "aac"}, Case{"show.mkv", "h264", "opus"},
                        Case{"show.webm", "vp9", "opus"}}) {
    TempDir dir;
    RecordTwoSeconds(dir / c.name);
    const auto streams = Streams(dir / c.name);
    ASSERT_EQ(streams.size(), 2u) << c.name;
    // The order of the streams in the file is left open. If both were of one kind, the type checks
    // below would fail.
    const Stream& video = streams[0].type == "video" ? streams[0] : streams[1];
    const Stream& audio = streams[0].type == "video" ? streams[1] : streams[0];
    EXPECT_EQ(video.type, "video") << c.name;
    EXPECT_EQ(audio.type, "audio") << c.name;
    EXPECT_EQ(video.codec, c.video) << c.name;
    EXPECT_EQ(audio.codec, c.audio) << c.name;
    // Both run the two seconds, to a frame; each picture starts on the
    // VGA's 70.086 Hz frame grid from the first (to the container's
    // millisecond; Matroska starts a few ms in, before the sound's
    // codec delay), and a picture shown again is not stored again.
    EXPECT_NEAR(video.seconds, 2.0, 0.03) << c.name;
    EXPECT_NEAR(audio.seconds, video.seconds, 0.03) << c.name;
    const std::vector<double> starts = qw::testing::PictureTimes(dir / c.name);
    ASSERT_FALSE(starts.empty()) << c.name;
    EXPECT_LT(starts.size(), 20u) << c.name << ": two colours, each held";
    for (double t : starts) {
      // 35043 / 500 is 70.086, so this is the start counted in frames and should be close to a
      // whole number. Half a millisecond of rounding is about 0.035 of a frame, inside the 0.05
      // allowed.
      const double frames = (t - starts.front()) * 35043 / 500;
      EXPECT_NEAR(frames, std::round(frames), 0.05) << c.name << " " << t;
    }
    // What was shown when, and heard when.
    EXPECT_TRUE(Near(ColourAt(dir / c.name, 0.5), 0xE00000)) << c.name << std::hex << " "
                                                             << ColourAt(dir / c.name, 0.5);
    EXPECT_TRUE(Near(ColourAt(dir / c.name, 1.5), 0x0000E0)) << c.name << std::hex << " "
                                                             << ColourAt(dir / c.name, 1.5);
    const std::vector<int16_t> sound = DecodedSound(dir / c.name);
    // A sine's RMS is its amplitude over the root of two, here about 5657. The tone is measured
    // from 0.1 to 0.9 s and the silence from 1.1 to 1.9 s, which leaves room for the codec to blur
    // the change at one second.
    const double tone_rms = 8000 / std::sqrt(2.0);
    EXPECT_NEAR(Rms(sound, 2 * 4800, 2 * 43200), tone_rms, tone_rms * 0.1) << c.name;
    EXPECT_LT(Rms(sound, 2 * 52800, 2 * 91200), 100) << c.name;
    // Nothing else is left beside it.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(e.path().filename());
    }
    EXPECT_EQ(names, std::vector<std::string>{c.name});
  }
}

TEST(RecorderCapture, TheSameRunGivesTheSameBytes) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  for (const char* name : {"a.mp4", "a.mkv", "a.webm"}) {
    TempDir one, two;
    RecordTwoSeconds(one / name);
    RecordTwoSeconds(two / name);
    const std::string first = ReadFile(one / name);
    // Two missing or empty files would also be equal, so the first must have some size.
    EXPECT_GT(first.size(), 1000u) << name;
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole videos.
    EXPECT_TRUE(first == ReadFile(two / name)) << name;
  }
}

TEST(RecorderCapture, FormsByName) {
  TempDir dir;
  std::filesystem::create_directories(dir / "frames.avi");
  struct Case {
    std::string target;
    bool taken;
    CaptureForm form;
  };
  // The form follows from the last extension, in lower case, and the path need not exist. A name
  // without an extension or with a slash at its end means a folder. An existing folder wins over
  // its extension: frames.avi is taken because it was created above, show.avi is not. In the
  // refused rows the form is a filler and is not compared.
  const Case cases[] = {
      {"show.mp4", true, CaptureForm::kMp4},
      {"show.mkv", true, CaptureForm::kMkv},
      {"a/b/show.webm", true, CaptureForm::kWebm},
      {"sound.wav", true, CaptureForm::kWav},
      {"a/sound.wav", true, CaptureForm::kWav},
      {"frames", true, CaptureForm::kFolder},
      {"frames.d/", true, CaptureForm::kFolder},
      {(dir / "frames.avi").string(), true, CaptureForm::kFolder},  // a folder already
      {"show.avi", false, CaptureForm::kFolder},
      {"show.MP4", false, CaptureForm::kFolder},
      {"show.mp4.txt", false, CaptureForm::kFolder},
      {"show.", false, CaptureForm::kFolder},
      {"", false, CaptureForm::kFolder},
  };
  for (const Case& c : cases) {
    CaptureForm form = CaptureForm::kFolder;
    EXPECT_EQ(CaptureFormOf(c.target, &form), c.taken) << c.target;
    if (c.taken) {
      EXPECT_EQ(form, c.form) << c.target;
    }
  }
}

// Without ffmpeg, or with nowhere to write, the run goes on and says why
// nothing is recorded; no scratch file or half video stays behind.
TEST(RecorderCapture, AVideoThatCannotBeMadeIsSaidSoAndLeavesNothing) {
  struct Case {
    const char* what;
    bool ffmpeg_on_path;
    const char* target;  // in the test's folder
    const char* complaint;
  };
  const Case cases[] = {
      {"no ffmpeg", false, "show.mp4", "qwpart2: ffmpeg is not on PATH"},
      {"no such folder", true, "missing/show.mkv", "qwpart2: capture: cannot write"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const char* path = getenv("PATH");
    // Copied, because the pointer from getenv may no longer hold once setenv has changed the
    // variable.
    const std::string saved = path ? path : "";
    // A search path that names one folder that does not exist, so no ffmpeg can be found whatever
    // the machine has installed.
    if (!c.ffmpeg_on_path) setenv("PATH", (dir / "nowhere").c_str(), 1);
    ::testing::internal::CaptureStderr();
    {
      Recorder r(Settings("qwpart2", "", "", {}, (dir / c.target).string()));
      // The failure is known as soon as the recorder is built. The frame, sound and Finish that
      // follow must still be accepted, as the program goes on running.
      EXPECT_FALSE(r.WantsFrames()) << c.what;
      r.OnFrame(Solid(320, 200, 0, 14 * kMs), {});
      r.OnAudio(std::vector<int16_t>(2000, 0).data(), 1000);
      r.Finish(Solid(320, 200, 0, 28 * kMs), {});
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    setenv("PATH", saved.c_str(), 1);
    EXPECT_NE(err.find(c.complaint), std::string::npos) << c.what << ": " << err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.what;
  }
}

// Two programs in one video, as the launcher records a show: a second of
// red with a tone, then a second and a half of blue, silent but for a
// quieter tone in its last half second. The second program's clock starts
// again from nought; in the video it follows the first.
TEST(ShowCaptureTest, TheSecondProgramFollowsTheFirstInOneVideo) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  TempDir dir;
  auto tone = [](int amplitude, int count) {
    std::vector<int16_t> samples;
    for (int i = 0; i < count; ++i) {
      const auto v = static_cast<int16_t>(amplitude * std::sin(i * 2 * M_PI * 440 / 48000));
      samples.push_back(v);
      samples.push_back(v);
    }
    return samples;
  };
  struct Program {
    uint32_t colour;
    int frames;                   // at 70 Hz
    std::vector<int16_t> sound;   // 48 kHz stereo, as long as the frames
  };
  // One second of silence and then 24000 pairs of tone: 72000 pairs, the length of 105 frames at
  // 70 Hz.
  std::vector<int16_t> second = std::vector<int16_t>(2 * 48000, 0);
  const std::vector<int16_t> quiet = tone(2000, 24000);
  second.insert(second.end(), quiet.begin(), quiet.end());
  const Program programs[] = {{0xE00000, 70, tone(8000, 48000)}, {0x0000E0, 105, second}};
  {
    ShowCapture show;
    std::string why;
    ASSERT_TRUE(show.Start((dir / "show.mp4").string(), {}, &why)) << why;
    for (const Program& p : programs) {
      // Comes before the first frame of each program, the first included. It marks where the clock
      // starts again, since the times of the second program begin at 1/70 s like those of the
      // first.
      show.BeginProgram();
      uint64_t mixed = 0;
      for (int frame = 1; frame <= p.frames; ++frame) {
        const uint64_t ns = frame * 1000000000ull / 70;
        EXPECT_TRUE(show.OnFrame(Solid(320, 200, p.colour, ns)));
        // Held to the length of the sound so that the pointer below cannot run past its end. At
        // frame 105 both are 72000.
        const uint64_t due = std::min<uint64_t>(ns * 48000 / 1000000000ull, p.sound.size() / 2);
        show.OnAudio(p.sound.data() + 2 * mixed, due - mixed);
        mixed = due;
      }
    }
    // Called once, after the last program; the file is read after that.
    ASSERT_TRUE(show.Finish(&why)) << why;
  }
  const auto streams = Streams(dir / "show.mp4");
  ASSERT_EQ(streams.size(), 2u);
  // 70 and 105 frames make 175, and 175 / 70 is 2.5 seconds.
  for (const Stream& s : streams) EXPECT_NEAR(s.seconds, 2.5, 0.03) << s.type;
  EXPECT_TRUE(Near(ColourAt(dir / "show.mp4", 0.5), 0xE00000));
  EXPECT_TRUE(Near(ColourAt(dir / "show.mp4", 1.5), 0x0000E0));
  EXPECT_TRUE(Near(ColourAt(dir / "show.mp4", 2.3), 0x0000E0));
  const std::vector<int16_t> sound = DecodedSound(dir / "show.mp4");
  const double loud = 8000 / std::sqrt(2.0), soft = 2000 / std::sqrt(2.0);
  EXPECT_NEAR(Rms(sound, 2 * 4800, 2 * 43200), loud, loud * 0.1);
  EXPECT_LT(Rms(sound, 2 * 52800, 2 * 91200), 100);
  // The quiet tone begins at 2.0 s of the video and is measured from 2.1 to 2.4 s: half a second
  // of silence less would move it out of the window.
  EXPECT_NEAR(Rms(sound, 2 * 100800, 2 * 115200), soft, soft * 0.1);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(e.path().filename());
  }
  EXPECT_EQ(names, std::vector<std::string>{"show.mp4"});
}

TEST(ShowCaptureTest, OnlyVideoFormsAreTaken) {
  // A Recorder takes a folder as a capture target, but a show of several programs does not. The
  // refusal must name a form that would do and must leave no folder behind.
  for (const char* target : {"frames", "frames/", "show.avi"}) {
    TempDir dir;
    ShowCapture show;
    std::string why;
    EXPECT_FALSE(show.Start((dir / target).string(), {}, &why)) << target;
    EXPECT_NE(why.find("FILE.mp4"), std::string::npos) << target << ": " << why;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << target;
  }
}

}  // namespace
}  // namespace vpc::host
