#include "vpc/host/picture_gate.h"

#include <algorithm>

namespace vpc::host {
namespace {

// Changed rows this close together go up as one run: an upload of its own
// costs the display more than a few rows drawn again.
constexpr int kJoinGap = 8;
// A picture changed in more places than this goes up as one run.
constexpr size_t kMostRuns = 16;

}  // namespace

bool PictureGate::Same(const Frame& frame) const {
  if (last_.pixels.empty() || last_.width != frame.width || last_.height != frame.height)
    return false;
  // A numbered picture is the same when its number is; an unnumbered one
  // (a source that does not keep count) is compared pixel by pixel.
  if (frame.picture != 0) return frame.picture == last_.picture;
  return last_.picture == 0 && last_.pixels == frame.pixels;
}

void PictureGate::AddChangedRow(int y) {
  if (!runs_.empty() && y - runs_.back().second <= kJoinGap)
    runs_.back().second = y;
  else
    runs_.push_back({y, y});
}

void PictureGate::FindFlippedRuns(const Frame& frame) {
  const size_t w = static_cast<size_t>(frame.width);
  const bool taller = frame.height > last_.height;
  const Frame& tall = taller ? frame : last_;
  const Frame& low = taller ? last_ : frame;
  for (int y = 0; y < low.height; ++y) {
    const auto row = low.pixels.begin() + static_cast<ptrdiff_t>(y * w);
    bool differs = false;
    for (int twice = 2 * y; twice <= 2 * y + 1 && !differs; ++twice)
      differs = !std::equal(row, row + static_cast<ptrdiff_t>(w),
                            tall.pixels.begin() + static_cast<ptrdiff_t>(twice * w));
    if (!differs) continue;
    // In the offered picture's own rows: the low one's row is two of the
    // tall one's.
    if (taller) {
      AddChangedRow(2 * y);
      runs_.back().second = 2 * y + 1;
    } else {
      AddChangedRow(y);
    }
  }
}

void PictureGate::Keep(const Frame& frame, bool whole) {
  const size_t w = static_cast<size_t>(frame.width);
  last_.width = frame.width;
  last_.height = frame.height;
  if (whole) {
    last_.pixels.assign(frame.pixels.begin(), frame.pixels.begin() + w * frame.height);
  } else {
    // Only the rows that differ are copied: a blinking cursor is a few.
    for (const auto& [first, last] : runs_)
      std::copy(frame.pixels.begin() + first * w, frame.pixels.begin() + (last + 1) * w,
                last_.pixels.begin() + first * w);
  }
  last_.mode_name = frame.mode_name;
  last_.virtual_ns = frame.virtual_ns;
  last_.picture = frame.picture;
}

bool PictureGate::Offer(const Frame& frame) {
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.pixels.size() < static_cast<size_t>(frame.width) * frame.height)
    return false;
  if (Same(frame) && !stale_) return false;
  const size_t w = static_cast<size_t>(frame.width);
  // A low-resolution picture the VGA shows one frame with its rows doubled
  // (a colour changed between two scan lines) and the next without is
  // drawn alike either way: compared at the taller height, only the rows
  // that differ go up, not the whole window at each flip.
  const bool flipped =
      !stale_ && !last_.pixels.empty() && last_.width == frame.width &&
      (last_.height == 2 * frame.height || 2 * last_.height == frame.height) &&
      presenter_->DoubledAlike(frame.width, std::min(frame.height, last_.height));
  const bool whole =
      stale_ || last_.width != frame.width || (last_.height != frame.height && !flipped);
  runs_.clear();
  if (whole) {
    runs_.push_back({0, frame.height - 1});
  } else if (flipped) {
    FindFlippedRuns(frame);
    if (runs_.empty()) {
      // The same picture at the other height: the screen shows it as it
      // is, and it is kept as it came.
      Keep(frame, true);
      return false;
    }
    if (runs_.size() > kMostRuns) runs_ = {{runs_.front().first, runs_.back().second}};
  } else {
    // The source may say which rows can have changed since the picture
    // shown: only those are compared (a blink edge names rows that stay
    // the same when nothing blinks).
    const bool told = frame.changed_since != 0 && frame.changed_since == last_.picture &&
                      frame.changed_rows.size() >= static_cast<size_t>(frame.height);
    for (int y = 0; y < frame.height; ++y) {
      if (told && frame.changed_rows[y] == 0) continue;
      if (std::equal(frame.pixels.begin() + y * w, frame.pixels.begin() + (y + 1) * w,
                     last_.pixels.begin() + y * w))
        continue;
      AddChangedRow(y);
    }
    // Nothing differs after all (a picture made again the same, as at a
    // blink edge with nothing blinking): nothing to draw.
    if (runs_.empty()) {
      last_.picture = frame.picture;
      return false;
    }
    if (runs_.size() > kMostRuns) runs_ = {{runs_.front().first, runs_.back().second}};
  }
  Keep(frame, whole || flipped);
  for (const auto& [first, last] : runs_) {
    if (!presenter_->Upload(last_, first, last, whole)) return false;
  }
  presenter_->Show();
  stale_ = false;
  return true;
}

bool PictureGate::Redraw() {
  if (!Stale()) return false;
  if (!presenter_->Upload(last_, 0, last_.height - 1, true)) return false;
  presenter_->Show();
  stale_ = false;
  return true;
}

}  // namespace vpc::host
