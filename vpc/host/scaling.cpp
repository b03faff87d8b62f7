#include "vpc/host/scaling.h"

#include <algorithm>
#include <cmath>

namespace vpc::host {

Placement FourByThree(int out_w, int out_h) {
  if (out_w <= 0 || out_h <= 0) return {};
  // Integer arithmetic keeps the rectangle exactly 4:3 when the area allows.
  int w = out_w, h = out_w * 3 / 4;
  if (h > out_h) {
    h = out_h;
    w = out_h * 4 / 3;
  }
  return {(out_w - w) / 2, (out_h - h) / 2, w, h};
}

Placement PlacePicture(int frame_w, int frame_h, int out_w, int out_h) {
  if (frame_w <= 0 || frame_h <= 0 || out_w <= 0 || out_h <= 0) return {};
  const Placement exact = FourByThree(out_w, out_h);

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
  int w = exact.w, h = exact.h;
  if (best_area * 4 >= static_cast<long>(exact.w) * exact.h * 3) {
    w = best_w;
    h = best_h;
  }
  return {(out_w - w) / 2, (out_h - h) / 2, w, h};
}

bool ParseScaleMode(const std::string& text, ScaleMode* mode) {
  for (ScaleMode m : {ScaleMode::kSharp, ScaleMode::kInteger, ScaleMode::kNearest}) {
    if (text == ScaleModeName(m)) {
      *mode = m;
      return true;
    }
  }
  return false;
}

const char* ScaleModeName(ScaleMode mode) {
  switch (mode) {
    case ScaleMode::kSharp: return "sharp";
    case ScaleMode::kInteger: return "integer";
    case ScaleMode::kNearest: return "nearest";
  }
  return "?";
}

namespace {

ScalePlan Sharp(int frame_w, int frame_h, const Placement& area) {
  ScalePlan plan;
  plan.picture = area;
  plan.pre_x = std::max(1, area.w / frame_w);
  plan.pre_y = std::max(1, area.h / frame_h);
  plan.smooth = true;
  return plan;
}

// How far a w × h picture is from 4:3, the same either way round.
double ShapeError(long w, long h) { return std::fabs(std::log(3.0 * w / (4.0 * h))); }

ScalePlan Integer(int frame_w, int frame_h, const Placement& area) {
  const int most_x = area.w / frame_w, most_y = area.h / frame_h;
  if (most_x < 1 || most_y < 1) return Sharp(frame_w, frame_h, area);
  double best_error = 1e9;
  for (int sx = 1; sx <= most_x; ++sx)
    for (int sy = 1; sy <= most_y; ++sy)
      best_error = std::min(best_error, ShapeError(long{sx} * frame_w, long{sy} * frame_h));
  // Within 10 % of 4:3 counts as 4:3; past that, only shapes about as
  // good as the best one are taken, and of those the largest.
  const double allowed = std::max(std::log(1.1), best_error + 0.01);
  int fx = 1, fy = 1;
  long best_area = 0;
  for (int sx = 1; sx <= most_x; ++sx) {
    for (int sy = 1; sy <= most_y; ++sy) {
      const long w = long{sx} * frame_w, h = long{sy} * frame_h;
      if (ShapeError(w, h) > allowed || w * h <= best_area) continue;
      best_area = w * h;
      fx = sx;
      fy = sy;
    }
  }
  ScalePlan plan;
  plan.pre_x = fx;
  plan.pre_y = fy;
  const int w = fx * frame_w, h = fy * frame_h;
  plan.picture = {area.x + (area.w - w) / 2, area.y + (area.h - h) / 2, w, h};
  return plan;
}

}  // namespace

ScalePlan PlanScale(ScaleMode mode, int frame_w, int frame_h, int out_w, int out_h) {
  if (frame_w <= 0 || frame_h <= 0 || out_w <= 0 || out_h <= 0) return {{}, 1, 1, false};
  const Placement area = FourByThree(out_w, out_h);
  switch (mode) {
    case ScaleMode::kSharp: return Sharp(frame_w, frame_h, area);
    case ScaleMode::kInteger: return Integer(frame_w, frame_h, area);
    case ScaleMode::kNearest: break;
  }
  ScalePlan plan;
  plan.picture = PlacePicture(frame_w, frame_h, out_w, out_h);
  return plan;
}

void Enlarge(const uint32_t* src, int w, int h, int fx, int fy, std::vector<uint32_t>* out) {
  const size_t out_w = static_cast<size_t>(w) * fx;
  out->resize(out_w * h * fy);
  uint32_t* row = out->data();
  for (int y = 0; y < h; ++y) {
    const uint32_t* in = src + static_cast<size_t>(y) * w;
    if (fx == 1) {
      std::copy(in, in + w, row);
    } else {
      uint32_t* o = row;
      for (int x = 0; x < w; ++x, o += fx) std::fill(o, o + fx, in[x]);
    }
    for (int r = 1; r < fy; ++r) std::copy(row, row + out_w, row + r * out_w);
    row += out_w * fy;
  }
}

std::vector<Scaler::Tap> Scaler::Taps(int out, int frame, bool smooth) {
  std::vector<Tap> taps(static_cast<size_t>(std::max(out, 0)));
  for (int o = 0; o < out; ++o) {
    Tap& t = taps[o];
    if (!smooth) {
      // The frame pixel under the output pixel's centre.
      t.a = t.b = static_cast<int>(std::min<long>(frame - 1, (2L * o + 1) * frame / (2L * out)));
      continue;
    }
    // Each output pixel takes the colours it covers, in proportion: an
    // edge between two frame pixels becomes at most one blended output
    // pixel, and every frame pixel the same width give or take that one.
    // (It is what filtering the frame enlarged by whole factors gives,
    // taken to the limit; the enlargement itself changes nothing here.)
    const double step = static_cast<double>(frame) / out;
    const double x0 = o * step, x1 = (o + 1) * step;
    const int a = std::min(frame - 1, static_cast<int>(std::floor(x0)));
    const int b = std::min(frame - 1, static_cast<int>(std::ceil(x1)) - 1);
    t.a = t.b = a;
    if (b == a + 1 && step <= 1.0) {
      t.b = b;
      t.w = static_cast<uint32_t>(std::lround((x1 - b) / step * 256));
    } else if (b > a) {
      // Smaller than the frame: two neighbours at the pixel's centre.
      const double c = (x0 + x1) / 2 - 0.5;
      const int i = std::clamp(static_cast<int>(std::floor(c)), 0, frame - 1);
      t.a = i;
      t.b = std::min(frame - 1, i + 1);
      t.w = static_cast<uint32_t>(std::lround((c - std::floor(c)) * 256));
    }
    if (t.w == 0 || t.a == t.b) t.b = t.a, t.w = 0;
    if (t.w >= 256) t.a = t.b, t.w = 0;
  }
  return taps;
}

bool Scaler::DoubledAlike(const ScalePlan& once, int frame_h, const ScalePlan& twice) {
  const Placement &a = once.picture, &b = twice.picture;
  if (a.x != b.x || a.y != b.y || a.w != b.w || a.h != b.h || once.smooth != twice.smooth ||
      frame_h <= 0)
    return false;
  // The columns are alike already: the same width into the same width.
  const std::vector<Tap> single = Taps(a.h, frame_h, once.smooth);
  const std::vector<Tap> doubled = Taps(b.h, 2 * frame_h, twice.smooth);
  for (size_t o = 0; o < single.size(); ++o) {
    // Row y of the doubled frame is row y / 2 of the frame; a blend of a
    // row with itself is that row.
    Tap same{doubled[o].a / 2, doubled[o].b / 2, doubled[o].w};
    if (same.a == same.b || same.w == 0) same = {same.a, same.a, 0};
    if (single[o].a != same.a || single[o].b != same.b || single[o].w != same.w) return false;
  }
  return true;
}

Scaler& WindowScalers::For(const ScalePlan& plan, int frame_w, int frame_h) {
  for (int i : {used_, 1 - used_}) {
    if (scalers_[i].PreparedFor(plan, frame_w, frame_h)) {
      used_ = i;
      return scalers_[i];
    }
  }
  // The one used longest ago makes way.
  used_ = 1 - used_;
  scalers_[used_].Prepare(plan, frame_w, frame_h);
  return scalers_[used_];
}

bool WindowScalers::DoubledAlike(ScaleMode mode, int frame_w, int frame_h, int out_w,
                                 int out_h) {
  const Asked ask{mode, frame_w, frame_h, out_w, out_h, false};
  if (!answered_ || ask.mode != asked_.mode || ask.frame_w != asked_.frame_w ||
      ask.frame_h != asked_.frame_h || ask.out_w != asked_.out_w || ask.out_h != asked_.out_h) {
    asked_ = ask;
    asked_.alike =
        Scaler::DoubledAlike(PlanScale(mode, frame_w, frame_h, out_w, out_h), frame_h,
                             PlanScale(mode, frame_w, 2 * frame_h, out_w, out_h));
    answered_ = true;
  }
  return asked_.alike;
}

bool Scaler::PreparedFor(const ScalePlan& plan, int frame_w, int frame_h) const {
  return frame_w == frame_w_ && frame_h == frame_h_ && plan.picture.w == plan_.picture.w &&
         plan.picture.h == plan_.picture.h && plan.pre_x == plan_.pre_x &&
         plan.pre_y == plan_.pre_y && plan.smooth == plan_.smooth;
}

void Scaler::Prepare(const ScalePlan& plan, int frame_w, int frame_h) {
  plan_ = plan;
  frame_w_ = frame_w;
  frame_h_ = frame_h;
  cols_ = Taps(plan.picture.w, frame_w, plan.smooth);
  rows_ = Taps(plan.picture.h, frame_h, plan.smooth);
  col_from_.resize(cols_.size());
  col_plain_ = true;
  for (size_t x = 0; x < cols_.size(); ++x) {
    col_from_[x] = cols_[x].a;
    if (cols_[x].w) col_plain_ = false;
  }
  // Each frame pixel repeated the same whole number of times, as when a
  // 640-wide frame fills 1280 columns: filled in runs, no lookup.
  col_repeat_ = 0;
  if (col_plain_ && frame_w > 0 && plan.picture.w % frame_w == 0) {
    const int k = plan.picture.w / frame_w;
    bool runs = true;
    for (size_t x = 0; x < cols_.size() && runs; ++x) runs = col_from_[x] == static_cast<int>(x) / k;
    if (runs) col_repeat_ = k;
  }
  PrepareEdges();
  for (int s = 0; s < 2; ++s) {
    cache_[s].assign(static_cast<size_t>(std::max(plan.picture.w, 0)), 0);
    cached_[s] = -1;
  }
}

void Scaler::PrepareEdges() {
  col_edges_ = false;
  edge_wa_.clear();
  edge_wb_.clear();
  col_take_.clear();
  row_and_edges_.clear();
  if (col_plain_ || frame_w_ < 2) return;
  const size_t fw = static_cast<size_t>(frame_w_), edges = fw - 1;
  std::vector<int> weight(edges, -1);  // each edge's one weight, -1: none yet
  col_take_.resize(cols_.size());
  for (size_t x = 0; x < cols_.size(); ++x) {
    const Tap& t = cols_[x];
    if (!t.w) {
      col_take_[x] = t.a;
      continue;
    }
    if (t.b != t.a + 1) return;
    int& w = weight[static_cast<size_t>(t.a)];
    if (w >= 0 && w != static_cast<int>(t.w)) return;
    w = static_cast<int>(t.w);
    col_take_[x] = static_cast<int>(fw) + t.a;
  }
  // The top byte of a blend is 0.
  edge_wa_.assign(edges * 4, 0);
  edge_wb_.assign(edges * 4, 0);
  for (size_t e = 0; e < edges; ++e) {
    if (weight[e] < 0) continue;
    for (size_t i = 0; i < 3; ++i) {
      edge_wa_[e * 4 + i] = static_cast<uint16_t>(256 - weight[e]);
      edge_wb_[e * 4 + i] = static_cast<uint16_t>(weight[e]);
    }
  }
  row_and_edges_.assign(fw + edges, 0);
  col_edges_ = true;
}

bool Scaler::OutputRows(int first, int last, int* out_first, int* out_last) const {
  *out_first = -1;
  *out_last = -1;
  for (int o = 0; o < static_cast<int>(rows_.size()); ++o) {
    const Tap& t = rows_[o];
    const bool reached = (t.a >= first && t.a <= last) || (t.w && t.b >= first && t.b <= last);
    if (!reached) continue;
    if (*out_first < 0) *out_first = o;
    *out_last = o;
  }
  return *out_first >= 0;
}

namespace {

// (p * (256 - w) + q * w) / 256 per colour, two colours at a time.
inline uint32_t Blend(uint32_t p, uint32_t q, uint32_t w) {
  const uint32_t iw = 256 - w;
  const uint32_t rb = ((p & 0xFF00FF) * iw + (q & 0xFF00FF) * w) >> 8;
  const uint32_t g = ((p & 0x00FF00) * iw + (q & 0x00FF00) * w) >> 8;
  return (rb & 0xFF00FF) | (g & 0x00FF00);
}

// Blend over whole rows, one weight for all: the same sums byte by byte
// (each fits 16 bits), so the compiler can do many pixels at a time. The
// top byte comes out 0, as Blend gives it.
void BlendRows(const uint32_t* __restrict p, const uint32_t* __restrict q, uint32_t w,
               uint32_t* __restrict out, size_t n) {
  const auto* a = reinterpret_cast<const uint8_t*>(p);
  const auto* b = reinterpret_cast<const uint8_t*>(q);
  auto* o = reinterpret_cast<uint8_t*>(out);
  const uint16_t wb = static_cast<uint16_t>(w), wa = static_cast<uint16_t>(256 - w);
  for (size_t i = 0; i < n * 4; ++i)
    o[i] = static_cast<uint8_t>((a[i] * wa + b[i] * wb) >> 8);
  for (size_t x = 0; x < n; ++x) out[x] &= 0x00FFFFFF;
}

// Whether all `n` pixels are the first one's colour: a block at a time,
// which the compiler does many pixels at once, stopping at the first
// block that differs.
bool OneColour(const uint32_t* in, size_t n) {
  constexpr size_t kBlock = 32;
  const uint32_t c = in[0];
  size_t x = 0;
  for (; x + kBlock <= n; x += kBlock) {
    uint32_t differ = 0;
    for (size_t i = 0; i < kBlock; ++i) differ |= in[x + i] ^ c;
    if (differ) return false;
  }
  for (; x < n; ++x)
    if (in[x] != c) return false;
  return true;
}

// The same sums with a weight pair for each byte.
void BlendBytes(const uint32_t* __restrict p, const uint32_t* __restrict q,
                const uint16_t* __restrict wa, const uint16_t* __restrict wb,
                uint32_t* __restrict out, size_t n) {
  const auto* a = reinterpret_cast<const uint8_t*>(p);
  const auto* b = reinterpret_cast<const uint8_t*>(q);
  auto* o = reinterpret_cast<uint8_t*>(out);
  for (size_t i = 0; i < n * 4; ++i) {
    // At most 255 * 256 together: the sum fits 16 bits.
    const uint16_t sum = static_cast<uint16_t>(static_cast<uint16_t>(a[i] * wa[i]) +
                                               static_cast<uint16_t>(b[i] * wb[i]));
    o[i] = static_cast<uint8_t>(sum >> 8);
  }
}

// Each pixel `k` times: with `k` known the compiler spreads many pixels
// at a time (mode 13h fills 1280 columns four times over).
template <size_t k>
void Repeat(const uint32_t* __restrict in, size_t n, uint32_t* __restrict out) {
  for (size_t x = 0; x < n; ++x)
    for (size_t i = 0; i < k; ++i) out[x * k + i] = in[x];
}

}  // namespace

const uint32_t* Scaler::Row(const uint32_t* frame, int y, const uint32_t* keep) {
  if (cached_[0] == y) return cache_[0].data();
  if (cached_[1] == y) return cache_[1].data();
  const size_t fw = static_cast<size_t>(frame_w_);
  const uint32_t* in = frame + static_cast<size_t>(y) * fw;
  // A frame row equal to one already scaled (the VGA doubles the rows of
  // its low-resolution modes) is scaled already.
  for (int s = 0; s < 2; ++s) {
    if (cached_[s] >= 0 &&
        std::equal(in, in + fw, frame + static_cast<size_t>(cached_[s]) * fw))
      return cache_[s].data();
  }
  const int slot = keep == cache_[0].data() ? 1 : 0;
  uint32_t* out = cache_[slot].data();
  const size_t w = cols_.size();
  if (OneColour(in, fw) && (col_plain_ || in[0] <= 0xFFFFFF)) {
    // Blank rows are most of a text screen: a row of one colour is that
    // colour scaled any way (a blend of it with itself is itself, when
    // its top byte is 0 as a blend's is).
    std::fill(out, out + w, in[0]);
  } else if (col_repeat_ == 1) {
    std::copy(in, in + w, out);
  } else if (col_repeat_ == 2) {
    Repeat<2>(in, fw, out);
  } else if (col_repeat_ == 4) {
    Repeat<4>(in, fw, out);
  } else if (col_repeat_ > 1) {
    const size_t k = static_cast<size_t>(col_repeat_);
    for (size_t x = 0; x < fw; ++x) std::fill(out + x * k, out + (x + 1) * k, in[x]);
  } else if (col_plain_) {
    for (size_t x = 0; x < w; ++x) out[x] = in[col_from_[x]];
  } else if (col_edges_) {
    uint32_t* both = row_and_edges_.data();
    std::copy(in, in + fw, both);
    BlendBytes(in, in + 1, edge_wa_.data(), edge_wb_.data(), both + fw, fw - 1);
    const int* take = col_take_.data();
    for (size_t x = 0; x < w; ++x) out[x] = both[take[x]];
  } else {
    for (size_t x = 0; x < w; ++x) {
      const Tap& t = cols_[x];
      out[x] = t.w ? Blend(in[t.a], in[t.b], t.w) : in[t.a];
    }
  }
  cached_[slot] = y;
  return out;
}

void Scaler::Draw(const uint32_t* frame, int out_first, int out_last, uint32_t* dst,
                  size_t pitch) {
  // The frame may have changed since the rows were cached.
  cached_[0] = cached_[1] = -1;
  const size_t w = cols_.size();
  for (int o = std::max(out_first, 0); o <= out_last && o < static_cast<int>(rows_.size()); ++o) {
    const Tap& t = rows_[o];
    uint32_t* out = dst + static_cast<size_t>(o) * pitch;
    const uint32_t* a = Row(frame, t.a, nullptr);
    const uint32_t* b = t.w ? Row(frame, t.b, a) : a;
    // Between two equal rows a blend is either of them.
    if (b == a) {
      std::copy(a, a + w, out);
    } else {
      BlendRows(a, b, t.w, out, w);
    }
  }
}

}  // namespace vpc::host
