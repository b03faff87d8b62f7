#include "effects/ring_tunnel.h"

#include <cmath>
#include <numbers>

#include "guard/escape_abort.h"
#include "screenlib/palette.h"
#include "screenlib/rounding.h"
#include "screenlib/video.h"
#include "rtl/console.h"
#include "rtl/runtime.h"

namespace ring_tunnel {

std::array<int16_t, 256> CircleCos{};
std::array<int16_t, 256> CircleSin{};

namespace {

constexpr int kRingPoints = 32;
constexpr uint16_t kFrames = 352;
constexpr int16_t kFarDepth = -200;
constexpr int16_t kNearLimit = 225;
// Rings 5 depth units apart fill the wrap range from the far end, so the
// sort and the shading have distinct depths to order.
constexpr int16_t kDepthSpacing = 5;

std::array<int16_t, kRingPoints> RingX{};
std::array<int16_t, kRingPoints> RingY{};
std::array<int16_t, kRings + 1> Depth{};  // slots 1..85

// An ellipse of about 94 × 50 units: the x radius is divided by less.
void BuildRingShape() {
  for (int i = 0; i < kRingPoints; ++i) {
    RingX[i] = static_cast<int16_t>(static_cast<int16_t>(CircleCos[8 * i] * 50) /
                                    (CircleRadius - 60));
    RingY[i] = static_cast<int16_t>(static_cast<int16_t>(CircleSin[8 * i] * 50) /
                                    CircleRadius);
  }
}

// Only the depths move between slots: colour and centre path stay with
// the slot, so low slots (dark) carry the far rings and are drawn first.
void SortDepths(int lo, int hi) {
  int i = lo;
  int j = hi;
  const int16_t pivot = Depth[(lo + hi) / 2];
  do {
    escape_abort::CheckEscape();
    while (Depth[i] < pivot) ++i;
    while (pivot < Depth[j]) --j;
    if (i <= j) {
      std::swap(Depth[i], Depth[j]);
      ++i;
      --j;
    }
  } while (i <= j);
  if (lo < j) SortDepths(lo, j);
  if (i < hi) SortDepths(i, hi);
}

// Index 255 of the circle tables is never used here: the paths wrap at 255.
void DrawRing(uint8_t* frame, int k, int t) {
  const int16_t cx = static_cast<int16_t>(CircleSin[(3 * k + 2 * t) % 255] / 4 +
                                          CircleCos[(2 * k + t) % 255] / 3);
  const int16_t cy = static_cast<int16_t>(CircleSin[(2 * k + 3 * t) % 255] / 3 +
                                          CircleSin[(2 * k + t) % 255] / 3);
  for (int i = 0; i < kRingPoints; ++i) {
    int16_t sx;
    int16_t sy;
    ProjectPoint(RingX[i], RingY[i], Depth[k], sx, sy);
    const int x = sx + cx + 170;
    const int y = sy + cy + 100;
    if (x >= 0 && x <= 319 && y >= 0 && y <= 199) frame[320 * y + x] = static_cast<uint8_t>(k);
  }
  if (++Depth[k] > kNearLimit) Depth[k] = kFarDepth;
}

}  // namespace

void BuildCircleTables() {
  for (int i = 0; i < 256; ++i) {
    CircleCos[i] = rounding::Round(-CircleRadius * std::cos(i * std::numbers::pi / 128));
    CircleSin[i] = rounding::Round(-CircleRadius * std::sin(i * std::numbers::pi / 128));
  }
}

void ProjectPoint(int16_t x, int16_t y, int16_t z, int16_t& sx, int16_t& sy) {
  if (z == ViewDistance) {
    sx = -1;
    sy = -1;
    return;
  }
  const int32_t divisor = z - ViewDistance;
  sx = static_cast<int16_t>(int32_t{x} * ViewDistance / divisor);
  sy = static_cast<int16_t>(int32_t{y} * ViewDistance / divisor);
}

void RingTunnel() {
  video::SetVideoMode(0x13);
  for (int c = 1; c <= kRings; ++c) {
    const uint8_t grey = static_cast<uint8_t>(c / 4 + 15);
    palette::SetDacColor(static_cast<uint8_t>(c), grey, grey, static_cast<uint8_t>(grey + 5));
  }
  BuildRingShape();
  for (int k = 1; k <= kRings; ++k) {
    Depth[k] = static_cast<int16_t>(kFarDepth + kDepthSpacing * (k - 1));
  }

  uint8_t* frame = rtl::GetMem(video::kSurfaceBytes);
  for (int t = 0; t < kFrames; ++t) {
    escape_abort::CheckEscape();
    video::ZeroFill(frame, video::kSurfaceBytes);
    SortDepths(2, kRings);  // slot 1 keeps its depth out of the order
    video::WaitRetrace();
    for (int k = 1; k <= kRings; ++k) DrawRing(frame, k, t);
    video::CopyWords(frame, video::VgaScreen(), video::kSurfaceBytes);
  }
  rtl::console::Delay(1000);
  rtl::FreeMem(frame);
  video::SetVideoMode(video::StartupMode);
}

}  // namespace ring_tunnel
