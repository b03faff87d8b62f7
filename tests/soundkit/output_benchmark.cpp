// Host CPU for a second of music: the song heard on a 16-bit stereo card,
// on an 8-bit mono one, and run unheard (headless), 8 busy channels.
#include <benchmark/benchmark.h>

#include <libopenmpt/libopenmpt_ext.hpp>
#include <sstream>
#include <vector>

#include "soundkit/output.h"
#include "tests/support/module_writer.h"

namespace {

std::string BusySong() {
  testmod::Song song = testmod::SteadySong(8, 6, 125, {0, 1, 2, 3});
  for (int p = 0; p < 4; ++p) {
    for (int r = 0; r < 64; ++r) {
      for (int c = 0; c < 8; ++c) {
        testmod::Cell& cell = song.At(p, r, c);
        if (cell.effect) continue;
        cell.note = static_cast<uint8_t>(12 + (r + c * 5) % 36);
        cell.instrument = 1;
      }
    }
  }
  return testmod::WriteMod(song, "8CHN");
}

void SecondOfMusic(benchmark::State& state, soundkit::OutputFormat format, bool audible) {
  const std::string data = BusySong();
  std::ostringstream log;
  openmpt::module_ext song(data.data(), data.size(), log);
  soundkit::ModuleOutput output(format, audible);
  output.Play(&song, 0);
  std::vector<int32_t> mix(2 * 686);
  uint64_t frame = 0;
  for (auto _ : state) {
    // One virtual second in 70 Hz frames, as the machine asks for it.
    for (int f = 0; f < 70; ++f) {
      const uint64_t start_ns = frame * 1000000000ull / 48000;
      const size_t frames = f % 7 == 6 ? 684 : 686;
      output.Render(start_ns, frames, mix.data());
      frame += frames;
    }
    benchmark::DoNotOptimize(mix.data());
  }
}

}  // namespace

BENCHMARK_CAPTURE(SecondOfMusic, sb16_heard, soundkit::OutputFormat{44100, true, true}, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SecondOfMusic, sb_heard, soundkit::OutputFormat{22050, false, false}, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SecondOfMusic, unheard, soundkit::OutputFormat{44100, true, true}, false)
    ->Unit(benchmark::kMillisecond);
