/*
 * Sounds the virtual PC's speaker, through the rtl calls or directly through its ports, lets
 * virtual time pass and measures the 48000 Hz stereo output. One pass over the samples yields
 * where the sound begins and ends and how often the wave changes sign, from which the tests judge
 * start, length and pitch.
 */
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/soundkit/kit_fixture.h"
#include "vpc/pc.h"
#include "rtl/speaker.h"

namespace {

constexpr uint64_t kMs = vpc::kNsPerMs;

// A first of -1 means that nothing sounded at all.
struct Sounded {
  long first = -1, last = -1;  // frames that are not silent
  int sign_changes = 0;
  bool channels_equal = true;
};

Sounded Analyse(const std::vector<int16_t>& stereo) {
  Sounded s;
  int previous_sign = 0;
  for (size_t f = 0; 2 * f + 1 < stereo.size(); ++f) {
    const int16_t v = stereo[2 * f];
    if (v != stereo[2 * f + 1]) s.channels_equal = false;
    // Silent frames neither move the ends nor reset the sign: 5, 0, -5 counts as one change. The
    // channels are compared before this, so a difference in a silent left sample still counts.
    if (v == 0) continue;
    if (s.first < 0) s.first = static_cast<long>(f);
    s.last = static_cast<long>(f);
    const int sign = v > 0 ? 1 : -1;
    if (previous_sign != 0 && sign != previous_sign) ++s.sign_changes;
    previous_sign = sign;
  }
  return s;
}

using SpeakerTest = KitTest;

}  // namespace

TEST_F(SpeakerTest, ToneOf1000HzFor100MsInTheCapturedWav) {
  vpc::Settings settings;
  settings.capture = dir_ + "/capture";
  Boot(settings);
  pc_->Spend(50 * kMs);
  rtl::speaker::Sound(1000);
  pc_->Spend(100 * kMs);
  rtl::speaker::NoSound();
  pc_->Spend(100 * kMs);
  // The capture is finished before the file is read, so that the reading sees all of it.
  pc_->Finish();

  std::ifstream in(dir_ + "/capture/audio.wav", std::ios::binary);
  const std::string wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(wav.size(), 44u);
  // The samples follow a 44-byte header, two bytes each.
  std::vector<int16_t> samples((wav.size() - 44) / 2);
  std::memcpy(samples.data(), wav.data() + 44, samples.size() * 2);
  const Sounded s = Analyse(samples);
  // 48000 frames a second: the tone starts at frame 2400 and lasts 4800.
  EXPECT_NEAR(s.first, 2400, 2);
  EXPECT_NEAR(s.last - s.first + 1, 4800, 2);
  // 100 periods: two sign changes each (the last one has no successor).
  EXPECT_NEAR(s.sign_changes, 199, 1);
  EXPECT_TRUE(s.channels_equal);
}

TEST_F(SpeakerTest, FrequenciesAndLengths) {
  struct Case {
    uint32_t hz;
    uint64_t hold_ms;
    bool sounds;
  };
  // The timer's divisor has 16 bits, which sets the lowest tone: 1193181 / 19 is 62799 and fits,
  // 1193181 / 18 is 66287 and exceeds 65535.
  const Case cases[] = {
      {9990, 2, true}, {440, 50, true}, {100, 100, true}, {20, 200, true},
      {19, 200, true}, {18, 200, false}, {10, 200, false}, {0, 200, false},
  };
  for (const Case& c : cases) {
    BootWith("none", true);
    pc_->Spend(10 * kMs);
    rtl::speaker::Sound(c.hz);
    pc_->Spend(c.hold_ms * kMs);
    rtl::speaker::NoSound();
    pc_->Spend(50 * kMs);
    const Sounded s = Analyse(heard_);
    // Leaving here also keeps 0 Hz away from the division below.
    if (!c.sounds) {
      EXPECT_EQ(s.first, -1) << c.hz << " Hz sounded";
      continue;
    }
    const double frames = 48.0 * static_cast<double>(c.hold_ms);
    // The inner division is a whole-number one, like the divisor itself: 440 Hz gives 2711, hence
    // about 440.13 Hz and a period of 109.06 frames.
    const double period = 48000.0 / (1193182.0 / (1193181 / c.hz));
    EXPECT_NEAR(s.first, 480, 2) << c.hz;
    // The wave ends wherever the switch-off finds it; its last half period
    // may be cut.
    EXPECT_NEAR(static_cast<double>(s.last - s.first + 1), frames, period / 2 + 2) << c.hz;
    EXPECT_NEAR(s.sign_changes, 2.0 * c.hz * static_cast<double>(c.hold_ms) / 1000.0, 2) << c.hz;
  }
}

TEST_F(SpeakerTest, SoundsOnlyWithGateAndDataBothOn) {
  struct Case {
    uint8_t port61;
    bool sounds;
  };
  for (const Case& c : {Case{0x00, false}, Case{0x01, false}, Case{0x02, false}, Case{0x03, true}}) {
    BootWith("none", true);
    // The control port comes first; then the divisor goes to port 42h, low byte before high byte.
    vpc::Out8(0x43, 0xB6);
    vpc::Out8(0x42, 0xA9);  // 1193 = 4A9h: 1000 Hz
    vpc::Out8(0x42, 0x04);
    vpc::Out8(0x61, c.port61);
    EXPECT_EQ(vpc::In8(0x61) & 0x03, c.port61);
    pc_->Spend(100 * kMs);
    EXPECT_EQ(Analyse(heard_).first >= 0, c.sounds) << int(c.port61);
  }
}
