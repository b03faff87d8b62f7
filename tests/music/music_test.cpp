#include <functional>
#include <string_view>

#include "music/music.h"
#include "tests/soundkit/kit_fixture.h"
#include "vpc/bios.h"
#include "vpc/console.h"
#include "vpc/machine.h"
#include "vpc/runtime.h"

namespace sk = soundkit;

namespace {

std::string Config(int16_t device, uint16_t mixing_rate = sk::kDefaultMixingRate) {
  sk::SoundConfig c;
  c.device = device;
  c.mixing_rate = mixing_rate;
  const auto bytes = sk::EncodeConfig(c);
  return std::string(bytes.begin(), bytes.end());
}

std::string Mod(const std::string& tag = "M.K.", int channels = 4) {
  return testmod::WriteMod(testmod::SteadySong(channels, 6, 125, {0, 1}), tag);
}

class MusicTest : public KitTest {
 protected:
  void SetUp() override { BootWith("", false); }

  // Runs `body` as the program would; the exit code, or -1 when it returned.
  int Run(const std::function<void()>& body) {
    testing::internal::CaptureStderr();
    int code = -1;
    try {
      body();
    } catch (const vpc::ProgramEnd& end) {
      code = end.exit_code;
    }
    stderr_ = testing::internal::GetCapturedStderr();
    return code;
  }

  std::string stderr_;
};

}  // namespace

TEST_F(MusicTest, FailuresEndInTextModeWithTheKitsMessage) {
  struct Case {
    const char* what;
    std::string config;  // empty: no MIDAS.CFG
    std::string module;  // empty: no module file
    uint32_t memory;
    const char* message;
  };
  std::string unmarked = Mod();
  unmarked.replace(1080, 4, "ABCD");
  std::string s3m = testmod::WriteS3m(testmod::SteadySong(4, 6, 125, {0}));
  s3m.resize(1083, '\0');
  const Case cases[] = {
      {"missing config", "", Mod(), 0, "MIDAS Error: File does not exist"},
      {"short config", Config(-1).substr(0, 13), Mod(), 0, "MIDAS Error: Unexpected end of file"},
      {"absent card", Config(0), Mod(), 0, "MIDAS Error: Sound Device hardware failure"},
      {"no such device", Config(9), Mod(), 0, "MIDAS Error: Invalid function arguments"},
      {"mixing rate 0", Config(-1, 0), Mod(), 0, "MIDAS Error: Invalid function arguments"},
      {"garbage config", std::string(14, '\xA5'), Mod(), 0,
       "MIDAS Error: Invalid function arguments"},
      {"missing module", Config(-1), "", 0, "MIDAS Error: File does not exist"},
      {"module of 1083 bytes", Config(-1), Mod().substr(0, 1083), 0,
       "MIDAS Error: Unexpected end of file"},
      {"S3M of 1083 bytes", Config(-1), s3m, 0, "MIDAS Error: Unexpected end of file"},
      {"no mark", Config(-1), unmarked, 0, "Error: Unknown module format"},
      {"no memory for the header", Config(-1), Mod(), 1000,
       "MIDAS Error: Out of conventional memory"},
      {"no memory for the module", Config(-1), Mod(), 2000,
       "MIDAS Error: Out of conventional memory"},
  };
  // The screen the failure finds: graphics, monochrome text, 50-row text.
  struct Screen {
    uint8_t mode;
    bool rows50;
  };
  const Screen screens[] = {{0x13, false}, {7, false}, {3, true}};
  size_t run = 0;
  for (const Case& c : cases) {
    vpc::Settings settings;
    if (c.memory != 0) settings.memory_bytes = c.memory;  // 0: the default
    const Screen& screen = screens[run++ % std::size(screens)];
    Boot(settings, screen.mode, screen.rows50);
    sk::SoundStartup();
    if (!c.config.empty()) MakeFile("MIDAS.CFG", c.config);
    if (!c.module.empty()) MakeFile("qwdmus.dat", c.module);
    vpc::console::SetTextAttr(0x2C);  // as an option's announcement leaves it
    EXPECT_EQ(Run([] { music::StartMusic("qwdmus.dat"); }), 0) << c.what;
    // Whatever the screen was, the message stands in BIOS mode 3, 80 × 25.
    EXPECT_TRUE(pc_->vga().IsTextMode()) << c.what;
    EXPECT_EQ(vpc::bios::GetVideoMode().mode, 3) << c.what;
    EXPECT_EQ(vpc::bios::GetVideoMode().columns, 80) << c.what;
    EXPECT_EQ(vpc::bios::DataByte(vpc::bios::kDataRowsMinusOne), 24) << c.what;
    EXPECT_EQ(RowText(1), c.message) << c.what;
    EXPECT_EQ(RowText(2), "") << c.what;
    // In the fresh mode's light grey on black, not the colours the program had set.
    const int last = static_cast<int>(std::string_view(c.message).size());
    EXPECT_EQ(AttrAt(1, 1), 0x07) << c.what;
    EXPECT_EQ(AttrAt(last, 1), 0x07) << c.what;
    EXPECT_NE(stderr_.find(c.message), std::string::npos) << c.what << ": " << stderr_;
    // The kit was shut down before the message: it can start again.
    EXPECT_FALSE(sk::SoundPlaying()) << c.what;
    EXPECT_EQ(sk::SoundSetDefaults(), sk::kOk);
    EXPECT_EQ(sk::SoundInit(), sk::kOk) << c.what;
    EXPECT_EQ(sk::SoundClose(), sk::kOk);
    std::filesystem::remove(dir_ + "/MIDAS.CFG");
    std::filesystem::remove(dir_ + "/qwdmus.dat");
  }
}

TEST_F(MusicTest, PlaysEachMarkWithItsPlayer) {
  struct Case {
    std::string module;
    const sk::Player* player;
  };
  std::string both = testmod::WriteS3m(testmod::SteadySong(4, 6, 125, {0}));
  both.resize(1200, '\0');
  both.replace(1080, 4, "M.K.");
  const Case cases[] = {
      {Mod(), &sk::kModPlayer},
      {Mod("8CHN", 8), &sk::kModPlayer},
      {Mod("16CH", 16), &sk::kModPlayer},
      {both, &sk::kS3mPlayer},
      {testmod::WriteMtm(testmod::SteadySong(4, 6, 125, {0, 1})), &sk::kMtmPlayer},
  };
  for (const Case& c : cases) {
    BootWith("", false);
    MakeFile("midas.cfg", Config(-1));
    MakeFile("QWDMUS1.DAT", c.module);
    ASSERT_EQ(Run([] { music::StartMusic("qwdmus1.dat"); }), -1) << stderr_;
    EXPECT_TRUE(sk::SoundPlaying());
    EXPECT_EQ(music::CurrentPlayer, c.player);
    EXPECT_NE(music::CurrentModule, nullptr);
    EXPECT_EQ(sk::SoundDeviceInUse().device, 3);  // detected: the default card
    pc_->Spend(2 * vpc::kNsPerSecond);
    sk::PlayerInfo* info = nullptr;
    ASSERT_EQ(music::CurrentPlayer->GetInfo(&info), sk::kOk);
    EXPECT_EQ(info->position, 0);
    EXPECT_EQ(info->row, 16);  // 2 s of 120 ms rows
    const uint32_t free_playing = pc_->heap().FreeBytes();
    ASSERT_EQ(Run(music::StopMusic), -1) << stderr_;
    EXPECT_FALSE(sk::SoundPlaying());
    EXPECT_GT(pc_->heap().FreeBytes(), free_playing);
    EXPECT_EQ(pc_->heap().FreeBytes(), pc_->heap().size());
  }
}

TEST_F(MusicTest, StopIfPlayingOnlyStopsPlayingMusic) {
  MakeFile("MIDAS.CFG", Config(-1));
  MakeFile("qwdmus.dat", Mod());
  EXPECT_EQ(Run(music::StopMusicIfPlaying), -1);  // before StartMusic
  EXPECT_EQ(stderr_, "");
  ASSERT_EQ(Run([] { music::StartMusic("qwdmus.dat"); }), -1);
  ASSERT_EQ(Run(music::StopMusicIfPlaying), -1);
  EXPECT_FALSE(sk::SoundPlaying());
  EXPECT_EQ(Run(music::StopMusicIfPlaying), -1);  // after the stop
  EXPECT_EQ(stderr_, "");
  EXPECT_EQ(RowText(1), "");
}

TEST_F(MusicTest, RunTimeErrorStopStopsTheMusicFirst) {
  MakeFile("MIDAS.CFG", Config(-1));
  MakeFile("qwdmus.dat", Mod());
  ASSERT_EQ(Run([] { music::StartMusic("qwdmus.dat"); }), -1);
  EXPECT_EQ(Run([] { vpc::rt::OpenOrStop("nothere.dat"); }), 2);
  EXPECT_FALSE(sk::SoundPlaying());
}

TEST_F(MusicTest, LongFileNamesAreCut) {
  MakeFile("MIDAS.CFG", Config(-1));
  EXPECT_EQ(Run([] { music::StartMusic(std::string(300, 'a')); }), 0);
  EXPECT_EQ(RowText(1), "MIDAS Error: File does not exist");
}
