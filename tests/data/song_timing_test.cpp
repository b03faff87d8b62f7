// A module whose patterns change speed and tempo, written by mkdata's S3M
// writer: the kit reaches each order at the moment libopenmpt itself does
// when it plays the file through its own API at the machine's rate, heard
// or not, on any card.
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/soundkit/kit_fixture.h"
#include "tools/mkdata/instruments.h"
#include "tools/mkdata/s3m_file.h"

namespace sk = soundkit;

namespace {

constexpr int kRate = 48000;
constexpr int kOrders = 9;

// Four channels at speed 6, tempo 125. Pattern 1 sets tempo 150 on its row
// 5 in channel 2, pattern 2 speed 3 on its row 20 in channel 3, pattern 3
// speed 6 and tempo 96 on its row 0; the order list plays them round
// (0 1 2 3 1 2 3 ...). Notes in channels 0 and 1 only, so the commands sit
// in channels with nothing to sound.
std::string TempoSong() {
  mkdata::Song song;
  song.title = "tempo test";
  song.channels = 4;
  song.speed = 6;
  song.tempo = 125;
  song.samples = {mkdata::Bass(16744)};
  song.fill_sample = [](uint32_t length) { return mkdata::Crash(22050, length); };
  song.fill_name = "fill";
  for (int p = 0; p < 4; ++p) {
    mkdata::Pattern pattern;
    pattern.cells.resize(static_cast<size_t>(mkdata::kRows) * song.channels);
    song.patterns.push_back(pattern);
    for (int row = 0; row < mkdata::kRows; row += 4) {
      song.At(p, row, row % 8 == 0 ? 0 : 1) = {36 + (row / 4) % 12, 1, -1, mkdata::Effect::kNone, 0};
    }
  }
  song.At(1, 5, 2) = {mkdata::kNoNote, 0, -1, mkdata::Effect::kTempo, 150};
  song.At(2, 20, 3) = {mkdata::kNoNote, 0, -1, mkdata::Effect::kSpeed, 3};
  song.At(3, 0, 2) = {mkdata::kNoNote, 0, -1, mkdata::Effect::kSpeed, 6};
  song.At(3, 0, 3) = {mkdata::kNoNote, 0, -1, mkdata::Effect::kTempo, 96};
  song.orders = {0, 1, 2, 3, 1, 2, 3, 1, 2, 3};
  const std::vector<uint8_t> bytes = mkdata::S3mFile(song, {3, 12, 6, 9}, 20000);
  return {bytes.begin(), bytes.end()};
}

// The first millisecond after the start at which each order 0..kOrders-1
// is the one playing, as libopenmpt reports it after reading that many
// frames at 48 kHz. `frames_at(ms)` says how many frames lie before ms.
template <typename FramesAt>
std::vector<int> LibopenmptOrderTimes(const std::string& file, FramesAt frames_at) {
  std::ostringstream log;
  openmpt::module song(file.data(), file.size(), log);
  std::vector<float> scratch(4096);
  std::vector<int> first(kOrders, -1);
  uint64_t read = 0;
  for (int ms = 0; first.back() < 0 && ms < 120000; ++ms) {
    const uint64_t want = frames_at(ms);
    while (read < want) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(scratch.size(), want - read));
      const size_t done = song.read(kRate, n, scratch.data());
      if (done == 0) return first;
      read += done;
    }
    const int order = song.get_current_order();
    if (order < kOrders && first[order] < 0) first[order] = ms;
  }
  return first;
}

class SongTimingTest : public KitTest {
 protected:
  // Plays the file on `card` and asks the player every virtual millisecond.
  std::vector<int> KitOrderTimes(const std::string& card, bool listening,
                                 const std::string& file) {
    BootWith(card, listening);
    MakeFile("song.s3m", file);
    pc_->Spend(3 * vpc::kNsPerMs + 417);  // start between samples
    EXPECT_EQ(sk::SoundInit(), sk::kOk);
    sk::Module* module = nullptr;
    EXPECT_EQ(sk::SoundLoadModule("SONG.S3M", &sk::kS3mPlayer, nullptr, &module), sk::kOk);
    EXPECT_EQ(sk::SoundPlayModule(module, 0), sk::kOk);
    start_ns_ = pc_->now();
    std::vector<int> first(kOrders, -1);
    for (int ms = 0; first.back() < 0 && ms < 120000; ++ms) {
      pc_->Spend(start_ns_ + static_cast<uint64_t>(ms) * vpc::kNsPerMs - pc_->now());
      sk::PlayerInfo* info = nullptr;
      EXPECT_EQ(sk::kS3mPlayer.GetInfo(&info), sk::kOk);
      if (info->position < kOrders && first[info->position] < 0) first[info->position] = ms;
    }
    EXPECT_EQ(sk::SoundStopModule(module), sk::kOk);
    EXPECT_EQ(sk::SoundFreeModule(module), sk::kOk);
    EXPECT_EQ(sk::SoundClose(), sk::kOk);
    return first;
  }

  uint64_t FramesAt(int ms) const {
    auto frame = [](uint64_t ns) { return ns * kRate / vpc::kNsPerSecond; };
    return frame(start_ns_ + static_cast<uint64_t>(ms) * vpc::kNsPerMs) - frame(start_ns_);
  }

  uint64_t start_ns_ = 0;
};

TEST_F(SongTimingTest, OrdersComeWhenLibopenmptPlaysThemHeardOrNot) {
  const std::string file = TempoSong();
  struct Case {
    const char* card;
    bool listening;
  };
  const Case cases[] = {{"none", false}, {"sb16", false}, {"sb16", true}, {"sb", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.card) + (c.listening ? " heard" : " unheard"));
    const std::vector<int> kit = KitOrderTimes(c.card, c.listening, file);
    const std::vector<int> reference =
        LibopenmptOrderTimes(file, [this](int ms) { return FramesAt(ms); });
    EXPECT_EQ(kit, reference);
  }
}

TEST_F(SongTimingTest, TheCommandsInThePatternsSetTheOrderTimes) {
  // Worked out by hand from Scream Tracker's rules: a tick lasts 2.5 /
  // tempo seconds, and a speed or tempo command holds from the first tick
  // of the row that carries it.
  //   order 0: 64 rows x 6 ticks at 125                   = 7680 ms
  //   order 1: 5 rows x 6 ticks at 125, 59 x 6 at 150     = 600 + 5900
  //   order 2: 20 rows x 6 at 150, 44 rows x 3 at 150     = 2000 + 2200
  //   order 3: 64 rows x 6 at 96                          = 10000 ms
  const std::vector<int> kit = KitOrderTimes("none", false, TempoSong());
  ASSERT_EQ(kit.size(), static_cast<size_t>(kOrders));
  const double starts[] = {0, 7680, 7680 + 6500, 7680 + 6500 + 4200,
                           7680 + 6500 + 4200 + 10000};
  for (int order = 0; order < 5; ++order) {
    EXPECT_NEAR(kit[order], starts[order], 1.5) << "order " << order;
  }
}

}  // namespace
