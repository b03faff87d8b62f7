// The music-synchronised scene played by the kit with the staged song and
// font: every flash the scene's tables define for a position and row is
// seen at least once, in its colour, and no other.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "part2/music_sync_show.h"
#include "tests/part2/part2_fixture.h"
#include "tests/support/data_files.h"

namespace {

enum class Flash { kWhite, kRed };
using Beat = std::tuple<int, int, Flash>;  // position, row, colour

std::string Staged(const std::string& name) {
  std::ifstream in(std::string(QW_DEMO_DIR) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The beats by position, from the scene's tables: a half beat flashes
// white on rows 32 and 48 and red on 40 and 56, a full one white on 0, 16,
// 32, 48 and red on 8, 24, 40, 56, a fill as a full one and red on 58, 60
// and 62.
std::set<Beat> TableBeats() {
  const std::set<int> half = {11, 21}, full = {12, 13, 14, 15, 16, 22, 23, 24}, fill = {17, 25};
  std::set<Beat> beats;
  for (int p = 0; p < 27; ++p) {
    if (half.count(p)) {
      for (int r : {32, 48}) beats.insert({p, r, Flash::kWhite});
      for (int r : {40, 56}) beats.insert({p, r, Flash::kRed});
    }
    if (full.count(p) || fill.count(p)) {
      for (int r : {0, 16, 32, 48}) beats.insert({p, r, Flash::kWhite});
      for (int r : {8, 24, 40, 56}) beats.insert({p, r, Flash::kRed});
    }
    if (fill.count(p)) {
      for (int r : {58, 60, 62}) beats.insert({p, r, Flash::kRed});
    }
  }
  return beats;
}

// The kit's own player, with each reading kept.
struct Reading {
  static inline const soundkit::Player* real = nullptr;
  static inline soundkit::PlayerInfo last;
  static int GetInfo(soundkit::PlayerInfo** out) {
    const int status = real->GetInfo(out);
    if (status == 0) last = **out;
    return status;
  }
};
const soundkit::Player kReadingPlayer{"reading", "s3m", nullptr, Reading::GetInfo};

class StagedSongTest : public Part2Test {};

TEST_F(StagedSongTest, EveryFlashOfTheTablesFires) {
  MakeFile("MIDAS.CFG", data_files::MidasConfig());
  MakeFile("qwdmus1.dat", Staged("qwdmus1.dat"));
  MakeFile("qwdfnt1.fnt", Staged("qwdfnt1.fnt"));
  ASSERT_GT(Staged("qwdmus1.dat").size(), 300000u);
  std::map<Beat, int> frames_lit;  // frames that ended lit, by the reading before them
  Watch([&](const vpc::host::Frame&) {
    const auto& dac = pc_->vga().dac();
    const uint8_t r = dac[69 * 3], g = dac[69 * 3 + 1], b = dac[69 * 3 + 2];
    const int p = Reading::last.position, row = Reading::last.row;
    if (r == 63 && g == 63 && b == 63) ++frames_lit[{p, row, Flash::kWhite}];
    if (r == 63 && g == 0 && b == 0) ++frames_lit[{p, row, Flash::kRed}];
  });
  palette::SetMode13h();
  music::StartMusic("qwdmus1.dat");
  Reading::real = music::CurrentPlayer;
  Reading::last = {};
  music::CurrentPlayer = &kReadingPlayer;
  music_sync::MusicSyncShow();
  EXPECT_EQ(Reading::last.position, 27);

  const std::set<Beat> expected = TableBeats();
  ASSERT_EQ(expected.size(), 94u);
  std::set<Beat> seen;
  for (const auto& [beat, frames] : frames_lit) seen.insert(beat);
  for (const Beat& b : expected) {
    EXPECT_TRUE(seen.count(b)) << "position " << std::get<0>(b) << " row " << std::get<1>(b)
                               << (std::get<2>(b) == Flash::kWhite ? " white" : " red")
                               << " never flashed";
  }
  for (const Beat& b : seen) {
    EXPECT_TRUE(expected.count(b)) << "position " << std::get<0>(b) << " row "
                                   << std::get<1>(b) << " flashed, which no table says";
  }
  std::printf("%zu of the %zu flashes of the tables seen\n", seen.size(), expected.size());
}

}  // namespace
