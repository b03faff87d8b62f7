/*
 * Checks how sound settings lead to a device and its output format, with no machine booted. A
 * SoundConfig goes to bytes and back, CheckConfig refuses bad values, and ChooseDevice matches a
 * config with a card and fills in the device, card and format. In a SoundConfig, -1 leaves a
 * setting open, so a default one asks for detection. The last test covers the error texts.
 */
#include <gtest/gtest.h>

#include <string>

#include "soundkit/config.h"
#include "soundkit/devices.h"
#include "soundkit/errors.h"

namespace sk = soundkit;

TEST(SoundConfigFile, WordsInTheirOrderLittleEndian) {
  sk::SoundConfig c;
  c.device = 3;
  c.card_type = -1;
  c.port = 0x220;
  c.irq = 5;
  c.dma = 0x0105;  // only the low byte counts
  c.mixing_rate = 44100;
  c.output_mode = sk::kModeMono | sk::kMode8Bit;
  const auto bytes = sk::EncodeConfig(c);
  // Seven words, low byte first: -1 becomes FF FF, port 220h becomes 20 02, rate 44100 is AC44h
  // and so 44 AC, and the two mode flags add up to 5.
  const std::array<uint8_t, 14> expected = {3, 0, 0xFF, 0xFF, 0x20, 0x02, 5, 0,
                                            5, 1, 0x44, 0xAC, 5, 0};
  EXPECT_EQ(bytes, expected);
  const sk::SoundConfig back = sk::DecodeConfig(bytes);
  EXPECT_EQ(back.device, 3);
  EXPECT_EQ(back.card_type, -1);
  EXPECT_EQ(back.port, 0x220);
  EXPECT_EQ(back.Irq(), 5);
  // The word 0105h went to the file whole, as 5, 1; Dma() drops the high byte on reading.
  EXPECT_EQ(back.Dma(), 5);
  EXPECT_EQ(back.mixing_rate, 44100);
  EXPECT_EQ(back.output_mode, 5);
}

TEST(SoundConfigCheck, RefusesWhatNoDeviceTakes) {
  struct Case {
    sk::SoundConfig config;
    bool accepted;
  };
  // Each case starts from the defaults, which pass, so a refusal comes from the fields changed
  // here.
  auto with = [](auto change) {
    sk::SoundConfig c;
    change(c);
    return c;
  };
  // Limits are tried from both sides: device 4 passes and 5 fails, rate 4000 passes and 3999
  // fails. The last rows pair flags that exclude each other, mono with stereo and 8 with 16 bits,
  // and set a bit outside the accepted ones.
  const Case cases[] = {
      {sk::SoundConfig{}, true},
      {with([](auto& c) { c.device = 4; }), true},
      {with([](auto& c) { c.device = 5; }), false},
      {with([](auto& c) { c.device = -2; }), false},
      {with([](auto& c) { c.device = 3; c.card_type = 3; c.port = 0x220; c.irq = 5; c.dma = 5; }), true},
      {with([](auto& c) { c.device = 3; c.card_type = 4; }), false},
      {with([](auto& c) { c.device = 3; c.card_type = 0; }), false},
      {with([](auto& c) { c.device = 3; c.port = 0x225; }), false},
      {with([](auto& c) { c.device = 3; c.irq = 4; }), false},
      {with([](auto& c) { c.device = 3; c.dma = 2; }), false},
      {with([](auto& c) { c.device = 0; c.irq = 11; }), true},
      {with([](auto& c) { c.device = 2; c.port = 0x530; c.irq = 9; }), true},
      {with([](auto& c) { c.mixing_rate = 3999; }), false},
      {with([](auto& c) { c.mixing_rate = 4000; }), true},
      {with([](auto& c) { c.mixing_rate = 65535; }), true},
      {with([](auto& c) { c.output_mode = sk::kModeMono | sk::kMode16Bit; }), true},
      {with([](auto& c) { c.output_mode = sk::kModeMono | sk::kModeStereo; }), false},
      {with([](auto& c) { c.output_mode = sk::kMode8Bit | sk::kMode16Bit; }), false},
      {with([](auto& c) { c.output_mode = 0x10; }), false},
  };
  for (const Case& c : cases) {
    std::string why;
    const int status = sk::CheckConfig(c.config, &why);
    if (c.accepted) {
      EXPECT_EQ(status, sk::kOk) << why;
    } else {
      EXPECT_EQ(status, sk::kInvalidArguments);
      // A refusal must also give its reason in words; the text is empty until CheckConfig fills
      // it.
      EXPECT_FALSE(why.empty());
    }
  }
}

TEST(SoundDeviceChoice, DetectionFindsTheCardInTheMachine) {
  struct Case {
    const char* card;  // VPC_SOUNDCARD
    int device;
    sk::OutputFormat format;  // at 44100 Hz asked, mode 0
  };
  const Case cases[] = {
      {"gus", 0, {44100, true, true}},    {"pas", 1, {44100, true, false}},
      {"pas16", 1, {44100, true, true}},  {"wss", 2, {44100, true, true}},
      {"sb", 3, {22050, false, false}},   {"sbpro", 3, {22050, true, false}},
      {"sb16", 3, {44100, true, true}},   {"none", 4, {44100, true, true}},
      {"", 3, {44100, true, true}},  // the default card is 16-bit stereo
  };
  for (const Case& c : cases) {
    sk::ChosenDevice chosen;
    ASSERT_EQ(sk::ChooseDevice(sk::SoundConfig{}, vpc::FindSoundCard(c.card), &chosen), sk::kOk);
    EXPECT_EQ(chosen.device, c.device) << c.card;
    // kNoSoundDevice must come with a null card, each other choice with a real one.
    EXPECT_EQ(chosen.card != nullptr, c.device != sk::kNoSoundDevice) << c.card;
    EXPECT_EQ(chosen.format.rate, c.format.rate) << c.card;
    EXPECT_EQ(chosen.format.stereo, c.format.stereo) << c.card;
    EXPECT_EQ(chosen.format.sixteen_bit, c.format.sixteen_bit) << c.card;
  }
}

TEST(SoundDeviceChoice, NamedDeviceNeedsItsCardAtTheGivenSettings) {
  const vpc::SoundCard* sb16 = vpc::FindSoundCard("sb16");
  struct Case {
    int16_t device, card_type, port, irq, dma;
    int status;
  };
  // The sb16 sits at port 220h, IRQ 5, DMA 5, so a setting that differs, such as IRQ 7, is a
  // hardware failure. Device 7 names no device at all and is an argument error instead.
  const Case cases[] = {
      {3, -1, -1, -1, -1, sk::kOk},
      {3, 3, 0x220, 5, 5, sk::kOk},
      {3, -1, 0x220, -1, -1, sk::kOk},
      {3, 2, -1, -1, -1, sk::kHardwareFailure},       // an SB Pro is not there
      {3, -1, 0x240, -1, -1, sk::kHardwareFailure},   // nothing at 240h
      {3, -1, -1, 7, -1, sk::kHardwareFailure},
      {3, -1, -1, -1, 1, sk::kHardwareFailure},
      {0, -1, -1, -1, -1, sk::kHardwareFailure},      // no UltraSound
      {2, -1, -1, -1, -1, sk::kHardwareFailure},
      {4, -1, -1, -1, -1, sk::kOk},
      {7, -1, -1, -1, -1, sk::kInvalidArguments},
  };
  for (const Case& c : cases) {
    sk::SoundConfig config;
    config.device = c.device;
    config.card_type = c.card_type;
    config.port = c.port;
    config.irq = c.irq;
    config.dma = c.dma;
    sk::ChosenDevice chosen;
    EXPECT_EQ(sk::ChooseDevice(config, sb16, &chosen), c.status)
        << c.device << " " << c.card_type << " " << c.port << " " << c.irq << " " << c.dma;
  }
  // Detection ignores settings meant for a named device.
  sk::SoundConfig detect;
  // The device stays -1 here. With device 3 named, port 240h fails in the table above.
  detect.port = 0x240;
  sk::ChosenDevice chosen;
  ASSERT_EQ(sk::ChooseDevice(detect, sb16, &chosen), sk::kOk);
  EXPECT_EQ(chosen.device, 3);
}

TEST(SoundDeviceChoice, RateAndModeWithinTheCard) {
  struct Case {
    const char* card;
    uint16_t rate, mode;
    sk::OutputFormat format;
  };
  // A request beyond the card is lowered and still returns kOk: 48000 on the sb16 becomes 44100,
  // and stereo 16-bit on the sb becomes mono 8-bit. Mode 0 takes the best the card has, and a
  // single flag fixes one property, so kModeMono on the sb16 stays 16-bit.
  const Case cases[] = {
      {"sb16", 48000, 0, {44100, true, true}},
      {"sb16", 22050, sk::kModeMono, {22050, false, true}},
      {"sb16", 44100, sk::kMode8Bit, {44100, true, false}},
      {"sb", 44100, sk::kModeStereo | sk::kMode16Bit, {22050, false, false}},
      {"wss", 48000, 0, {48000, true, true}},
      {"none", 8000, 0, {8000, true, true}},
  };
  for (const Case& c : cases) {
    sk::SoundConfig config;
    config.mixing_rate = c.rate;
    config.output_mode = c.mode;
    sk::ChosenDevice chosen;
    ASSERT_EQ(sk::ChooseDevice(config, vpc::FindSoundCard(c.card), &chosen), sk::kOk);
    EXPECT_EQ(chosen.format.rate, c.format.rate) << c.card << " " << c.rate;
    EXPECT_EQ(chosen.format.stereo, c.format.stereo) << c.card << " " << c.mode;
    EXPECT_EQ(chosen.format.sixteen_bit, c.format.sixteen_bit) << c.card << " " << c.mode;
  }
}

TEST(SoundErrorText, TheKitsTexts) {
  EXPECT_EQ(sk::ErrorText(0), "OK");
  EXPECT_EQ(sk::ErrorText(2), "Out of conventional memory");
  EXPECT_EQ(sk::ErrorText(23), "File does not exist");
  EXPECT_EQ(sk::ErrorText(29), "Unexpected end of file");
  EXPECT_EQ(sk::ErrorText(37), "Out of system resources");
  EXPECT_EQ(sk::ErrorText(38), "Undefined error");
  EXPECT_EQ(sk::ErrorText(-1), "Undefined error");
}
