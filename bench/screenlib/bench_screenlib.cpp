// Host time of the library's heaviest per-frame work: a full-screen zoom
// frame, a whole 64-step palette fade and the glyphs part two's music
// scene draws again every frame, on a headless virtual PC.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "screenlib/fades.h"
#include "screenlib/fonts.h"
#include "screenlib/palette.h"
#include "screenlib/video.h"
#include "vpc/bios.h"
#include "vpc/machine.h"

namespace {

struct Pc {
  Pc() {
    vpc::MachineConfig config;
    config.program = "bench";
    config.directory = std::filesystem::temp_directory_path().string();
    machine = std::make_unique<vpc::Machine>(std::move(config));
    current = std::make_unique<vpc::CurrentMachine>(*machine);
    vpc::bios::PowerOn(3, false);
    video::Startup();
    palette::SetMode13h();
  }
  std::unique_ptr<vpc::Machine> machine;
  std::unique_ptr<vpc::CurrentMachine> current;
};

void BM_ZoomBlitFullFrame(benchmark::State& state) {
  Pc pc;
  std::vector<uint8_t> window(65536, 0);
  for (size_t i = 0; i < 64000; ++i) window[i] = static_cast<uint8_t>(i * 7);
  const auto w = static_cast<uint16_t>(state.range(0));
  for (auto _ : state) {
    video::ZoomBlit(window.data(), w, static_cast<uint16_t>(w - 120), 0, 0, 320, 200);
    benchmark::DoNotOptimize(video::VgaScreen()[32000]);
  }
}
BENCHMARK(BM_ZoomBlitFullFrame)->Arg(820)->Arg(321)->Unit(benchmark::kMicrosecond);

void BM_FadeToBlackWhole(benchmark::State& state) {
  Pc pc;
  palette::Palette256 bright;
  bright.fill(63);
  for (auto _ : state) {
    palette::SetDacPalette(bright);
    fades::FadeToBlack();
  }
}
BENCHMARK(BM_FadeToBlackWhole)->Unit(benchmark::kMicrosecond);

void BM_FadeToPaletteWhole(benchmark::State& state) {
  Pc pc;
  palette::Palette256 target;
  for (size_t k = 0; k < target.size(); ++k) target[k] = static_cast<uint8_t>(k % 64);
  palette::Palette256 black{};
  for (auto _ : state) {
    palette::SetDacPalette(black);
    fades::FadeToPalette(target);
  }
}
BENCHMARK(BM_FadeToPaletteWhole)->Unit(benchmark::kMicrosecond);

// Two glyphs the size of the picture font's, about half of their pixels
// set, as the music scene draws them every frame.
void BM_DrawGlyphPair(benchmark::State& state) {
  Pc pc;
  std::vector<uint8_t> image(56 * 64);
  for (size_t i = 0; i < image.size(); ++i) image[i] = (i * 7 / 5) % 3 == 0 ? 0 : 1 + i % 200;
  fonts::Glyph& b = fonts::Picture['B'];
  const fonts::Glyph kept = b;
  b = {image.data(), 56, 64, true};
  for (auto _ : state) {
    fonts::Picture.DrawText(124, 23, "B");
    fonts::Picture.DrawText(124, 93, "B");
    benchmark::DoNotOptimize(video::VgaScreen()[320 * 100 + 130]);
  }
  b = kept;
}
BENCHMARK(BM_DrawGlyphPair)->Unit(benchmark::kMicrosecond);

}  // namespace
