/*
 * Exercises the kit's file-facing calls on a virtual PC: loading settings, opening the device and
 * loading modules. Each test boots its own PC, writes the files it needs and checks the status
 * returned, along with the settings or free heap left behind. SoundInit works on the settings last
 * loaded or reset, so those calls come first.
 */
#include "tests/soundkit/kit_fixture.h"

namespace sk = soundkit;

namespace {

std::string ConfigBytes(const sk::SoundConfig& c) {
  const auto bytes = sk::EncodeConfig(c);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

using KitFileTest = KitTest;

TEST_F(KitFileTest, ConfigurationFile) {
  BootWith("", false);
  EXPECT_EQ(sk::SoundLoadConfig("MIDAS.CFG"), sk::kFileNotFound);

  sk::SoundConfig written;
  written.device = 3;
  written.mixing_rate = 22050;
  written.output_mode = sk::kModeMono;
  MakeFile("midas.cfg", ConfigBytes(written));
  ASSERT_EQ(sk::SoundLoadConfig("MIDAS.CFG"), sk::kOk);  // names match whatever their case
  EXPECT_EQ(sk::SoundConfiguration().device, 3);
  EXPECT_EQ(sk::SoundConfiguration().mixing_rate, 22050);
  EXPECT_EQ(sk::SoundConfiguration().output_mode, sk::kModeMono);
  ASSERT_EQ(sk::SoundSetDefaults(), sk::kOk);
  EXPECT_EQ(sk::SoundConfiguration().device, -1);
  EXPECT_EQ(sk::SoundConfiguration().mixing_rate, 44100);

  // A whole file is 14 bytes, so 13 is one short. A file cut short gives a different status from a
  // missing one.
  MakeFile("midas.cfg", ConfigBytes(written).substr(0, 13));
  EXPECT_EQ(sk::SoundLoadConfig("MIDAS.CFG"), sk::kUnexpectedEof);
  MakeFile("midas.cfg", "");
  EXPECT_EQ(sk::SoundLoadConfig("MIDAS.CFG"), sk::kUnexpectedEof);
  int exists = -1;
  // A missing file is an answer here, not an error: the status is kOk both times and exists tells
  // them apart.
  ASSERT_EQ(sk::SoundFileExists("MIDAS.CFG", &exists), sk::kOk);
  EXPECT_EQ(exists, 1);
  ASSERT_EQ(sk::SoundFileExists("NOPE.CFG", &exists), sk::kOk);
  EXPECT_EQ(exists, 0);
}

TEST_F(KitFileTest, InitNeedsTheNamedCard) {
  BootWith("sb16", false);
  sk::SoundConfig gus;
  gus.device = 0;
  MakeFile("midas.cfg", ConfigBytes(gus));
  ASSERT_EQ(sk::SoundLoadConfig("midas.cfg"), sk::kOk);
  EXPECT_EQ(sk::SoundInit(), sk::kHardwareFailure);
  // The failed SoundInit does not count as the one allowed, so it works once the defaults bring
  // detection back.
  ASSERT_EQ(sk::SoundSetDefaults(), sk::kOk);
  ASSERT_EQ(sk::SoundInit(), sk::kOk);
  EXPECT_EQ(sk::SoundDeviceInUse().device, 3);
  EXPECT_EQ(sk::SoundInit(), sk::kInvalidArguments);  // once only
  EXPECT_EQ(sk::SoundClose(), sk::kOk);
}

TEST_F(KitFileTest, ModulesTheLoaderRefuses) {
  struct Case {
    const char* what;
    std::string content;
    const sk::Player* player;
    int status;
  };
  const testmod::Song song = testmod::SteadySong(4, 6, 125, {0});
  // The tag alone gets past Identify, so this shows that loading checks the contents too.
  std::string not_a_mod(2000, '\x55');
  not_a_mod.replace(1080, 4, "M.K.");
  std::string s3m = testmod::WriteS3m(song);
  // A shorter file is padded with zeros to reach past the four tag bytes at 1080.
  s3m.resize(1084, '\0');
  std::string cut = testmod::WriteMod(song);
  cut.resize(1084 + 100);  // patterns cut short
  const Case cases[] = {
      {"a good MOD", testmod::WriteMod(song), &sk::kModPlayer, sk::kOk},
      {"a good S3M", s3m, &sk::kS3mPlayer, sk::kOk},
      {"a good MTM", testmod::WriteMtm(song), &sk::kMtmPlayer, sk::kOk},
      {"an MTM given to the MOD player", testmod::WriteMtm(song), &sk::kModPlayer,
       sk::kInvalidModule},
      {"eight channels", testmod::WriteMod(testmod::SteadySong(8, 6, 125, {0}), "8CHN"),
       &sk::kModPlayer, sk::kOk},
      {"sixteen channels", testmod::WriteMod(testmod::SteadySong(16, 6, 125, {0}), "16CH"),
       &sk::kModPlayer, sk::kOk},
      {"the tag on noise", not_a_mod, &sk::kModPlayer, sk::kInvalidModule},
      {"an S3M given to the MOD player", s3m, &sk::kModPlayer, sk::kInvalidModule},
      {"a MOD given to the MTM player", testmod::WriteMod(song), &sk::kMtmPlayer,
       sk::kInvalidModule},
      {"no player", testmod::WriteMod(song), nullptr, sk::kInvalidArguments},
  };
  BootWith("none", false);
  for (const Case& c : cases) {
    MakeFile("song.dat", c.content);
    const uint32_t free_before = pc_->heap().FreeBytes();
    sk::Module* module = nullptr;
    EXPECT_EQ(sk::SoundLoadModule("song.dat", c.player, nullptr, &module), c.status) << c.what;
    if (c.status == sk::kOk) {
      // Until freed, the module keeps all of its file but the sample data
      // in conventional memory (in 8-byte granules).
      const uint32_t resident = static_cast<uint32_t>(c.content.size() - testmod::kSampleBytes);
      // Rounds up to a full granule: 2108 bytes count as 2112, since 2115 / 8 is 264.
      EXPECT_EQ(free_before - pc_->heap().FreeBytes(), (resident + 7) / 8 * 8) << c.what;
      EXPECT_EQ(sk::SoundFreeModule(module), sk::kOk);
    }
    // Holds for refused modules as well: a load that fails must give back what it took.
    EXPECT_EQ(pc_->heap().FreeBytes(), free_before) << c.what;
  }
  EXPECT_EQ(sk::SoundLoadModule("gone.dat", &sk::kModPlayer, nullptr, nullptr),
            sk::kFileNotFound);
}

TEST_F(KitFileTest, ModuleBiggerThanTheFreeMemory) {
  vpc::Settings settings;
  settings.memory_bytes = 2048;
  // Booted directly, as BootWith has no memory setting, so SoundStartup must be called here.
  Boot(settings);
  sk::SoundStartup();
  // A four-channel MOD has 1084 bytes of header and 1024 for each pattern, so one pattern already
  // makes 2108, over the 2048 free.
  MakeFile("song.mod", testmod::WriteMod(testmod::SteadySong(4, 6, 125, {0})));
  sk::Module* module = nullptr;
  EXPECT_EQ(sk::SoundLoadModule("song.mod", &sk::kModPlayer, nullptr, &module),
            sk::kOutOfMemory);
  EXPECT_EQ(pc_->heap().FreeBytes(), 2048u);
}
