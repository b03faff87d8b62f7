// Host time of the speaker plasma on a headless virtual PC with the default
// machine profile: a whole run, reported per displayed frame (the
// "per_frame" counter, in seconds).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "screenlib/video.h"
#include "shell/speaker_plasma.h"
#include "vpc/bios.h"
#include "vpc/machine.h"

namespace {

void BM_SpeakerPlasma(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    vpc::MachineConfig config;
    config.program = "bench";
    config.directory = std::filesystem::temp_directory_path().string();
    vpc::Machine machine(std::move(config));
    vpc::CurrentMachine current(machine);
    vpc::bios::PowerOn(3, false);
    video::Startup();
    state.ResumeTiming();
    speaker_plasma::SpeakerPlasma();
  }
  state.counters["per_frame"] = benchmark::Counter(
      1000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SpeakerPlasma)->Unit(benchmark::kMillisecond);

}  // namespace
