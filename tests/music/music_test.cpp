#include <functional>
#include <string_view>

#include "music/music.h"
#include "tests/soundkit/kit_fixture.h"
#include "vpc/bios.h"
#include "rtl/console.h"
#include "vpc/machine.h"
#include "rtl/runtime.h"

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
    rtl::console::SetTextAttr(0x2C);  // as an option's announcement leaves it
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
  EXPECT_EQ(Run([] { rtl::OpenOrStop("nothere.dat"); }), 2);
  EXPECT_FALSE(sk::SoundPlaying());
}

TEST_F(MusicTest, LongFileNamesAreCut) {
  MakeFile("MIDAS.CFG", Config(-1));
  EXPECT_EQ(Run([] { music::StartMusic(std::string(300, 'a')); }), 0);
  EXPECT_EQ(RowText(1), "MIDAS Error: File does not exist");
}

// Modules of the three formats, each well formed and then damaged the ways
// real files come damaged: cut short at the header, in the pattern data or
// in the sample data, an order list that names a pattern the file lacks,
// a header count no file can have.
namespace {

std::vector<uint8_t> Orders(int count) {
  std::vector<uint8_t> orders;
  for (int i = 0; i < count; ++i) orders.push_back(static_cast<uint8_t>(i));
  return orders;
}
// Two 4-channel patterns: 1084 + 2 x 1024 bytes of patterns, then 32 of
// sample data.
std::string GoodMod() { return testmod::WriteMod(testmod::SteadySong(4, 6, 125, {0, 1})); }
// Sixteen patterns, so that the file is longer than the 1084 bytes of the
// kit's header probe; the sample data ends the file.
std::string GoodS3m() { return testmod::WriteS3m(testmod::SteadySong(4, 6, 125, Orders(16))); }
// Two patterns of four tracks; the order list at 66 + 37, the sample data
// ends the file.
std::string GoodMtm() { return testmod::WriteMtm(testmod::SteadySong(4, 6, 125, {0, 1})); }

std::string Cut(std::string s, size_t size) {
  s.resize(size);
  return s;
}
std::string Poke(std::string s, size_t at, uint8_t value) {
  s[at] = static_cast<char>(value);
  return s;
}
uint16_t Word(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}
// Where the S3M's first pattern lies (its pointer follows the order list
// and the instrument pointer).
size_t S3mFirstPattern(const std::string& s) {
  return 16u * Word(s, 96 + Word(s, 32) + 2 * Word(s, 34));
}

}  // namespace

TEST_F(MusicTest, DamagedModulesEndWithTheKitsError) {
  const std::string mod = GoodMod(), s3m = GoodS3m(), mtm = GoodMtm();
  constexpr size_t kMtmOrders = 66 + 37;
  ASSERT_GT(s3m.size(), 1084u + 32 + 16);
  struct Case {
    const char* what;
    std::string module;
    const char* message;
  };
  const char* kEof = "MIDAS Error: Unexpected end of file";
  const char* kInvalid = "MIDAS Error: Invalid module file";
  const char* kPatterns = "MIDAS Error: Invalid pattern data in module";
  const Case cases[] = {
      {"MOD cut in its header", Cut(mod, 600), kEof},
      {"MOD cut in its pattern data", Cut(mod, 1084 + 1500), kEof},
      {"MOD cut in its sample data", Cut(mod, mod.size() - 10), kEof},
      {"MOD whose orders name a pattern it lacks", Poke(mod, 953, 5), kEof},
      {"MOD of no orders", Poke(mod, 950, 0), kInvalid},
      {"MOD of 200 orders", Poke(mod, 950, 200), kInvalid},
      {"MOD whose sample is louder than 64", Poke(mod, 20 + 25, 65), kInvalid},
      {"S3M cut in its header", Cut(s3m, 80), kEof},
      {"S3M cut in its pattern data", Cut(s3m, S3mFirstPattern(s3m) + 1090), kEof},
      {"S3M cut in its sample data", Cut(s3m, s3m.size() - 10), kEof},
      {"S3M whose orders name a pattern it lacks", Poke(s3m, 96 + 3, 40), kPatterns},
      {"S3M of 300 patterns", Poke(s3m, 37, 1), kInvalid},
      {"S3M of no orders", Poke(Poke(s3m, 32, 0), 33, 0), kInvalid},
      {"MTM cut in its header", Cut(mtm, 50), kEof},
      {"MTM cut in its pattern data", Cut(mtm, 1200), kEof},
      {"MTM cut in its sample data", Cut(mtm, mtm.size() - 10), kEof},
      {"MTM whose orders name a pattern it lacks", Poke(mtm, kMtmOrders + 1, 2), kPatterns},
      {"MTM of no channels", Poke(mtm, 33, 0), kInvalid},
      {"MTM of 200 rows a track", Poke(mtm, 32, 200), kInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BootWith("", false);
    MakeFile("MIDAS.CFG", Config(-1));
    MakeFile("qwdmus1.dat", c.module);
    EXPECT_EQ(Run([] { music::StartMusic("qwdmus1.dat"); }), 0);
    EXPECT_TRUE(pc_->vga().IsTextMode());
    EXPECT_EQ(RowText(1), c.message);
    EXPECT_FALSE(sk::SoundPlaying());
  }
}

TEST_F(MusicTest, IntactVariantsKeepPlaying) {
  const std::string mod = GoodMod(), s3m = GoodS3m(), mtm = GoodMtm();
  std::string mod_padded = mod + std::string(100, '\0');
  // An order list with a marker (254, skipped) in it and a pattern whose
  // pointer is 0 (an empty pattern); an MTM with a comment before its
  // samples.
  std::string s3m_marker = Poke(s3m, 96 + 2, 254);
  std::string s3m_empty = s3m;
  const size_t last_pattern_pointer = 96 + Word(s3m, 32) + 2 * Word(s3m, 34) + 2 * 15;
  s3m_empty[last_pattern_pointer] = s3m_empty[last_pattern_pointer + 1] = 0;
  std::string mtm_comment = mtm;
  const size_t samples_at = mtm.size() - testmod::kSampleBytes;
  mtm_comment.insert(samples_at, std::string(40, 'c'));
  mtm_comment[28] = 40;
  struct Case {
    const char* what;
    std::string module;
    const sk::Player* player;
  };
  const Case cases[] = {
      {"MOD with bytes after its samples", mod_padded, &sk::kModPlayer},
      {"MOD of eight channels", Mod("8CHN", 8), &sk::kModPlayer},
      {"S3M as written", s3m, &sk::kS3mPlayer},
      {"S3M with a marker in its orders", s3m_marker, &sk::kS3mPlayer},
      {"S3M with an empty pattern", s3m_empty, &sk::kS3mPlayer},
      {"MTM as written", mtm, &sk::kMtmPlayer},
      {"MTM with a comment", mtm_comment, &sk::kMtmPlayer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BootWith("", false);
    MakeFile("MIDAS.CFG", Config(-1));
    MakeFile("qwdmus1.dat", c.module);
    ASSERT_EQ(Run([] { music::StartMusic("qwdmus1.dat"); }), -1) << RowText(1) << stderr_;
    EXPECT_TRUE(sk::SoundPlaying());
    EXPECT_EQ(music::CurrentPlayer, c.player);
    pc_->Spend(vpc::kNsPerSecond);
    sk::PlayerInfo* info = nullptr;
    ASSERT_EQ(music::CurrentPlayer->GetInfo(&info), sk::kOk);
    EXPECT_EQ(info->row, 8);  // 1 s of 120 ms rows
    ASSERT_EQ(Run(music::StopMusic), -1) << stderr_;
  }
}
