// Host time of part one's effects on a headless virtual PC with the default
// machine profile: a whole run of each, reported per displayed frame for
// the retrace-paced ones (the "per_frame" counter, in seconds).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "effects/dot_swarms.h"
#include "effects/ring_tunnel.h"
#include "effects/secret_part.h"
#include "effects/sine_scroller.h"
#include "effects/snowfall.h"
#include "effects/sprite_swarm.h"
#include "screenlib/keyboard.h"
#include "screenlib/video.h"
#include "vpc/bios.h"
#include "vpc/key_script.h"
#include "vpc/machine.h"

namespace {

// A fresh virtual PC for one run. The steps depend on each other: the machine must be current
// before PowerOn and the units touch it, and text mode 3 must be set before video::Startup notes
// the start-up mode.
struct Pc {
  Pc() {
    vpc::MachineConfig config;
    config.program = "bench";
    config.directory = std::filesystem::temp_directory_path().string();
    // A fixed noon, so that every run starts from the same time of day.
    config.settings.clock = vpc::TimeOfDay{12, 0, 0, 0};
    machine = std::make_unique<vpc::Machine>(std::move(config));
    current = std::make_unique<vpc::CurrentMachine>(*machine);
    vpc::bios::PowerOn(3, false);
    video::Startup();
    keyboard::Startup();
    ring_tunnel::BuildCircleTables();
  }
  // Declared before `current`, which refers to it: members are destroyed in reverse order, so
  // `current` goes first while the machine still exists.
  std::unique_ptr<vpc::Machine> machine;
  std::unique_ptr<vpc::CurrentMachine> current;
};

template <typename Effect>
void RunPerFrame(benchmark::State& state, int frames, Effect effect) {
  for (auto _ : state) {
    // Keeps the building of the machine out of the measured time.
    state.PauseTiming();
    Pc pc;
    state.ResumeTiming();
    effect(pc);
  }
  // The rate flag gives frames per second over all iterations and kInvert turns that into seconds
  // per frame: 901 frames in 1.802 s come out as 0.002.
  state.counters["per_frame"] = benchmark::Counter(
      frames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SpriteSwarm(benchmark::State& s) {
  RunPerFrame(s, 901, [](Pc&) { sprite_swarm::SpriteSwarm(); });
}
void BM_RingTunnel(benchmark::State& s) {
  RunPerFrame(s, 352, [](Pc&) { ring_tunnel::RingTunnel(); });
}
void BM_SineScroller(benchmark::State& s) {
  RunPerFrame(s, 1718, [](Pc&) { sine_scroller::SineScroller(); });
}
void BM_DotSwarmB(benchmark::State& s) {
  // DotSwarmB draws over whatever is on screen and sets no mode itself, so mode 13h is set here.
  // The 1100 is its frame count and must follow kWorm.frames.
  RunPerFrame(s, 1100, [](Pc& pc) {
    video::SetVideoMode(0x13);
    pc.machine->keyboard().Push(*vpc::KeyStrokeFromName("a"));  // no wait before the frames
    dot_swarms::DotSwarmB();
  });
}
void BM_DotSwarmA(benchmark::State& s) {
  // Matches kStrewn.frames; DotSwarmA sets mode 13h on its own.
  RunPerFrame(s, 770, [](Pc&) { dot_swarms::DotSwarmA(); });
}
void BM_Snowfall(benchmark::State& s) {
  // With a count of 1, "per_frame" is the time of the whole run.
  RunPerFrame(s, 1, [](Pc&) { snowfall::Snowfall(); });
}
void BM_Mosaic(benchmark::State& s) {
  RunPerFrame(s, 99, [](Pc&) {
    video::SetVideoMode(0x13);
    secret_part::Mosaic();
  });
}

// The unit applies to the time columns only; "per_frame" stays in seconds.
BENCHMARK(BM_SpriteSwarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RingTunnel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SineScroller)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DotSwarmB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DotSwarmA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Snowfall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mosaic)->Unit(benchmark::kMillisecond);

}  // namespace
