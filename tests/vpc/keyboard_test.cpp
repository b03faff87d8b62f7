#include <algorithm>
#include <memory>
#include <vector>

#include "tests/support/test_host.h"
#include "tests/vpc/machine_fixture.h"
#include "vpc/dos.h"
#include "vpc/key_script.h"
#include "vpc/timer_ports.h"

using KeyboardTest = MachineTest;

TEST_F(KeyboardTest, BufferHoldsFifteenKeystrokesAndDropsTheSixteenth) {
  for (int i = 0; i < 15; ++i) {
    EXPECT_TRUE(pc_->keyboard().Push({0x1E, static_cast<uint8_t>('a' + i)}));
  }
  EXPECT_FALSE(pc_->keyboard().Push({0x1E, 'z'}));
  EXPECT_EQ(pc_->keyboard().Count(), 15);
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(pc_->keyboard().Pop().ascii, 'a' + i);
  }
  EXPECT_FALSE(pc_->keyboard().Available());
}

TEST_F(KeyboardTest, DosInputGivesExtendedKeysAsTwoCharacters) {
  pc_->keyboard().Push({0x50, 0});
  EXPECT_EQ(vpc::dos::InputStatus(), 0xFF);
  EXPECT_EQ(vpc::dos::ReadCharNoEcho(), 0);
  EXPECT_EQ(vpc::dos::InputStatus(), 0xFF);
  EXPECT_EQ(vpc::dos::ReadCharNoEcho(), 0x50);
  EXPECT_EQ(vpc::dos::InputStatus(), 0x00);
}

TEST_F(KeyboardTest, ScriptedKeysArriveAtTheirVirtualTimes) {
  vpc::Settings s;
  std::string error;
  ASSERT_TRUE(vpc::ParseKeyScript("0.5:Esc qwpart2@0.1:x", "qwpart1", &s.keys, &error));
  Boot(s);
  pc_->Spend(499 * vpc::kNsPerMs);
  EXPECT_FALSE(pc_->keyboard().Available());
  pc_->Spend(1 * vpc::kNsPerMs);
  ASSERT_TRUE(pc_->keyboard().Available());
  EXPECT_EQ(pc_->keyboard().Pop().ascii, 27);
  EXPECT_FALSE(pc_->keyboard().Available());
}

TEST_F(KeyboardTest, BlockingReadWaitsForTheScriptedKey) {
  vpc::Settings s;
  std::string error;
  ASSERT_TRUE(vpc::ParseKeyScript("2:Enter", "test", &s.keys, &error));
  Boot(s);
  EXPECT_EQ(vpc::dos::ReadCharNoEcho(), 13);
  EXPECT_GE(pc_->now(), 2 * vpc::kNsPerSecond);
  EXPECT_LT(pc_->now(), 2 * vpc::kNsPerSecond + 20 * vpc::kNsPerMs);
}

// A watched host that notes each frame it is given and each time a waiting
// program lets it idle to.
class IdleNoter : public TestHost {
 public:
  void Present(const vpc::host::Frame& frame) override { pictures.push_back(frame.picture); }
  void SyncTo(uint64_t virtual_ns) override { syncs.push_back(virtual_ns); }
  void IdleUntil(uint64_t virtual_ns) override { idles.push_back(virtual_ns); }
  std::vector<uint64_t> pictures, syncs, idles;
};

// A window may sleep through the frames a program waiting for a key
// leaves alike: never past one whose picture differs (the blinking
// cursor's), never past the key the settings type, and not at all while
// the speaker sounds, whose sound has to go out in step.
TEST_F(KeyboardTest, AWaitForAKeyLetsTheWindowIdleOnlyThroughFramesAlike) {
  for (const bool sounding : {false, true}) {
    SCOPED_TRACE(sounding ? "the speaker sounds" : "the speaker is still");
    vpc::Settings s;
    std::string error;
    ASSERT_TRUE(vpc::ParseKeyScript("1.003:Enter", "test", &s.keys, &error));
    Boot(s);
    auto noter = std::make_unique<IdleNoter>();
    IdleNoter& host = *noter;
    pc_->SetHost(std::move(noter));
    const uint64_t first_frame = pc_->frame_number() + 1;
    if (sounding) {
      pc_->Out8(vpc::port::kTimerControl, vpc::port::kChannel2SquareWave);
      pc_->Out8(vpc::port::kTimerChannel2, 0xA9);  // 440 Hz
      pc_->Out8(vpc::port::kTimerChannel2, 0x0A);
      pc_->Out8(vpc::port::kSystemControlB, vpc::port::kSpeakerOn);
    }
    EXPECT_EQ(vpc::dos::ReadCharNoEcho(), 13);
    if (sounding) {
      EXPECT_TRUE(host.idles.empty());
      continue;
    }
    ASSERT_GE(host.idles.size(), 60u);
    ASSERT_EQ(host.pictures.size(), host.syncs.size());
    for (const uint64_t until : host.idles) {
      ASSERT_LE(until, 1003 * vpc::kNsPerMs) << "past the typed key";
      if (until == 1003 * vpc::kNsPerMs) continue;
      // A frame's end, and the first since the idle began that may differ.
      const auto at = std::find(host.syncs.begin(), host.syncs.end(), until);
      ASSERT_NE(at, host.syncs.end()) << until << " ns is no frame's end";
      const size_t k = static_cast<size_t>(at - host.syncs.begin());
      EXPECT_EQ((first_frame + k) % 8, 0u) << "frame " << first_frame + k;
    }
    // The picture moved on at those frames alone (the cursor blinks), so
    // nothing idled through was a change.
    int changes = 0;
    for (size_t k = 1; k < host.pictures.size(); ++k) {
      if (host.pictures[k] == host.pictures[k - 1]) continue;
      ++changes;
      EXPECT_EQ((first_frame + k) % 8, 0u) << "a change at frame " << first_frame + k;
    }
    EXPECT_GE(changes, 8);
  }
}

TEST(KeyScript, ParsesItemsNamesAndProgramPrefixes) {
  struct Case {
    const char* text;
    std::vector<std::pair<uint64_t, uint8_t>> expected;  // time, scan code
  };
  const Case cases[] = {
      {"", {}},
      {"1:Esc", {{1000000000, 0x01}}},
      {"2.5:Down,Down,Enter", {{2500000000, 0x50}, {2500000000, 0x50}, {2500000000, 0x1C}}},
      {"qwpart1@1:a qwpart2@1:b", {{1000000000, 0x1E}}},
      {"quimbo@1:a .5:b", {{500000000, 0x30}}},
      {"3:F12 1:h", {{1000000000, 0x23}, {3000000000, 0x86}}},
      {"0:,", {{0, 0x33}}},
      {"0:H", {{0, 0x23}}},
      {"0:@", {{0, 0x03}}},
      {"qwpart1@0:@,a", {{0, 0x03}, {0, 0x1E}}},
      {"qwpart2@0:@", {}},
  };
  for (const Case& c : cases) {
    std::vector<vpc::ScriptedKey> keys;
    std::string error;
    ASSERT_TRUE(vpc::ParseKeyScript(c.text, "qwpart1", &keys, &error)) << c.text << ": " << error;
    ASSERT_EQ(keys.size(), c.expected.size()) << c.text;
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(keys[i].at_ns, c.expected[i].first) << c.text;
      EXPECT_EQ(keys[i].key.scan, c.expected[i].second) << c.text;
    }
  }
}

TEST(KeyScript, RefusesMalformedItems) {
  for (const char* bad : {"Esc", "1:", ":Esc", "x:Esc", "-1:Esc", "1:Escape", "1:ab", "1:Esc,,Enter",
                          "1:Esc,", "@1:Esc",
                          // Seconds in anything but plain decimal.
                          "0x10:Esc", "1e3:Esc", "+1:Esc", "1.2.3:Esc", ".:Esc", "inf:Esc",
                          // A program that never runs here, or one spelled otherwise.
                          "qwpart3@1:Esc", "QWPART1@1:Esc", "qwpart1.exe@1:Esc"}) {
    std::vector<vpc::ScriptedKey> keys;
    std::string error;
    EXPECT_FALSE(vpc::ParseKeyScript(bad, "qwpart1", &keys, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(KeyScript, CharactersMapToTheirBiosKeystrokes) {
  const auto upper = vpc::KeyStrokeFromName("P");
  const auto lower = vpc::KeyStrokeFromName("p");
  const auto four = vpc::KeyStrokeFromName("4");
  ASSERT_TRUE(upper && lower && four);
  EXPECT_EQ(upper->scan, 0x19);
  EXPECT_EQ(upper->ascii, 'P');
  EXPECT_EQ(lower->scan, 0x19);
  EXPECT_EQ(lower->ascii, 'p');
  EXPECT_EQ(four->scan, 0x05);
}

TEST(KeyScript, EveryPrintableCharacterIsItsOwnKey) {
  // Each character types itself, from a key of the US layout's typing rows
  // (scan codes 02h-35h) or the space bar.
  for (int c = '!'; c <= '~'; ++c) {
    const auto key = vpc::KeyStrokeFromName(std::string(1, static_cast<char>(c)));
    ASSERT_TRUE(key) << char(c);
    EXPECT_EQ(key->ascii, c) << char(c);
    EXPECT_GE(key->scan, 0x02) << char(c);
    EXPECT_LE(key->scan, 0x35) << char(c);
  }
  // Shifted and plain characters of one key share its scan code.
  for (const auto& [plain, shifted] : {std::pair{'1', '!'}, std::pair{';', ':'},
                                       std::pair{'/', '?'}, std::pair{'q', 'Q'}}) {
    EXPECT_EQ(vpc::KeyStrokeFromName(std::string(1, plain))->scan,
              vpc::KeyStrokeFromName(std::string(1, shifted))->scan)
        << plain << shifted;
  }
}

TEST_F(KeyboardTest, TheRestartEndsTheRunAndLeavesNoTypedKeysBehind) {
  pc_->keyboard().Push({0x01, 27});
  pc_->keyboard().Push({0x1C, 13});
  vpc::bios::SetVideoMode(0x13);
  try {
    vpc::bios::Bootstrap();
    FAIL() << "the restart returned";
  } catch (const vpc::ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, vpc::kRestartExitCode);
  }
  EXPECT_FALSE(pc_->keyboard().Available());
  EXPECT_EQ(vpc::bios::GetVideoMode().mode, 3);
}
