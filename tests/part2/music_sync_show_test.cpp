/*
 * Runs the music-synchronised scene against two kinds of player. A scripted one hands it a chosen
 * position and row at each call, and the test uses that call as the border between passes: it
 * collects what the pass before left on the screen and in colour 69, then wipes both records. The
 * expected drawings, flashes and frame counts are compared pass by pass. Other tests push Esc, let
 * the player fail, or play a generated module through the kit, to check how the scene ends and
 * what it leaves loaded or playing.
 */
#include "part2/music_sync_show.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>
#include <string>
#include <vector>

#include "screenlib/fonts.h"
#include "tests/support/data_files.h"
#include "tests/part2/part2_fixture.h"
#include "tests/support/module_writer.h"
#include "rtl/runtime.h"

namespace {

// The glyphs of the test font are single pixels, each of its own colour,
// so that the screen tells which glyph went where.
const std::string kGlyphs = "123456AB";
// Colours run from 100 for '1' to 107 for 'B', so a drawn glyph is never 0, the colour of the
// wiped screen, nor 69, the flash colour. The character must be in kGlyphs.
uint8_t GlyphColour(char c) { return static_cast<uint8_t>(100 + kGlyphs.find(c)); }

struct Drawn {
  char glyph;
  int x, y;
  bool operator==(const Drawn&) const = default;
  // Orders by glyph, then x, then y, so that two lists of the same drawings compare equal whatever
  // order they were drawn or written in.
  bool operator<(const Drawn& o) const {
    return std::tie(glyph, x, y) < std::tie(o.glyph, o.x, o.y);
  }
};

enum class Flash { kNone, kWhite, kRed };

// A player that reports a scripted position and row, one a call, and lets
// the test look at what the pass before the call did.
struct ScriptedPlayer {
  static inline std::vector<soundkit::PlayerInfo> script;
  static inline size_t next = 0;
  static inline std::function<void()> on_call;
  static inline soundkit::PlayerInfo info;
  static int GetInfo(soundkit::PlayerInfo** out) {
    if (on_call) on_call();
    // Calls past the end repeat the last entry. A script whose last entry does not end the scene
    // would therefore keep it looping.
    info = script[std::min(next, script.size() - 1)];
    ++next;
    *out = &info;
    return 0;
  }
};
const soundkit::Player kScriptedPlayer{"scripted", "mod", nullptr, ScriptedPlayer::GetInfo};

class MusicSyncShowTest : public Part2Test {
 protected:
  void SetUp() override {
    Part2Test::SetUp();
    Prepare();
  }
  // Also called after a second Boot, which starts in mode 3 by default: the scene needs its font
  // file, mode 13h and the frame watcher again, and the static script must start from entry 0.
  void Prepare() {
    std::vector<data_files::Glyph> glyphs;
    for (char c : kGlyphs) {
      const uint8_t colour = GlyphColour(c);
      glyphs.push_back({static_cast<uint8_t>(c), 1, 1, [colour](int, int) { return colour; }});
    }
    MakeFile("qwdfnt1.fnt", data_files::GlyphFile(glyphs));
    palette::SetMode13h();
    ScriptedPlayer::script.clear();
    ScriptedPlayer::next = 0;
    ScriptedPlayer::on_call = nullptr;
    // Frames as they end: whether colour 69 was lit, and how.
    Watch([this](const vpc::host::Frame&) {
      const auto& dac = pc_->vga().dac();
      // The DAC holds three bytes a colour, each 0 to 63, so colour 69 starts at byte 207.
      const uint8_t r = dac[69 * 3], g = dac[69 * 3 + 1], b = dac[69 * 3 + 2];
      lit_.push_back(r == 63 && g == 63 && b == 63 ? Flash::kWhite
                     : r == 63 && g == 0 && b == 0 ? Flash::kRed
                                                   : Flash::kNone);
    });
  }
  void TearDown() override {
    // The hook is static and outlives the test, while the lambdas put in it refer to the test's
    // locals and fixture; it has to go before they do.
    ScriptedPlayer::on_call = nullptr;
    Part2Test::TearDown();
  }

  // What each pass of the scene drew and flashed, for one pass a script
  // entry; the last entry must end the scene.
  struct Pass {
    std::vector<Drawn> drawn;
    Flash flash = Flash::kNone;
    int frames = 0;  // frames that ended during the pass
  };
  // Each GetInfo call closes the pass before it. The first call, with next still 0, has no pass to
  // close and only wipes the screen and the frame list; the last pass has no call after it and is
  // collected once the scene returns. A script of n entries thus gives n passes.
  std::vector<Pass> RunScript(const std::vector<soundkit::PlayerInfo>& script) {
    ScriptedPlayer::script = script;
    music::CurrentPlayer = &kScriptedPlayer;
    std::vector<Pass> passes;
    ScriptedPlayer::on_call = [&] {
      if (ScriptedPlayer::next > 0) passes.push_back(PassSinceLastCall());
      std::fill(Screen(), Screen() + 64000, 0);
      lit_.clear();
    };
    music_sync::MusicSyncShow();
    passes.push_back(PassSinceLastCall());
    return passes;
  }

  Pass PassSinceLastCall() {
    Pass p;
    for (int i = 0; i < 64000; ++i) {
      // Turns a pixel back into a drawing: offset 19325 holding colour 105 is glyph '6' at x 125,
      // y 60. A colour outside 100 to 107 would index past kGlyphs.
      if (Screen()[i] != 0) p.drawn.push_back({kGlyphs[Screen()[i] - 100], i % 320, i / 320});
    }
    std::sort(p.drawn.begin(), p.drawn.end());
    // The unlit frames around a flash are passed over; with two colours in one pass the later
    // would win.
    for (Flash f : lit_) {
      if (f != Flash::kNone) p.flash = f;
    }
    p.frames = static_cast<int>(lit_.size());
    return p;
  }

  std::vector<Flash> lit_;
};

std::vector<Drawn> Sorted(std::vector<Drawn> d) {
  std::sort(d.begin(), d.end());
  return d;
}

const std::vector<Drawn> kBothB = {{'B', 124, 23}, {'B', 124, 93}};
const std::vector<Drawn> kSix = {{'6', 125, 60}};

}  // namespace

TEST_F(MusicSyncShowTest, EachPassDrawsAndFlashesWhatItsPositionAndRowCallFor) {
  struct Case {
    uint16_t position, row;
    std::vector<Drawn> drawn;
    Flash flash;
  };
  // The rows of a position need not run forward: 17 is read at 56, 58, 60, 62 and then 0. What a
  // pass shows has to follow from its own reading, not from the one before.
  const Case cases[] = {
      {0, 0, {}, Flash::kNone},
      {1, 16, {}, Flash::kNone},
      {2, 0, {{'2', 125, 60}}, Flash::kNone},
      {3, 5, {{'3', 145, 90}}, Flash::kNone},
      {4, 0, {{'B', 125, 23}}, Flash::kNone},
      {5, 0, {{'6', 125, 60}}, Flash::kNone},
      {6, 0, {{'B', 125, 93}}, Flash::kNone},
      {7, 0, {{'A', 119, 93}}, Flash::kNone},
      {8, 26, kBothB, Flash::kNone},
      {9, 0, {{'4', 125, 60}}, Flash::kNone},
      {10, 32, {{'A', 119, 93}}, Flash::kNone},
      {11, 0, {{'B', 124, 24}, {'B', 124, 93}}, Flash::kNone},
      {11, 32, {{'B', 124, 24}, {'B', 124, 93}}, Flash::kWhite},
      {11, 56, {{'B', 124, 24}, {'B', 124, 93}}, Flash::kRed},
      {12, 0, {{'5', 116, 60}}, Flash::kWhite},
      {12, 14, {{'5', 116, 60}}, Flash::kNone},
      {13, 8, {{'A', 119, 93}}, Flash::kRed},
      {13, 16, {{'A', 119, 93}}, Flash::kWhite},
      {14, 14, {{'B', 119, 27}, {'B', 124, 93}, {'6', 125, 60}}, Flash::kNone},
      {14, 26, {{'B', 119, 27}, {'B', 124, 93}, {'B', 124, 23}}, Flash::kNone},
      {14, 48, {{'B', 119, 27}, {'B', 124, 93}}, Flash::kWhite},
      {15, 46, kSix, Flash::kNone},
      {15, 24, {}, Flash::kRed},
      {16, 56, {}, Flash::kRed},
      {16, 58, kBothB, Flash::kNone},
      {17, 56, {}, Flash::kRed},
      {17, 58, kBothB, Flash::kRed},
      {17, 60, {}, Flash::kRed},
      {17, 62, {}, Flash::kRed},
      {17, 0, {}, Flash::kWhite},
      {18, 0, {}, Flash::kNone},
      {19, 14, kSix, Flash::kNone},
      {20, 58, kBothB, Flash::kNone},
      {21, 0, {}, Flash::kNone},
      {21, 46, kSix, Flash::kNone},
      {21, 48, {}, Flash::kWhite},
      {21, 40, {}, Flash::kRed},
      {22, 8, {}, Flash::kRed},
      {23, 14, kSix, Flash::kNone},
      {24, 32, {}, Flash::kWhite},
      {24, 60, {}, Flash::kNone},
      {25, 60, {}, Flash::kRed},
      {25, 26, kBothB, Flash::kNone},
      {26, 0, {}, Flash::kNone},
      {26, 26, {}, Flash::kNone},
      {28, 0, {}, Flash::kNone},
      {40, 58, {}, Flash::kNone},
  };
  std::vector<soundkit::PlayerInfo> script;
  for (const Case& c : cases) script.push_back({c.position, 0, c.row});
  // Only 27 itself ends the scene. Positions 28 and 40 are among the cases above, and the pass
  // count below would come up short if either stopped it.
  script.push_back({27, 0, 0});
  const std::vector<Pass> passes = RunScript(script);
  // An assertion, since the loop below indexes passes by case.
  ASSERT_EQ(passes.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string where = "position " + std::to_string(c.position) + ", row " +
                              std::to_string(c.row);
    EXPECT_EQ(passes[i].drawn, Sorted(c.drawn)) << where;
    EXPECT_EQ(passes[i].flash, c.flash) << where;
    // A pass is a frame; a flash holds it for 100 ms, seven frames more.
    EXPECT_EQ(passes[i].frames, c.flash == Flash::kNone ? 1 : 8) << where;
  }
  EXPECT_EQ(passes.back().drawn, std::vector<Drawn>{}) << "position 27 draws nothing";
}

TEST_F(MusicSyncShowTest, TheSceneEndsAtPositionTwentySevenWithoutLookingForEsc) {
  struct Case {
    uint16_t esc_at_position;
    int exit_code;  // -1: the scene returned
  };
  const Case cases[] = {{27, -1}, {26, vpc::kRestartExitCode}, {3, vpc::kRestartExitCode}};
  for (const Case& c : cases) {
    Boot(vpc::Settings{});
    Prepare();
    // The entry after 27 is there to be left unread: four calls use up entries 0 to 3, and a fifth
    // would show that the scene had gone on.
    ScriptedPlayer::script = {{0, 0, 0}, {3, 0, 0}, {26, 0, 0}, {27, 0, 0}, {5, 0, 0}};
    // Set after Boot, whose StartKit puts CurrentPlayer back to null.
    music::CurrentPlayer = &kScriptedPlayer;
    ScriptedPlayer::on_call = [&] {
      // The hook runs before next moves on, so this is the entry about to be reported, and the Esc
      // is waiting when the scene gets that position.
      if (ScriptedPlayer::script[ScriptedPlayer::next].position == c.esc_at_position) {
        pc_->keyboard().Push({0x01, 27});
      }
    };
    const uint32_t free_before = rtl::MaxAvail();
    EXPECT_EQ(ExitCodeOf(music_sync::MusicSyncShow), c.exit_code) << c.esc_at_position;
    if (c.exit_code == -1) {
      EXPECT_EQ(ScriptedPlayer::next, 4u) << "the pass at 27 is the last";
      EXPECT_TRUE(pc_->keyboard().Available()) << "the Esc is never read";
      EXPECT_TRUE(fonts::Picture['A'].loaded) << "the font stays loaded";
      EXPECT_LT(rtl::MaxAvail(), free_before);
    } else {
      EXPECT_EQ(shown_top_row_, "Trying to CHEAT eh?? ... Buhahahahahhahaha.......");
    }
  }
}

TEST_F(MusicSyncShowTest, AFailingPlayerEndsTheProgramWithTheKitsMessage) {
  // Static, because CurrentPlayer still points at it after the test body, until the kit is next
  // started.
  static const soundkit::Player failing{"failing", "mod", nullptr,
                                        [](soundkit::PlayerInfo**) { return 1; }};
  music::CurrentPlayer = &failing;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ExitCodeOf(music_sync::MusicSyncShow), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(pc_->vga().IsTextMode());
  EXPECT_EQ(RowText(1), "MIDAS Error: Undefined error");
}

// The real thing: a module played by the kit, its order list long enough
// to reach position 27 or not.
class MusicSyncSongTest : public Part2Test {
 protected:
  // The order list names pattern 0 throughout, so only its length matters: 30 orders give
  // positions 0 to 29, 20 stop at 19, short of 27.
  void StartSong(int orders) {
    MakeFile("MIDAS.CFG", data_files::MidasConfig());
    MakeFile("qwdfnt1.fnt", data_files::GlyphFile({{'2', 1, 1, [](int, int) { return 7; }}}));
    // Speed 1 at tempo 250: a row lasts 10 ms, an order 640 ms.
    MakeFile("qwdmus1.dat", testmod::WriteMod(testmod::SteadySong(
                                4, 1, 250, std::vector<uint8_t>(orders, 0))));
    palette::SetMode13h();
    music::StartMusic("qwdmus1.dat");
  }
};

TEST_F(MusicSyncSongTest, ASongThatReachesPositionTwentySevenEndsTheScene) {
  StartSong(30);
  const uint64_t start = pc_->now();
  music_sync::MusicSyncShow();
  // The virtual clock counts nanoseconds. 27 × 0.64 is 17.28 s, so the scene must take between
  // 17.18 and 17.38 s.
  const double seconds = (pc_->now() - start) / 1e9;
  soundkit::PlayerInfo* info = nullptr;
  ASSERT_EQ(music::CurrentPlayer->GetInfo(&info), 0);
  EXPECT_EQ(info->position, 27);
  // 27 orders of 640 ms, less a row or a frame, plus the flashes of
  // positions 11 to 25 that held passes up.
  EXPECT_GT(seconds, 27 * 0.64 - 0.1);
  EXPECT_LT(seconds, 27 * 0.64 + 0.1);
  EXPECT_EQ(Screen()[320 * 60 + 125], 7) << "position 2 drew its glyph";
  EXPECT_TRUE(soundkit::SoundPlaying());
}

TEST_F(MusicSyncSongTest, ASongThatNeverReachesItRunsUntilEsc) {
  // Boot comes first, as it clears the current module and player that StartSong sets. The 20
  // orders last 12.8 s, so the Esc at 60 s comes long after one run through the list.
  Boot(KeyAt(60, 27, 0x01));
  Watch();
  StartSong(20);
  EXPECT_EQ(ExitCodeOf(music_sync::MusicSyncShow), vpc::kRestartExitCode);
  EXPECT_GE(pc_->now(), 60'000'000'000u);
  EXPECT_FALSE(soundkit::SoundPlaying());
  EXPECT_EQ(shown_top_row_, "Trying to CHEAT eh?? ... Buhahahahahhahaha.......");
}
