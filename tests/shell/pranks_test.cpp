#include "shell/pranks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "screenlib/palette.h"
#include "shell/speaker_plasma.h"
#include "tests/shell/shell_fixture.h"
#include "rtl/console.h"
#include "tests/support/test_host.h"

namespace {

bool AllDac(const std::array<uint8_t, 768>& dac, uint8_t r, uint8_t g, uint8_t b) {
  for (int i = 0; i < 256; ++i) {
    if (dac[3 * i] != r || dac[3 * i + 1] != g || dac[3 * i + 2] != b) return false;
  }
  return true;
}

class PranksTest : public ShellTest {
 protected:
  // The digit font the crash opens with: an empty palette, no glyphs.
  void StageDigitFont() {
    MakeFile("qwdfnt3.000", std::string(768, '\0'));
    MakeFile("qwdfnt3.001", std::string(20, 'H'));
  }
};

TEST_F(PranksTest, FakeCrashTimeline) {
  Start("", vpc::kDefaultMemoryBytes, true);  // a 50-row start-up mode: the crash screen is mode 3 anyway
  StageDigitFont();
  rtl::console::SetTextAttr(0x1F);  // white on the blue of an earlier screen
  const double start = NowMs();
  ASSERT_EQ(EndOf(pranks::FakeCrash), -1);

  const TextScreen* digits = FirstScreen([](const TextScreen& s) { return s.mode == "13h"; });
  ASSERT_NE(digits, nullptr);
  EXPECT_LT(digits->Ms() - start, kFrameMs);
  const TextScreen* white =
      FirstScreen([](const TextScreen& s) { return AllDac(s.dac, 63, 63, 63); });
  ASSERT_NE(white, nullptr);
  EXPECT_EQ(white->mode, "13h");
  EXPECT_NEAR(white->Ms() - start, 7 * 280, kFrameMs + 2);

  const TextScreen* crash = FirstScreen(
      [](const TextScreen& s) { return s.Row(1) == "PROGRAM TERMINATED"; });
  ASSERT_NE(crash, nullptr);
  EXPECT_NEAR(crash->Ms() - start, 7 * 280 + 650, kFrameMs + 2);
  EXPECT_EQ(crash->rows, 25);
  EXPECT_TRUE(crash->AttrIs(1, 1, 18, 0x0F));
  EXPECT_EQ(crash->Row(2), "DOS Error: System Halted Press Ctrl+Alt+Del to reboot");
  EXPECT_TRUE(crash->AttrIs(1, 2, 53, 0x0F));
  EXPECT_EQ(crash->Row(3), "");
  EXPECT_FALSE(crash->cursor_hidden);
  EXPECT_EQ(crash->cursor_row, 3);

  const TextScreen* lamer =
      FirstScreen([](const TextScreen& s) { return s.Row(4) == "Lamer! =P"; });
  ASSERT_NE(lamer, nullptr);
  EXPECT_NEAR(lamer->Ms() - crash->Ms(), 5000, kFrameMs);
  EXPECT_TRUE(lamer->AttrIs(1, 4, 9, 0x0F));
  EXPECT_EQ(lamer->Row(3), "");

  const TextScreen* smiley = FirstScreen(
      [](const TextScreen& s) { return s.Row(1).empty() && s.Text(30, 11, 3) == ":-)"; },
      lamer->Ms());
  ASSERT_NE(smiley, nullptr);
  EXPECT_NEAR(smiley->Ms() - lamer->Ms(), 2000, kFrameMs);
  EXPECT_EQ(smiley->Attr(30, 11), 0x0F);
  EXPECT_NEAR(NowMs() - start, 7 * 280 + 650 + 5000 + 2000 + 9200, 5);
}

TEST_F(PranksTest, PlasmaTablesTruncateTowardZeroAndKeepTheLowByte) {
  speaker_plasma::SpeakerPlasma();
  struct Entry {
    int i;
    uint8_t cos, sin;  // i × cos 0.9997 truncates to 0; 128 × cos -127.99 to -127...
  };
  // 170 × cos(4π/3) is −85 just beyond the integer in double precision,
  // −84.99998 in single: the tables are computed in double.
  const Entry entries[] = {{0, 100, 100},   {1, 100, 100},  {64, 100, 163}, {100, 23, 162},
                           {128, 229, 99},  {133, 225, 83}, {170, 15, 209}, {191, 99, 166},
                           {200, 142, 161}, {254, 97, 94}};
  for (const Entry& e : entries) {
    EXPECT_EQ(speaker_plasma::PlasmaCos[e.i], e.cos) << e.i;
    EXPECT_EQ(speaker_plasma::PlasmaSin[e.i], e.sin) << e.i;
  }
}

// Keeps the pages shown in the plasma's mode, with their start address.
class PageHost final : public TestHost {
 public:
  struct Shown {
    uint16_t start;
    std::vector<uint8_t> planes;  // 16000 addresses × 4 planes from the start
  };
  PageHost(std::vector<Shown>* shown, std::vector<int16_t>* audio)
      : TestHost(false), shown_(shown), audio_(audio) {}
  void Present(const vpc::host::Frame&) override {
    const vpc::Vga& vga = vpc::Pc().vga();
    if (vga.crtc(0x09) != 0x46 || shown_->size() >= 3) return;
    const uint16_t start = static_cast<uint16_t>(vga.crtc(0x0C) << 8 | vga.crtc(0x0D));
    const uint8_t* from = vga.planes() + 4 * start;
    shown_->push_back({start, std::vector<uint8_t>(from, from + 4 * 16000)});
  }
  void QueueAudio(const int16_t* stereo, size_t frames) override {
    audio_->insert(audio_->end(), stereo, stereo + 2 * frames);
  }

 private:
  std::vector<Shown>* shown_;
  std::vector<int16_t>* audio_;
};

// Block (x, y) of frame n (from 1), as the plasma's rule gives it.
uint8_t PlasmaBlock(int n, int x, int y) {
  const auto& cos = speaker_plasma::PlasmaCos;
  const auto& sin = speaker_plasma::PlasmaSin;
  const int row_phase = (50 - 2 * n) & 0xFF;
  const int column_phase = (90 + 2 * n) & 0xFF;
  const int c = cos[(row_phase + y) % 255];
  const int d = cos[column_phase % 255];
  return static_cast<uint8_t>(((sin[(d + x) % 255] + cos[(c + x) % 255]) % 256) % 255);
}

struct Burst {
  size_t first, last;  // stereo frames
  int sign_changes;
};

std::vector<Burst> Bursts(const std::vector<int16_t>& stereo) {
  std::vector<Burst> bursts;
  bool in_burst = false;
  int previous_sign = 0;
  for (size_t f = 0; 2 * f < stereo.size(); ++f) {
    const int16_t v = stereo[2 * f];
    if (v == 0) {
      in_burst = false;
      continue;
    }
    const int sign = v > 0 ? 1 : -1;
    // A tone of 2 ms is over long before the next frame's: a gap of a
    // single sample is a zero crossing, not the end of a burst.
    if (!in_burst && (bursts.empty() || f - bursts.back().last > 48)) {
      bursts.push_back({f, f, 0});
    } else if (sign != previous_sign) {
      ++bursts.back().sign_changes;
    }
    in_burst = true;
    bursts.back().last = f;
    previous_sign = sign;
  }
  return bursts;
}

TEST_F(PranksTest, SpeakerPlasmaPagesAndFallingTone) {
  std::vector<PageHost::Shown> shown;
  pc_->SetHost(std::make_unique<PageHost>(&shown, &audio_));
  const double start = NowMs();
  speaker_plasma::SpeakerPlasma();

  // 1000 frames, each drawn and sounded within one retrace period.
  const double frame_ms = 1000.0 / 70.086;  // 25.175 MHz, 800 dots × 449 lines
  EXPECT_NEAR(NowMs() - start, 1000 * frame_ms, frame_ms);

  // The first frame shows and draws the page at 16000, the second the one
  // at 0; every byte went to all four planes as a block of 4 pixels.
  ASSERT_GE(shown.size(), 3u);
  size_t first = 0;
  while (first < shown.size() && shown[first].start != 16000) ++first;
  ASSERT_LT(first + 1, shown.size());
  for (int n = 1; n <= 2; ++n) {
    const PageHost::Shown& page = shown[first + n - 1];
    EXPECT_EQ(page.start, n == 1 ? 16000 : 0);
    int wrong = 0;
    for (int y = 0; y < 57; ++y) {
      for (int x = 0; x < 80; ++x) {
        const size_t a = 4 * static_cast<size_t>(80 * y + x);
        const uint8_t want = PlasmaBlock(n, x, y);
        for (int p = 0; p < 4; ++p) wrong += page.planes[a + p] != want;
      }
    }
    EXPECT_EQ(wrong, 0) << "frame " << n;
  }
  const vpc::Vga& vga = pc_->vga();
  EXPECT_EQ(vga.crtc(0x09), 0x46);
  EXPECT_EQ(vga.crtc(0x0C) << 8 | vga.crtc(0x0D), 0);  // frame 1000 is on page 0
  // No block is ever colour 255, which the palette leaves unset.
  for (uint32_t a = 0; a < 2 * 16000; ++a) ASSERT_NE(vga.planes()[4 * a], 255) << a;
  EXPECT_EQ(vga.dac()[3 * 63], 31);
  EXPECT_EQ(vga.dac()[3 * 64 + 1], 31);
  EXPECT_EQ(vga.dac()[3 * 190 + 1], 10);
  EXPECT_EQ(vga.dac()[3 * 254], 0);

  // 998 tones from 9990 Hz down to 20 Hz, one a frame; 10 Hz and 0 Hz,
  // the last two, are silent.
  const std::vector<Burst> bursts = Bursts(audio_);
  ASSERT_EQ(bursts.size(), 998u);
  EXPECT_NEAR(bursts.front().sign_changes, 2 * 9990 * 0.002, 3);
  EXPECT_NEAR(bursts[499].sign_changes, 2 * 5000 * 0.002, 3);
  EXPECT_LE(bursts.back().sign_changes, 1);
  for (const Burst& b : bursts) EXPECT_NEAR(b.last - b.first, 96, 2);
  const double last_tone_ms = bursts.back().first * 1000.0 / 48000;
  EXPECT_GT(NowMs() - last_tone_ms, 2 * frame_ms);
}

TEST_F(PranksTest, RedPictureShowTurnsEveryColourRedBeforeTheZoom) {
  palette::SetMode13h();
  // Without the picture the zoom show gives up: the program ends.
  EXPECT_EQ(EndOf(pranks::RedPictureShow), 0);
  EXPECT_TRUE(AllDac(pc_->vga().dac(), 63, 0, 0));
}

}  // namespace
