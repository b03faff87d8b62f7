#include "vpc/host/picture_gate.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_host.h"
#include "vpc/host/scaling.h"
#include "tests/vpc/machine_fixture.h"
#include "rtl/console.h"

namespace vpc::host {
namespace {

// Counts what a window would have drawn.
struct CountingPresenter final : Presenter {
  struct Drawn {
    int first, last;
    bool whole;
  };
  bool Upload(const Frame& frame, int first, int last, bool whole) override {
    uploads.push_back({first, last, whole});
    pixels = frame.pixels;
    return true;
  }
  void Show() override { ++shows; }
  std::vector<Drawn> uploads;
  std::vector<uint32_t> pixels;  // of the last upload
  int shows = 0;
};

Frame Plain(int w, int h, uint32_t rgb, uint64_t picture) {
  Frame f;
  f.width = w;
  f.height = h;
  f.pixels.assign(static_cast<size_t>(w) * h, rgb);
  f.picture = picture;
  return f;
}

TEST(PictureGate, UploadsOnlyWhatChanged) {
  CountingPresenter p;
  PictureGate gate(&p);
  Frame f = Plain(8, 6, 0x112233, 1);
  EXPECT_TRUE(gate.Offer(f));  // the first picture, whole
  EXPECT_FALSE(gate.Offer(f)); // the same number
  f.picture = 2;               // made again, the same pixels
  EXPECT_FALSE(gate.Offer(f));
  f.pixels[3 * 8 + 5] = 0xFFFFFF;  // row 3 changed
  f.pixels[4 * 8] = 0xFFFFFF;      // and row 4
  f.picture = 3;
  EXPECT_TRUE(gate.Offer(f));
  EXPECT_EQ(p.pixels, f.pixels);
  gate.Invalidate();  // uncovered: drawn again though unchanged
  EXPECT_TRUE(gate.Offer(f));
  EXPECT_EQ(p.pixels, f.pixels);
  EXPECT_EQ(gate.Last().pixels, f.pixels);
  EXPECT_FALSE(gate.Offer(f));
  Frame bigger = Plain(10, 6, 0x112233, 4);  // a new size, whole
  EXPECT_TRUE(gate.Offer(bigger));
  Frame unnumbered = bigger;
  unnumbered.picture = 0;  // unknown source: the pixels decide
  EXPECT_FALSE(gate.Offer(unnumbered));
  unnumbered.pixels[0] = 1;
  EXPECT_TRUE(gate.Offer(unnumbered));
  ASSERT_EQ(p.uploads.size(), 5u);
  EXPECT_TRUE(p.uploads[0].whole);
  EXPECT_FALSE(p.uploads[1].whole);
  EXPECT_EQ(p.uploads[1].first, 3);
  EXPECT_EQ(p.uploads[1].last, 4);
  EXPECT_TRUE(p.uploads[2].whole);
  EXPECT_TRUE(p.uploads[3].whole);
  EXPECT_EQ(p.uploads[4].first, 0);
  EXPECT_EQ(p.uploads[4].last, 0);
  EXPECT_EQ(p.shows, 5);
}

// Draws what it is given as a window would, scaled into a picture of
// its own, and can tell which pictures it draws alike with rows doubled.
struct ScalingPresenter final : Presenter {
  ScalingPresenter(int w, int h) : out_w(w), out_h(h) {}
  bool Upload(const Frame& frame, int first, int last, bool whole) override {
    const ScalePlan plan = PlanScale(ScaleMode::kSharp, frame.width, frame.height, out_w, out_h);
    Scaler& scaler = scalers.For(plan, frame.width, frame.height);
    shown.resize(static_cast<size_t>(plan.picture.w) * plan.picture.h);
    int from = 0, to = plan.picture.h - 1;
    uploads.push_back({first, last, whole});
    if (!whole && !scaler.OutputRows(first, last, &from, &to)) return true;
    scaler.Draw(frame.pixels.data(), from, to, shown.data(), static_cast<size_t>(plan.picture.w));
    return true;
  }
  bool DoubledAlike(int width, int height) override {
    return scalers.DoubledAlike(ScaleMode::kSharp, width, height, out_w, out_h);
  }
  void Show() override {}
  // `frame` drawn whole, afresh.
  std::vector<uint32_t> Fresh(const Frame& frame) const {
    const ScalePlan plan = PlanScale(ScaleMode::kSharp, frame.width, frame.height, out_w, out_h);
    Scaler fresh;
    fresh.Prepare(plan, frame.width, frame.height);
    std::vector<uint32_t> out(static_cast<size_t>(plan.picture.w) * plan.picture.h);
    fresh.Draw(frame.pixels.data(), 0, plan.picture.h - 1, out.data(),
               static_cast<size_t>(plan.picture.w));
    return out;
  }
  int out_w, out_h;
  WindowScalers scalers;
  std::vector<uint32_t> shown;
  std::vector<CountingPresenter::Drawn> uploads;
};

// A low-resolution picture the VGA shows for a frame with its rows
// doubled (a colour changed half way down) and then without: each goes
// up as the rows that changed, never the whole window, and the window
// shows exactly what drawing each picture whole would. A window that
// does not draw the two alike gets each flip whole.
TEST(PictureGate, APictureWithItsRowsDoubledGoesUpAsItsChanges) {
  constexpr int kW = 16, kH = 10;
  auto picture = [](uint32_t top, uint32_t bottom, int height, uint64_t number) {
    Frame f = Plain(kW, height, top, number);
    for (int y = height / 2; y < height; ++y)
      for (int x = 0; x < kW; ++x) f.pixels[static_cast<size_t>(y) * kW + x] = bottom + x;
    return f;
  };
  struct Step {
    Frame frame;
    int first, last;  // rows expected to go up (of the picture's own)
  };
  const Step steps[] = {
      {picture(0x102030, 0x405060, kH, 1), 0, kH - 1},           // the first, whole
      {picture(0x102030, 0x00FF00, 2 * kH, 2), kH, 2 * kH - 1},  // lower half flashes
      {picture(0x00FF00, 0x00FF00, kH, 3), 0, kH / 2 - 1},       // and the upper half
      {picture(0x00FF00, 0x00FF00, kH, 3), -1, -1},              // the same again
      {picture(0x00FF00, 0x00FF00, 2 * kH, 4), -1, -1},          // the same, doubled
      {picture(0x00FF00, 0x405060, 2 * kH, 5), kH, 2 * kH - 1},
      {picture(0x102030, 0x405060, kH, 6), 0, kH / 2 - 1},
  };
  ScalingPresenter p(64, 48);
  ASSERT_TRUE(p.DoubledAlike(kW, kH));
  PictureGate gate(&p);
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE("picture " + std::to_string(i));
    const Step& s = steps[i];
    const size_t uploads = p.uploads.size();
    EXPECT_EQ(gate.Offer(s.frame), s.first >= 0);
    EXPECT_EQ(p.shown, p.Fresh(s.frame));
    EXPECT_EQ(gate.Last().pixels, s.frame.pixels);
    EXPECT_EQ(gate.Last().height, s.frame.height);
    if (s.first < 0) {
      EXPECT_EQ(p.uploads.size(), uploads);
      continue;
    }
    ASSERT_EQ(p.uploads.size(), uploads + 1);
    EXPECT_EQ(p.uploads.back().whole, i == 0);
    EXPECT_EQ(p.uploads.back().first, s.first);
    EXPECT_EQ(p.uploads.back().last, s.last);
  }
  // Drawn again (uncovered), it is the picture as it came.
  gate.Invalidate();
  EXPECT_TRUE(gate.Redraw());
  EXPECT_TRUE(p.uploads.back().whole);
  EXPECT_EQ(p.shown, p.Fresh(steps[std::size(steps) - 1].frame));

  // Not alike (the counting window says none are): every flip is whole.
  CountingPresenter counting;
  PictureGate plain(&counting);
  int height = 0;
  for (const Step& s : steps) {
    if (s.first < 0) continue;
    ASSERT_TRUE(plain.Offer(s.frame));
    EXPECT_EQ(counting.uploads.back().whole, s.frame.height != height);
    height = s.frame.height;
  }
}

// Rows changed far apart go up apart, each run once, and shown once; of
// the rows a source says may have changed only those are looked at, when
// it counts them from the picture the window shows; otherwise all are.
TEST(PictureGate, UploadsEachRunOfChangedRows) {
  using Runs = std::vector<std::pair<int, int>>;
  struct Case {
    const char* what;
    std::vector<int> rows;       // rows changed in the pixels
    std::vector<int> told;       // rows the source says changed
    uint64_t since;              // the picture it counts them from (0: none)
    Runs want;
  };
  const Case cases[] = {
      {"one row", {7}, {}, 0, {{7, 7}}},
      {"rows close together", {2, 5, 10}, {}, 0, {{2, 10}}},
      {"rows far apart", {2, 30, 36}, {}, 0, {{2, 2}, {30, 36}}},
      {"the source's rows", {3, 20}, {3, 20}, 1, {{3, 3}, {20, 20}}},
      {"a row the source names that stayed", {3}, {3, 20}, 1, {{3, 3}}},
      {"the source's rows, counted from another picture", {3, 20}, {3}, 7, {{3, 3}, {20, 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountingPresenter p;
    PictureGate gate(&p);
    Frame f = Plain(8, 40, 0x112233, 1);
    ASSERT_TRUE(gate.Offer(f));
    for (int y : c.rows) f.pixels[static_cast<size_t>(y) * 8 + 1] = 0xFFFFFF;
    f.picture = 2;
    f.changed_since = c.since;
    if (c.since) {
      f.changed_rows.assign(40, 0);
      for (int y : c.told) f.changed_rows[y] = 1;
    }
    ASSERT_TRUE(gate.Offer(f));
    Runs got;
    for (size_t i = 1; i < p.uploads.size(); ++i) {
      EXPECT_FALSE(p.uploads[i].whole);
      got.push_back({p.uploads[i].first, p.uploads[i].last});
    }
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(p.shows, 2);
    EXPECT_EQ(gate.Last().pixels, f.pixels);
  }
}

TEST(PictureGate, RedrawsOnlyWhenStale) {
  CountingPresenter p;
  PictureGate gate(&p);
  EXPECT_FALSE(gate.Redraw());  // nothing to draw yet
  gate.Offer(Plain(4, 4, 0, 1));
  EXPECT_FALSE(gate.Redraw());
  gate.Invalidate();
  EXPECT_TRUE(gate.Redraw());
  EXPECT_FALSE(gate.Redraw());
  EXPECT_EQ(p.uploads.size(), 2u);
}

// A window's host on a virtual PC, with a count of uploads per frame.
class GateHost final : public TestHost {
 public:
  GateHost(CountingPresenter* p, std::vector<int>* uploads_at)
      : gate_(p), presenter_(p), uploads_at_(uploads_at) {}
  void Present(const Frame& frame) override {
    ++frames_;
    if (frames_ == invalidate_at) gate_.Invalidate();
    if (gate_.Offer(frame)) uploads_at_->push_back(frames_);
  }
  int invalidate_at = -1;

 private:
  PictureGate gate_;
  CountingPresenter* presenter_;
  std::vector<int>* uploads_at_;
  int frames_ = 0;
};

class GateRunTest : public MachineTest {};

// A text screen left alone for five seconds: drawn once, then again only
// when the blinking cursor turns on or off (every 8 frames), or when the
// window needs it (a resize at frame 100).
TEST_F(GateRunTest, StaticTextScreenUploadsAtBlinkEdgesOnly) {
  struct Case {
    const char* name;
    bool cursor;
    int invalidate_at;
    size_t least, most;
  };
  const int frames = 350;  // 5 s at 70 Hz
  const Case cases[] = {
      {"cursor hidden", false, -1, 1, 1},
      {"cursor hidden, resized", false, 100, 2, 2},
      {"cursor blinking", true, -1, frames / 8 - 1, frames / 8 + 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Boot(vpc::Settings{});
    CountingPresenter presenter;
    std::vector<int> uploads_at;
    auto host = std::make_unique<GateHost>(&presenter, &uploads_at);
    host->invalidate_at = c.invalidate_at;
    pc_->SetHost(std::move(host));
    rtl::console::WriteLine("A screen that does not change.");
    if (!c.cursor) bios::SetCursorShape(0x2000);
    pc_->Spend(static_cast<uint64_t>(frames) * 1000000000ull / 70);
    EXPECT_GE(uploads_at.size(), c.least);
    EXPECT_LE(uploads_at.size(), c.most);
    // (The first edge comes when the machine's blink counter says.)
    for (size_t i = 2; c.cursor && i < uploads_at.size(); ++i) {
      EXPECT_EQ(uploads_at[i] - uploads_at[i - 1], 8) << "upload " << i;
    }
    if (c.invalidate_at > 0) {
      EXPECT_EQ(uploads_at.back(), c.invalidate_at);
    }
  }
}

}  // namespace
}  // namespace vpc::host
