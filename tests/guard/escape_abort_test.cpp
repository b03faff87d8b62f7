/*
 * Drives the two escape checks with scripted keys on the virtual machine and judges them by how
 * they end and what they leave on screen. Each test scripts its keys with Start, spends virtual
 * time so that they are waiting, then calls the check through EndOf, which gives -1 when the call
 * returned and the exit code when the program ended. What happened in between is read back from
 * the recorded screens, so the order and timing of fade, text and restart can be measured.
 */
#include "guard/escape_abort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "music/music.h"
#include "screenlib/fonts.h"
#include "screenlib/palette.h"
#include "soundkit/config.h"
#include "soundkit/kit.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/module_writer.h"
#include "rtl/console.h"
#include "rtl/runtime.h"

namespace {

constexpr char kTaunt[] = "Trying to CHEAT eh?? ... Buhahahahahhahaha.......";

class EscapeAbortTest : public ShellTest {
 protected:
  // An effect's screen: mode 13h with a grey palette, the module playing.
  void PlayingEffect() {
    soundkit::SoundConfig config;
    config.device = -1;
    const auto bytes = soundkit::EncodeConfig(config);
    MakeFile("MIDAS.CFG", std::string(bytes.begin(), bytes.end()));
    MakeFile("qwdmus.dat", testmod::WriteMod(testmod::SteadySong(4, 6, 125, {0, 1}), "M.K."));
    music::StartMusic("qwdmus.dat");
    ASSERT_TRUE(soundkit::SoundPlaying());
    palette::SetMode13h();
    palette::Palette256 grey;
    // The level must not be zero: the fade is timed by the first all-zero DAC, so the screen may
    // not start out black.
    grey.fill(40);
    palette::SetDacPalette(grey);
  }
  // Lets the scripted keys arrive, as an effect's frames would.
  void Run(double until_ms) { pc_->Spend(static_cast<uint64_t>((until_ms - NowMs()) * vpc::kNsPerMs)); }
};

TEST_F(EscapeAbortTest, OtherKeysAreDroppedWholeAndTheCallReturns) {
  for (const char* keys : {"", "0.1:a", "0.1:Down", "0.1:a,Down,F1,Enter,Space 0.2:Left"}) {
    SCOPED_TRACE(keys);
    Start(std::string(keys));
    Run(500);
    const double before = NowMs();
    EXPECT_EQ(EndOf(escape_abort::CheckEscape), -1);
    // Under 1 ms of virtual time: the check waits for neither a key nor a frame.
    EXPECT_LT(NowMs() - before, 1);
    // Not even the scan code half of an arrow is left for anyone.
    EXPECT_FALSE(rtl::console::KeyPressed());
  }
}

TEST_F(EscapeAbortTest, EscAfterOtherKeysFadesStopsTheMusicTauntsAndRestarts) {
  for (const char* keys : {"0.1:Esc", "0.1:a,Down,b,Esc", "0.1:Down 0.2:Esc,Esc"}) {
    SCOPED_TRACE(keys);
    Start(keys);
    PlayingEffect();
    Run(500);
    rtl::console::SetTextAttr(0x3A);  // whatever the console holds
    const double pressed = NowMs();
    EXPECT_EQ(EndOf(escape_abort::CheckEscape), vpc::kRestartExitCode);
    EXPECT_FALSE(soundkit::SoundPlaying());

    // The fade: 64 frames from the effect's grey to black, still in 13h.
    const TextScreen* black = FirstScreen(
        [](const TextScreen& s) {
          return s.mode == "13h" && std::all_of(s.dac.begin(), s.dac.end(), [](uint8_t v) { return v == 0; });
        },
        pressed);
    ASSERT_NE(black, nullptr);
    // 64 frames at 70.086 Hz are about 913 ms, give or take one frame.
    EXPECT_NEAR(black->Ms() - pressed, 64 * 1000.0 / 70.086, kFrameMs);

    const TextScreen* taunt = FirstScreen([](const TextScreen& s) { return s.Row(1) == kTaunt; });
    ASSERT_NE(taunt, nullptr);
    EXPECT_EQ(taunt->mode, "text80x25");
    // 49 is the length of kTaunt; the attribute set before the call has to survive the change to
    // text mode.
    EXPECT_TRUE(taunt->AttrIs(1, 1, 49, 0x3A));
    for (int row = 2; row <= 25; ++row) EXPECT_EQ(taunt->Row(row), "") << row;
    EXPECT_EQ(taunt->cursor_row, 2);
    EXPECT_GT(taunt->Ms(), black->Ms());
    // 2500 ms, then the restart's half second of dark screen.
    EXPECT_GE(NowMs() - taunt->Ms(), 2500);
    EXPECT_LE(NowMs() - taunt->Ms(), 3000 + kFrameMs);
  }
}

TEST_F(EscapeAbortTest, TheScrollerFontIsReleasedBeforeText) {
  Start("0.1:x,Esc");
  std::string glyphs(20, 'H');
  glyphs += std::string{'A', 2, 2} + std::string(4, '\x05');
  MakeFile("qwdfnt2.001", glyphs);
  fonts::Scroller.Load("qwdfnt2");
  ASSERT_TRUE(fonts::Scroller['A'].loaded);
  // Taken while the font is held, so the larger value afterwards shows that its memory came back,
  // not just that the loaded flag was cleared.
  const uint32_t free_with_font = rtl::MaxAvail();
  palette::SetMode13h();
  Run(500);
  EXPECT_EQ(EndOf(escape_abort::CheckEscapeFreeFont), vpc::kRestartExitCode);
  EXPECT_FALSE(fonts::Scroller['A'].loaded);
  EXPECT_GT(rtl::MaxAvail(), free_with_font);
  EXPECT_NE(FirstScreen([](const TextScreen& s) { return s.Row(1) == kTaunt; }), nullptr);
}

}  // namespace
