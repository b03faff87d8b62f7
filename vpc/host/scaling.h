// Where a frame goes in the window: always at 4:3, pixel-sharp when whole
// multiples of the frame come close enough to that shape.
#pragma once

namespace vpc::host {

struct Placement {
  int x = 0, y = 0, w = 0, h = 0;
};

// The picture's place in an `out_w` × `out_h` area, centred, black around.
// Whole-number scale factors (chosen per axis, since few VGA pictures are
// 4:3 in pixels) are used when they stay within 5 % of 4:3 and fill at
// least three quarters of what the exact 4:3 picture would; otherwise the
// picture is the largest exact 4:3 rectangle and some rows or columns come
// out a pixel wider than others.
Placement PlacePicture(int frame_w, int frame_h, int out_w, int out_h);

}  // namespace vpc::host
