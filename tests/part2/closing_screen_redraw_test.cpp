// The closing screen's bars change every line of every frame: a window
// showing them draws every frame, none skipped as unchanged.
#include <gtest/gtest.h>

#include <vector>

#include "part2/closing_screen.h"
#include "screenlib/video.h"
#include "tests/part2/part2_fixture.h"
#include "vpc/host/picture_gate.h"

namespace {

struct CountingPresenter final : vpc::host::Presenter {
  // A picture whose changes lie apart comes in several uploads; each
  // drawn picture is shown once.
  bool Upload(const vpc::host::Frame&, int, int, bool) override { return true; }
  void Show() override { ++shows; }
  int shows = 0;
};

class ClosingScreenRedrawTest : public Part2Test {};

TEST_F(ClosingScreenRedrawTest, EveryBarFrameIsUploaded) {
  CountingPresenter presenter;
  vpc::host::PictureGate gate(&presenter);
  int bar_frames = 0, bar_frames_uploaded = 0, frames = 0;
  Watch([&](const vpc::host::Frame& f) {
    ++frames;
    const int before = presenter.shows;
    gate.Offer(f);
    // A bar frame: the right edge, where no text is, changes colour down
    // the screen.
    bool varies = false;
    for (int y = 1; y < f.height && !varies; ++y)
      varies = PixelAt(f, f.width - 1, y) != PixelAt(f, f.width - 1, 0);
    if (!varies) return;
    ++bar_frames;
    bar_frames_uploaded += presenter.shows > before;
  });
  closing_screen::ClosingScreen();
  video::WaitRetrace();
  EXPECT_EQ(bar_frames, 1400);
  EXPECT_EQ(bar_frames_uploaded, bar_frames);
  EXPECT_LE(presenter.shows, frames);
}

}  // namespace
