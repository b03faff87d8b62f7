#include "vpc/host/picture_gate.h"

#include <algorithm>

namespace vpc::host {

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
  int first = 0, last = frame.height - 1;
  if (!whole) {
    auto row_same = [&](int y) {
      return std::equal(frame.pixels.begin() + y * w, frame.pixels.begin() + (y + 1) * w,
                        last_.pixels.begin() + y * w);
    };
    while (first <= last && row_same(first)) ++first;
    while (last >= first && row_same(last)) --last;
    // Nothing differs after all (a picture made again the same, as at a
    // blink edge with nothing blinking): nothing to draw.
    if (first > last) {
      last_.picture = frame.picture;
      return false;
    }
  }
  last_.width = frame.width;
  last_.height = frame.height;
  if (whole) {
    last_.pixels.assign(frame.pixels.begin(), frame.pixels.begin() + w * frame.height);
  } else {
    // Only the rows that differ are copied: a blinking cursor is a few.
    std::copy(frame.pixels.begin() + first * w, frame.pixels.begin() + (last + 1) * w,
              last_.pixels.begin() + first * w);
  }
  last_.mode_name = frame.mode_name;
  last_.virtual_ns = frame.virtual_ns;
  last_.picture = frame.picture;
  if (!presenter_->Upload(last_, first, last, whole)) return false;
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
