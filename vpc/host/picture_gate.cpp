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

bool PictureGate::Offer(const Frame& frame) {
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.pixels.size() < static_cast<size_t>(frame.width) * frame.height)
    return false;
  if (Same(frame) && !stale_) return false;
  const size_t w = static_cast<size_t>(frame.width);
  const bool whole = stale_ || last_.width != frame.width || last_.height != frame.height;
  runs_.clear();
  if (whole) {
    runs_.push_back({0, frame.height - 1});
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
      if (!runs_.empty() && y - runs_.back().second <= kJoinGap)
        runs_.back().second = y;
      else
        runs_.push_back({y, y});
    }
    // Nothing differs after all (a picture made again the same, as at a
    // blink edge with nothing blinking): nothing to draw.
    if (runs_.empty()) {
      last_.picture = frame.picture;
      return false;
    }
    if (runs_.size() > kMostRuns) runs_ = {{runs_.front().first, runs_.back().second}};
  }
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
