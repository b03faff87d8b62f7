// What the window's scaler costs per picture at 1280 x 960, for frames
// the VGA puts out: mode 13h (320 x 200), the same picture line-doubled
// (320 x 400) and dot-doubled too (640 x 400), 80 x 25 text (720 x 400),
// and mode 12h (640 x 480), each changed whole, sharp and nearest.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "vpc/host/scaling.h"

namespace {

using vpc::host::ScaleMode;

// A picture of `w` x `h` whose source pixels are `dot` x `line` blocks.
std::vector<uint32_t> Picture(int w, int h, int dot, int line) {
  std::vector<uint32_t> p(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p[static_cast<size_t>(y) * w + x] =
          static_cast<uint32_t>((x / dot) * 2654435761u ^ (y / line) * 40503u) & 0xFFFFFF;
  return p;
}

void Scale(benchmark::State& state, int w, int h, int dot, int line, ScaleMode mode) {
  const auto frame = Picture(w, h, dot, line);
  const auto plan = vpc::host::PlanScale(mode, w, h, 1280, 960);
  vpc::host::Scaler scaler;
  scaler.Prepare(plan, w, h);
  std::vector<uint32_t> out(static_cast<size_t>(plan.picture.w) * plan.picture.h);
  for (auto _ : state) {
    scaler.Draw(frame.data(), 0, plan.picture.h - 1, out.data(),
                static_cast<size_t>(plan.picture.w));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(Scale, mode13h_sharp, 320, 200, 1, 1, ScaleMode::kSharp);
BENCHMARK_CAPTURE(Scale, mode13h_nearest, 320, 200, 1, 1, ScaleMode::kNearest);
BENCHMARK_CAPTURE(Scale, lines_doubled_sharp, 320, 400, 1, 2, ScaleMode::kSharp);
BENCHMARK_CAPTURE(Scale, dots_and_lines_doubled_sharp, 640, 400, 2, 2, ScaleMode::kSharp);
BENCHMARK_CAPTURE(Scale, text80x25_sharp, 720, 400, 1, 1, ScaleMode::kSharp);
BENCHMARK_CAPTURE(Scale, mode12h_sharp, 640, 480, 1, 1, ScaleMode::kSharp);

}  // namespace
