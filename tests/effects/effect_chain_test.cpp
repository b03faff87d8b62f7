#include "effects/effect_chain.h"

#include <gtest/gtest.h>

#include <string>

#include "effects/ring_tunnel.h"
#include "tests/effects/effect_fixture.h"
#include "vpc/bios.h"

namespace {

constexpr uint64_t kFrameNs = 14'268'000;  // a little over one 70 Hz frame

struct Shown {
  uint64_t ns;
  std::string row12, row13;
  std::array<uint8_t, 80> attr12, attr13;
};

class EffectChainTest : public EffectTest {
 protected:
  // The first displayed frame (from `from`) that shows `text` at the place.
  size_t FirstShowing(size_t from, int column, int row, const std::string& text) {
    for (size_t i = from; i < shown_.size(); ++i) {
      const std::string& r = row == 12 ? shown_[i].row12 : shown_[i].row13;
      if (r.size() >= column - 1 + text.size() && r.compare(column - 1, text.size(), text) == 0) return i;
    }
    return shown_.size();
  }
  // The first frame from `from` whose colours differ from those of `from`.
  size_t FadeStart(size_t from) {
    size_t i = from;
    while (i < log_.size() && log_[i].dac == log_[from].dac) ++i;
    return i;
  }
  std::vector<Shown> shown_;
};

TEST_F(EffectChainTest, EffectsFadesAndInterludes) {
  ring_tunnel::BuildCircleTables();
  on_present_ = [this](size_t) {
    Shown s{pc_->now(), RowText(12), RowText(13), {}, {}};
    for (int c = 1; c <= 80; ++c) {
      s.attr12[c - 1] = AttrAt(c, 12);
      s.attr13[c - 1] = AttrAt(c, 13);
    }
    shown_.push_back(s);
  };
  const size_t first = Aligned();
  const uint64_t start = pc_->now();
  effect_chain::RunEffectChain();
  RecordProperty("effect_chain_virtual_s", std::to_string((pc_->now() - start) / 1e9));
  RecordProperty("effect_chain_frames", std::to_string(log_.size() - first));

  // The swarm's frames carry its palette (colour 8 a dark red), the tunnel's
  // its blue-grey ring colours; between them the fade. A frame shows the
  // colours written before it, so the fade's first frame still shows the
  // swarm's.
  auto swarm = [&](size_t i) { return log_[i].dac[24] == 21 && log_[i].dac[25] == 0; };
  auto tunnel = [&](size_t i) { return log_[i].dac[3] == 15 && log_[i].dac[5] == 20; };
  size_t i = first;
  while (i < log_.size() && !swarm(i)) ++i;
  const size_t swarmStart = i;
  while (i < log_.size() && swarm(i)) ++i;
  EXPECT_EQ(i - swarmStart, 901u + 1);
  while (i < log_.size() && !tunnel(i)) ++i;
  EXPECT_EQ(i - swarmStart, 901u + 64);

  struct Text {
    int column, row;
    std::string text;
    int colour;
    uint64_t pause_ms;
    bool ends_with_next_text;  // else with the fade
  };
  const Text texts[] = {
      {35, 12, "WANNA MORE?", 4, 2000, false},
      {38, 12, "WOW!!", 15, 2400, true},
      {14, 13, "Hey...Have you ever seen something like that before?", 14, 2400, false},
      {14, 13, "              Oh No More lAmings!!!! =))            ", 4, 2400, false},
  };
  size_t from = i;
  for (const Text& t : texts) {
    SCOPED_TRACE(t.text);
    // Rows read back without their trailing blanks; the blanks written
    // show in the text's colour.
    const std::string visible = t.text.substr(0, t.text.find_last_not_of(' ') + 1);
    const size_t at = FirstShowing(from, t.column, t.row, visible);
    ASSERT_LT(at, shown_.size());
    const auto& attrs = t.row == 12 ? shown_[at].attr12 : shown_[at].attr13;
    for (size_t c = 0; c < t.text.size(); ++c) {
      EXPECT_EQ(attrs[t.column - 1 + c], t.colour) << "column " << t.column + c;
    }
    // Its pause: until the next text appears or the fade begins.
    const size_t next = t.ends_with_next_text ? FirstShowing(at, 14, 13, "Hey...") : FadeStart(at);
    ASSERT_LT(next, shown_.size());
    const uint64_t ms = (shown_[next].ns - shown_[at].ns) / 1'000'000;
    EXPECT_NEAR(static_cast<double>(ms), static_cast<double>(t.pause_ms), kFrameNs / 1e6);
    from = at + 1;
  }
  // What stays on screen with the text screen the chain leaves behind.
  EXPECT_EQ(video::GetVideoMode(), video::StartupMode);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(RowText(row), "") << row;
  EXPECT_TRUE(vpc::bios::GetCursor(0).shape & 0x2000);
  EXPECT_TRUE(HeapAllFree());
}

}  // namespace
