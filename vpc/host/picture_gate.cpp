#include "vpc/host/picture_gate.h"

#include <algorithm>

namespace vpc::host {
namespace {

// Changed rows this close together go up as one run: an upload of its own
// costs the display more than a few rows drawn again.
constexpr int kJoinGap = 8;
// A picture changed in more places than this goes up as one run.
constexpr size_t kMostRuns = 16;

// `in` with each row twice, into `out` (rows it says changed, twice too).
void Double(const Frame& in, Frame* out) {
  const size_t w = static_cast<size_t>(in.width);
  out->width = in.width;
  out->height = 2 * in.height;
  out->pixels.resize(w * out->height);
  for (int y = 0; y < in.height; ++y) {
    const auto row = in.pixels.begin() + static_cast<ptrdiff_t>(y * w);
    std::copy(row, row + static_cast<ptrdiff_t>(w), out->pixels.begin() + static_cast<ptrdiff_t>(2 * y * w));
    std::copy(row, row + static_cast<ptrdiff_t>(w), out->pixels.begin() + static_cast<ptrdiff_t>((2 * y + 1) * w));
  }
  out->mode_name = in.mode_name;
  out->virtual_ns = in.virtual_ns;
  out->picture = in.picture;
  out->changed_since = in.changed_since;
  out->changed_rows.clear();
  if (in.changed_rows.size() >= static_cast<size_t>(in.height)) {
    for (int y = 0; y < in.height; ++y) out->changed_rows.insert(out->changed_rows.end(), 2, in.changed_rows[y]);
  }
}

}  // namespace

bool PictureGate::Same(const Frame& frame) const {
  if (last_.pixels.empty() || last_.width != frame.width) return false;
  const bool halved = last_doubled_ && last_.height == 2 * frame.height;
  if (last_.height != frame.height && !halved) return false;
  // A numbered picture is the same when its number is; an unnumbered one
  // (a source that does not keep count) is compared pixel by pixel.
  if (frame.picture != 0) return frame.picture == last_.picture;
  return last_.picture == 0 && !halved && last_.pixels == frame.pixels;
}

void PictureGate::DoubleLast() {
  made_ = last_;
  Double(made_, &doubled_);
  std::swap(last_, doubled_);
  last_doubled_ = true;
}

const Frame& PictureGate::Last() const {
  if (!last_doubled_) return last_;
  // Every other row of the doubled picture is the picture as it came.
  const size_t w = static_cast<size_t>(last_.width);
  made_.width = last_.width;
  made_.height = last_.height / 2;
  made_.pixels.resize(w * made_.height);
  for (int y = 0; y < made_.height; ++y)
    std::copy(last_.pixels.begin() + static_cast<ptrdiff_t>(2 * y * w),
              last_.pixels.begin() + static_cast<ptrdiff_t>((2 * y + 1) * w),
              made_.pixels.begin() + static_cast<ptrdiff_t>(y * w));
  made_.mode_name = last_.mode_name;
  made_.virtual_ns = last_.virtual_ns;
  made_.picture = last_.picture;
  return made_;
}

bool PictureGate::Offer(const Frame& offered) {
  if (offered.width <= 0 || offered.height <= 0 ||
      offered.pixels.size() < static_cast<size_t>(offered.width) * offered.height)
    return false;
  if (Same(offered) && !stale_) return false;
  // A low-resolution picture the VGA shows one frame with its rows doubled
  // and the next without (a colour changed between two scan lines) is
  // drawn alike either way: the two are compared at the taller height,
  // and only the rows that differ go up, not the whole window twice.
  const Frame* in = &offered;
  bool doubled = false;
  // What the source says of its changed rows holds between pictures of
  // one height.
  bool hints = true;
  if (!stale_ && !last_.pixels.empty() && offered.width == last_.width) {
    if (last_.height == 2 * offered.height &&
        presenter_->DoubledAlike(offered.width, offered.height)) {
      hints = last_doubled_;
      Double(offered, &doubled_);
      in = &doubled_;
      doubled = true;
    } else if (2 * last_.height == offered.height &&
               presenter_->DoubledAlike(offered.width, last_.height)) {
      hints = false;
      DoubleLast();
    }
  }
  const Frame& frame = *in;
  const size_t w = static_cast<size_t>(frame.width);
  const bool whole = stale_ || last_.width != frame.width || last_.height != frame.height;
  runs_.clear();
  if (whole) {
    runs_.push_back({0, frame.height - 1});
  } else {
    // The source may say which rows can have changed since the picture
    // shown: only those are compared (a blink edge names rows that stay
    // the same when nothing blinks).
    const bool told = hints && frame.changed_since != 0 && frame.changed_since == last_.picture &&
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
      last_doubled_ = doubled;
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
  last_doubled_ = doubled;
  for (const auto& [first, last] : runs_) {
    if (!presenter_->Upload(last_, first, last, whole)) return false;
  }
  presenter_->Show();
  stale_ = false;
  return true;
}

bool PictureGate::Redraw() {
  if (!Stale()) return false;
  // Drawn anew, perhaps at another size: the picture as it came.
  if (last_doubled_) {
    Frame made = Last();
    last_ = std::move(made);
    last_doubled_ = false;
  }
  if (!presenter_->Upload(last_, 0, last_.height - 1, true)) return false;
  presenter_->Show();
  stale_ = false;
  return true;
}

}  // namespace vpc::host
