// The two staged modules: the kit's probe takes each to its player, part
// two's song beats where the picture flashes and reaches order 27 after
// about a minute and a half of virtual time, and a second player (xmp)
// loads and plays both as libopenmpt does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <libopenmpt/libopenmpt.hpp>
#include <set>
#include <string>

#include "tests/e2e/demo_run.h"
#include "tests/soundkit/kit_fixture.h"

namespace sk = soundkit;

namespace {

std::string Staged(const std::string& name) { return std::string(QW_DEMO_DIR) + "/" + name; }

// The libopenmpt constructor throws when it can't read the data, so a missing or broken file fails
// the calling test there. The bytes may go at return, since the module needs them only while it is
// built.
openmpt::module Open(const std::string& name) {
  const std::string bytes = ReadFile(Staged(name));
  return openmpt::module(bytes.data(), bytes.size());
}

// The root-mean-square level of the first `seconds` of a 16-bit stereo mix.
double Level(const std::vector<int16_t>& mix) {
  double sum = 0;
  for (int16_t v : mix) sum += static_cast<double>(v) * v;
  // An empty mix counts as silence: 0 is returned rather than dividing by zero. Otherwise samples
  // of 1000 and -1000 in turn give a level of 1000.
  return mix.empty() ? 0 : std::sqrt(sum / mix.size());
}

// Reads in pieces until the buffer is full or the song ends. For 20 seconds the buffer holds 20 x
// 44100 x 2 = 1764000 samples.
std::vector<int16_t> RenderWithLibopenmpt(const std::string& name, int seconds) {
  openmpt::module song = Open(name);
  std::vector<int16_t> mix(static_cast<size_t>(44100) * seconds * 2);
  size_t done = 0;
  while (done < mix.size()) {
    // libopenmpt counts in frames of two samples, so the room left is halved for the call and the
    // result doubled when `done` moves on.
    const size_t n = song.read_interleaved_stereo(44100, (mix.size() - done) / 2, mix.data() + done);
    if (n == 0) break;
    done += 2 * n;
  }
  // A song that ends early leaves a zeroed tail, which would pull the level down if it stayed.
  mix.resize(done);
  return mix;
}

// Relies on the shell's `command -v`, which exits with 0 only when it finds the name.
bool HaveTool(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Gathers standard output only, so callers that also want the error stream add 2>&1. If the pipe
// can't be opened the result is empty, and the callers' search for a duration then fails.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

struct ModuleCase {
  const char* file;
  const sk::Player* player;
  const char* type;  // as libopenmpt names it
};
// The player is compared by address, so each entry must point at the kit's own object and not at a
// copy.
const ModuleCase kModules[] = {{"qwdmus.dat", &sk::kModPlayer, "mod"},
                               {"qwdmus1.dat", &sk::kS3mPlayer, "s3m"}};

class ModuleTest : public KitTest {};

TEST_F(ModuleTest, TheKitsProbeTakesEachModuleToItsPlayer) {
  for (const ModuleCase& c : kModules) {
    const std::string bytes = ReadFile(Staged(c.file));
    // Identify is handed a bare pointer with no length, so the file must be known to hold a whole
    // header first.
    ASSERT_GE(bytes.size(), sk::kHeaderBytes);
    const sk::Player* found = nullptr;
    // The loop runs on after a match, so that every player must answer without an error; `found`
    // keeps the first match, as probing order decides.
    for (const sk::Player* p : sk::PlayerProbeOrder) {
      int result = 0;
      ASSERT_EQ(p->Identify(reinterpret_cast<const uint8_t*>(bytes.data()), &result), sk::kOk);
      if (result == 1 && found == nullptr) found = p;
    }
    EXPECT_EQ(found, c.player) << c.file;
    EXPECT_EQ(Open(c.file).get_metadata("type"), c.type);
  }
}

TEST_F(ModuleTest, PartTwosSongReachesOrder27AfterAboutAMinuteAndAHalf) {
  BootWith("none", false);
  MakeFile("qwdmus1.dat", ReadFile(Staged("qwdmus1.dat")));
  ASSERT_EQ(sk::SoundInit(), sk::kOk);
  sk::Module* module = nullptr;
  ASSERT_EQ(sk::SoundLoadModule("QWDMUS1.DAT", &sk::kS3mPlayer, nullptr, &module), sk::kOk);
  ASSERT_EQ(sk::SoundPlayModule(module, 0), sk::kOk);
  // Taken once the song has started, so that loading doesn't count towards the time measured
  // below.
  const uint64_t start = pc_->now();
  int last = 0;
  while (true) {
    // The step sets the precision: an order may be noticed up to about 5 ms late, well within the
    // 50 ms allowed at the end.
    pc_->Spend(5 * vpc::kNsPerMs);
    sk::PlayerInfo* info = nullptr;
    ASSERT_EQ(sk::kS3mPlayer.GetInfo(&info), sk::kOk);
    // Equal positions are normal, since many polls fall within one order; only a step backwards
    // fails.
    ASSERT_GE(info->position, last) << "the song went back before order 27";
    last = info->position;
    if (info->position == 27) break;
    // Bounds the loop in virtual time, so a song that stalls fails here instead of running for
    // ever.
    ASSERT_LT(pc_->now() - start, 120 * vpc::kNsPerSecond) << "order 27 never came";
  }
  // The expected figure is 12 x 64 x 37.5 ms = 28.8 s plus 15 x 64 x 60 ms = 57.6 s, together 86.4
  // s.
  const double seconds = static_cast<double>(pc_->now() - start) / vpc::kNsPerSecond;
  RecordProperty("order_27_virtual_s", std::to_string(seconds));
  // 27 patterns of 64 rows: 12 at 37.5 ms a row, the 15 that flash at
  // 60 ms, as the patterns' speed and tempo commands set them.
  EXPECT_NEAR(seconds, 86.4, 0.05);
  EXPECT_EQ(sk::SoundStopModule(module), sk::kOk);
  EXPECT_EQ(sk::SoundFreeModule(module), sk::kOk);
  EXPECT_EQ(sk::SoundClose(), sk::kOk);
}

// Rows of an order's pattern where `channel` starts a note of `instrument`.
std::set<int> Hits(openmpt::module& song, int order, int channel, int instrument) {
  const int pattern = song.get_order_pattern(order);
  std::set<int> rows;
  for (int row = 0; row < song.get_pattern_num_rows(pattern); ++row) {
    const int note = song.get_pattern_row_channel_command(pattern, row, channel, openmpt::module::command_note);
    const int ins = song.get_pattern_row_channel_command(pattern, row, channel, openmpt::module::command_instrument);
    // Empty cells hold 0 and fall out, as do values from 120 up. The instrument must stand in the
    // same cell as the note for the row to count.
    if (note > 0 && note < 120 && ins == instrument) rows.insert(row);
  }
  return rows;
}

TEST(PartTwoSong, BeatsFallOnTheRowsThePictureFlashesOn) {
  openmpt::module song = Open("qwdmus1.dat");
  ASSERT_GE(song.get_num_orders(), 30);
  constexpr int kKick = 1, kSnare = 2, kClap = 3;  // instruments; kick on channel 0, the rest on 1
  // Both beats come every 16 rows, red 8 rows after white. Kicks are expected on the white rows
  // and claps on the red ones.
  const std::set<int> white = {0, 16, 32, 48}, red = {8, 24, 40, 56};
  const std::set<int> white_half = {32, 48}, red_half = {40, 56}, none = {}, roll = {58, 60, 62};
  // Groups orders that share the same expected rows; an empty set demands that the instrument is
  // never started there.
  struct Orders {
    std::vector<int> orders;
    std::set<int> kicks, claps, snares;
  };
  const Orders cases[] = {
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, none, none, {}},
      {{11, 21}, white_half, red_half, none},
      {{12, 13, 14, 15, 16, 22, 23, 24, 27}, white, red, none},
      {{17, 25}, white, red, roll},
      {{18, 19, 20, 26}, none, none, none},
  };
  for (const Orders& c : cases) {
    for (int order : c.orders) {
      SCOPED_TRACE(order);
      EXPECT_EQ(Hits(song, order, 0, kKick), c.kicks);
      EXPECT_EQ(Hits(song, order, 1, kClap), c.claps);
      if (order != 10) {  // 10 builds up on the snare
        EXPECT_EQ(Hits(song, order, 1, kSnare), c.snares);
      }
    }
  }
  // Orders 0 to 27 take about a minute and a half.
  const double order28 = song.set_position_order_row(28, 0);
  // The position is asked of libopenmpt without rendering: 28 orders x 64 rows x 50 ms on average
  // = 89.6 s.
  EXPECT_NEAR(order28, 89.6, 0.01);
}

TEST(PartTwoSong, BuildsUpOverOrdersTwoToFourteen) {
  openmpt::module song = Open("qwdmus1.dat");
  // Counts distinct channels, however many notes each has. Unlike Hits it sets no upper bound on
  // the note value, so special note commands count as well.
  auto channels_playing = [&](int order) {
    const int pattern = song.get_order_pattern(order);
    std::set<int> playing;
    for (int row = 0; row < 64; ++row) {
      for (int ch = 0; ch < song.get_num_channels(); ++ch) {
        if (song.get_pattern_row_channel_command(pattern, row, ch, openmpt::module::command_note) > 0) playing.insert(ch);
      }
    }
    return static_cast<int>(playing.size());
  };
  for (int order = 3; order <= 11; ++order) EXPECT_GE(channels_playing(order), channels_playing(order - 1)) << order;
  // The loop above accepts equal neighbours, so a flat arrangement would pass it; these two
  // comparisons demand a real rise.
  EXPECT_LT(channels_playing(2), channels_playing(7));
  EXPECT_LT(channels_playing(7), channels_playing(11));
  for (int order = 12; order <= 14; ++order) EXPECT_GE(channels_playing(order), 7) << order;
}

TEST(Modules, LengthsAsLibopenmptPlaysThem) {
  // Part one's loop and part two's song up to the jump back to order 12:
  // the first 28 orders of part two's song take 89.6 s, as at 50 ms a row,
  // and its outro plays at 50 ms.
  EXPECT_NEAR(Open("qwdmus.dat").get_duration_seconds(), 16 * 64 * 0.12, 0.01);
  // 32 orders of 64 rows at 50 ms come to 102.4 s; part one's 16 orders at 120 ms come to 122.88
  // s.
  EXPECT_NEAR(Open("qwdmus1.dat").get_duration_seconds(), 32 * 64 * 0.05, 0.01);
  for (const ModuleCase& c : kModules) {
    // Goes into the test report for reading and decides nothing.
    RecordProperty(std::string(c.file) + "_libopenmpt_s",
                   std::to_string(Open(c.file).get_duration_seconds()));
  }
}

TEST(Modules, XmpLoadsAndPlaysThemAsLibopenmptDoes) {
  if (!HaveTool("xmp")) GTEST_SKIP() << "xmp is not installed";
  for (const ModuleCase& c : kModules) {
    SCOPED_TRACE(c.file);
    const std::string info = Output("xmp --load-only -v " + Staged(c.file) + " 2>&1");
    const size_t at = info.find("Duration");
    int minutes = 0, secs = 0;
    // Both numbers must be read, or the length would be compared with leftover zeros. A blank in
    // the format matches any run of blanks, so xmp's column spacing doesn't matter.
    ASSERT_TRUE(at != std::string::npos &&
                std::sscanf(info.c_str() + at, "Duration : %dmin%ds", &minutes, &secs) == 2)
        << info;
    const int xmp_seconds = minutes * 60 + secs;
    EXPECT_NEAR(xmp_seconds, Open(c.file).get_duration_seconds(), 1.0);  // xmp rounds
    EXPECT_NE(info.find(c.player == &sk::kS3mPlayer ? "S3M" : "M.K."), std::string::npos) << info;

    // Twenty seconds mixed by each player: both sound, at a like level.
    const std::string raw = std::filesystem::temp_directory_path().string() + "/qw-xmp-" + c.file + ".raw";
    ASSERT_EQ(std::system(("xmp -q -t 20 -f 44100 -o " + raw + " " + Staged(c.file) + " >/dev/null 2>&1").c_str()), 0);
    const std::string bytes = ReadFile(raw);
    std::filesystem::remove(raw);
    // The raw file is read as 16-bit samples in the machine's byte order. Copying the bytes avoids
    // reading a string's storage through a pointer of another type.
    std::vector<int16_t> xmp_mix(bytes.size() / 2);
    std::memcpy(xmp_mix.data(), bytes.data(), xmp_mix.size() * 2);
    const double ours = Level(RenderWithLibopenmpt(c.file, 20)), theirs = Level(xmp_mix);
    std::printf("%s: level %.0f in libopenmpt, %.0f in xmp\n", c.file, ours, theirs);
    // Allows one second less than the 20 asked for: at least 19 x 44100 x 2 = 1675800 samples must
    // be exceeded.
    EXPECT_GT(xmp_mix.size(), static_cast<size_t>(44100 * 2 * 19));
    EXPECT_GT(ours, 500);
    EXPECT_GT(theirs, 500);
    // Larger over smaller, so it doesn't matter which player is louder; a factor of 4 is about 12
    // dB.
    EXPECT_LT(std::max(ours, theirs) / std::min(ours, theirs), 4.0);
  }
}

TEST(Modules, Openmpt123ReportsTheSameLengths) {
  if (!HaveTool("openmpt123")) GTEST_SKIP() << "openmpt123 is not installed";
  for (const ModuleCase& c : kModules) {
    const std::string info = Output("openmpt123 --info " + Staged(c.file) + " 2>&1");
    const size_t at = info.find("Duration...: ");
    int minutes = 0, secs = 0, ms = 0;
    ASSERT_TRUE(at != std::string::npos &&
                std::sscanf(info.c_str() + at, "Duration...: %d:%d.%d", &minutes, &secs, &ms) == 3)
        << info;
    // A reading of 2:02.880 gives 120 + 2 + 0.88 = 122.88 s. The printed value stops at
    // milliseconds, hence the 2 ms tolerance.
    const double seconds = minutes * 60 + secs + ms / 1000.0;
    EXPECT_NEAR(seconds, Open(c.file).get_duration_seconds(), 0.002) << c.file;
  }
}

}  // namespace
