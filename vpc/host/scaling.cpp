#include "vpc/host/scaling.h"

#include <cmath>

namespace vpc::host {

Placement PlacePicture(int frame_w, int frame_h, int out_w, int out_h) {
  if (frame_w <= 0 || frame_h <= 0 || out_w <= 0 || out_h <= 0) return {};

  // Integer arithmetic keeps the exact rectangle exactly 4:3 when the area
  // allows it.
  int exact_w = out_w, exact_h = out_w * 3 / 4;
  if (exact_h > out_h) {
    exact_h = out_h;
    exact_w = out_h * 4 / 3;
  }

  long best_area = 0;
  int best_w = 0, best_h = 0;
  for (int sx = 1; sx * frame_w <= out_w; ++sx) {
    for (int sy = 1; sy * frame_h <= out_h; ++sy) {
      const int w = sx * frame_w, h = sy * frame_h;
      const double shape = (3.0 * w) / (4.0 * h);
      if (std::fabs(shape - 1.0) > 0.05) continue;
      if (static_cast<long>(w) * h > best_area) {
        best_area = static_cast<long>(w) * h;
        best_w = w;
        best_h = h;
      }
    }
  }
  int w = exact_w, h = exact_h;
  if (best_area * 4 >= static_cast<long>(exact_w) * exact_h * 3) {
    w = best_w;
    h = best_h;
  }
  return {(out_w - w) / 2, (out_h - h) / 2, w, h};
}

}  // namespace vpc::host
