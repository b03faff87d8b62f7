#include <cmath>
#include <utility>

#include "tests/soundkit/kit_fixture.h"
#include "vpc/machine.h"

namespace sk = soundkit;

namespace {

constexpr uint64_t kMs = vpc::kNsPerMs;

// Three orders (patterns 0, 1, 2). Order 0 plays at speed 6, tempo 125
// (a row is 6 ticks of 20 ms); order 1 sets speed 3 and tempo 150 on its
// first row (3 ticks of 16.667 ms); order 2 breaks off after its row 9 with
// a jump back to order 1, which the song then loops on.
testmod::Song TimedSong() {
  testmod::Song song = testmod::SteadySong(4, 6, 125, {0, 1, 2});
  song.At(1, 0, 2) = {0, 0, 0x0F, 3};
  song.At(1, 0, 3) = {0, 0, 0x0F, 150};
  song.At(2, 9, 1) = {0, 0, 0x0B, 1};
  for (int p = 0; p < 3; ++p) {
    for (int r = 0; r < 64; r += 4) song.At(p, r, r % 3 + 1).note = 30, song.At(p, r, r % 3 + 1).instrument = 1;
  }
  return song;
}

struct Position {
  int order, row;
  bool operator==(const Position&) const = default;
};

// Where the song is `frames` after it started, by the tempo arithmetic:
// 48000 frames a second, a tick of 2.5 / tempo seconds, a row heard from
// its first tick's first frame on. A new tempo holds from the tick after
// the one that sets it; a new speed from the row that sets it.
Position Expected(uint64_t frames) {
  if (frames > 0) --frames;
  const uint64_t row0 = 6 * 960, row1 = 3 * 800;
  if (frames < 64 * row0) return {0, static_cast<int>(frames / row0)};
  frames -= 64 * row0;
  // Order 1's first tick still runs at tempo 125: 160 frames longer.
  if (frames < 960) return {1, 0};
  frames -= 960 - 800;
  // From here: order 1 (64 rows), order 2 (rows 0..9), round again.
  const uint64_t lap = 74 * row1;
  const uint64_t row = (frames % lap) / row1;
  return row < 64 ? Position{1, static_cast<int>(row)} : Position{2, static_cast<int>(row - 64)};
}

uint64_t FrameAt(uint64_t ns) { return ns * 48000 / vpc::kNsPerSecond; }

class PlaybackTest : public KitTest {
 protected:
  // Plays the song on `card` and reads the player's position at each time
  // of `at_ms` (from the start of playing).
  std::vector<Position> Play(const std::string& card, bool listening,
                             const std::vector<uint64_t>& at_ms) {
    BootWith(card, listening);
    MakeFile("song.mod", testmod::WriteMod(TimedSong()));
    pc_->Spend(7 * kMs + 123);  // start between frames and samples
    EXPECT_EQ(sk::SoundInit(), sk::kOk);
    sk::Module* module = nullptr;
    EXPECT_EQ(sk::SoundLoadModule("SONG.MOD", &sk::kModPlayer, nullptr, &module), sk::kOk);
    EXPECT_EQ(sk::SoundPlayModule(module, 0), sk::kOk);
    start_ns_ = pc_->now();
    std::vector<Position> seen;
    for (uint64_t ms : at_ms) {
      pc_->Spend(start_ns_ + ms * kMs - pc_->now());
      sk::PlayerInfo* info = nullptr;
      EXPECT_EQ(sk::kModPlayer.GetInfo(&info), sk::kOk);
      seen.push_back({info->position, info->row});
    }
    EXPECT_EQ(sk::SoundStopModule(module), sk::kOk);
    EXPECT_EQ(sk::SoundFreeModule(module), sk::kOk);
    EXPECT_EQ(sk::SoundClose(), sk::kOk);
    return seen;
  }

  uint64_t start_ns_ = 0;
};

const std::vector<uint64_t> kTimes = {
    0,    1,    60,   119,  121,  7559, 7679, 7681, 7700, 7729,
    7731, 8000, 9000, 10879, 10884, 10910, 11000, 11383, 11384, 11434, 13000, 30001};

}  // namespace

TEST_F(PlaybackTest, PositionsFollowTheTempoInVirtualTime) {
  const std::vector<Position> seen = Play("none", false, kTimes);
  ASSERT_EQ(seen.size(), kTimes.size());
  for (size_t i = 0; i < kTimes.size(); ++i) {
    const uint64_t frames = FrameAt(start_ns_ + kTimes[i] * kMs) - FrameAt(start_ns_);
    const Position want = Expected(frames);
    EXPECT_EQ(seen[i], want) << kTimes[i] << " ms: order " << seen[i].order << " row "
                             << seen[i].row << ", expected " << want.order << " row "
                             << want.row;
  }
}

TEST_F(PlaybackTest, SamePositionsHeardOrNotOnAnyDevice) {
  const std::vector<Position> silent = Play("none", false, kTimes);
  EXPECT_EQ(Play("none", false, kTimes), silent);
  EXPECT_EQ(Play("sb16", false, kTimes), silent);
  EXPECT_EQ(Play("sb16", true, kTimes), silent);
  EXPECT_FALSE(heard_.empty());
  EXPECT_EQ(Play("sb", true, kTimes), silent);
  EXPECT_EQ(Play("none", true, kTimes), silent);
}

TEST_F(PlaybackTest, EachCardSoundsWithItsCharacter) {
  struct Stats {
    double energy = 0;
    bool channels_differ = false;
    size_t levels = 0;  // distinct sample values
  };
  auto listen = [&](const std::string& card) {
    Play(card, true, {3000});
    Stats s;
    std::vector<bool> seen(65536);
    for (size_t i = 0; i + 1 < heard_.size(); i += 2) {
      s.energy += std::abs(static_cast<double>(heard_[i]));
      if (heard_[i] != heard_[i + 1]) s.channels_differ = true;
      if (!seen[heard_[i] + 32768]) ++s.levels, seen[heard_[i] + 32768] = true;
    }
    return s;
  };
  const Stats sb16 = listen("sb16");
  const Stats sb = listen("sb");
  const Stats none = listen("none");
  EXPECT_GT(sb16.energy, 0);
  EXPECT_TRUE(sb16.channels_differ);  // the song's channels are panned apart
  EXPECT_GT(sb.energy, 0);
  EXPECT_FALSE(sb.channels_differ);   // a mono card
  EXPECT_EQ(none.energy, 0);
  EXPECT_FALSE(none.channels_differ);
  // 8 bits at 22 kHz, slid linearly up to 48 kHz: between its levels only
  // the slides' steps, far fewer values than a 16-bit card gives.
  EXPECT_LT(sb.levels, sb16.levels);
}

TEST_F(PlaybackTest, StopAndCloseEndTheSound) {
  BootWith("sb16", true);
  MakeFile("song.mod", testmod::WriteMod(TimedSong()));
  ASSERT_EQ(sk::SoundInit(), sk::kOk);
  sk::Module* module = nullptr;
  ASSERT_EQ(sk::SoundLoadModule("song.mod", &sk::kModPlayer, nullptr, &module), sk::kOk);
  EXPECT_FALSE(sk::SoundPlaying());
  ASSERT_EQ(sk::SoundPlayModule(module, 0), sk::kOk);
  EXPECT_TRUE(sk::SoundPlaying());
  EXPECT_EQ(sk::SoundCurrentPlayer(), &sk::kModPlayer);
  pc_->Spend(500 * kMs);
  ASSERT_EQ(sk::SoundClose(), sk::kOk);  // stops the module itself
  EXPECT_FALSE(sk::SoundPlaying());
  const size_t playing = heard_.size();
  pc_->Spend(500 * kMs);
  ASSERT_GT(heard_.size(), playing);
  for (size_t i = playing; i < heard_.size(); ++i) ASSERT_EQ(heard_[i], 0) << i;
  EXPECT_EQ(sk::SoundClose(), sk::kOk);  // safe in any state
  EXPECT_EQ(sk::SoundFreeModule(module), sk::kOk);
}
