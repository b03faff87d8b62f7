// Host time of the VGA's per-frame work: the scan-out of a frame to the
// host picture, what a trace adds to it, and a frame of status polls.
#include <benchmark/benchmark.h>

#include <memory>

#include "vpc/bios.h"
#include "vpc/machine.h"
#include "vpc/pc.h"

namespace {

class Pc {
 public:
  explicit Pc(uint8_t mode) {
    vpc::MachineConfig config;
    config.program = "bench";
    machine_ = std::make_unique<vpc::Machine>(std::move(config));
    current_ = std::make_unique<vpc::CurrentMachine>(*machine_);
    vpc::bios::PowerOn(mode, false);
  }
  vpc::Machine& machine() { return *machine_; }

 private:
  std::unique_ptr<vpc::Machine> machine_;
  std::unique_ptr<vpc::CurrentMachine> current_;
};

void FillNoise(uint8_t* p, size_t n) {
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245 + 12345;
    p[i] = static_cast<uint8_t>(x >> 16);
  }
}

// A frame put out again and again: with `changing`, the byte at `changing`
// changes before each (the last byte shown, so that the check for an
// unchanged picture reads all of it and the picture is made anew); without,
// the picture stays.
void Render(benchmark::State& state, vpc::Machine& pc, uint8_t* changing = nullptr) {
  vpc::host::Frame frame;
  vpc::host::TextSnapshot text;
  for (auto _ : state) {
    if (changing) ++*changing;
    pc.RenderNow(&frame, &text);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  state.SetLabel(frame.mode_name + " " + std::to_string(frame.width) + "x" +
                 std::to_string(frame.height));
}

void BM_RenderMode13h(benchmark::State& state) {
  Pc pc(0x13);
  FillNoise(vpc::GraphicsWindow(), 64000);
  Render(state, pc.machine(), vpc::GraphicsWindow() + 63999);
}
BENCHMARK(BM_RenderMode13h);

void BM_RenderMode13hUnchanged(benchmark::State& state) {
  Pc pc(0x13);
  FillNoise(vpc::GraphicsWindow(), 64000);
  Render(state, pc.machine());
}
BENCHMARK(BM_RenderMode13hUnchanged);

// The unchained 360 × 480 mode: the largest picture of the tweaked modes
// but one, every scan line its own.
void BM_RenderPlanar360x480(benchmark::State& state) {
  Pc pc(0x13);
  vpc::Out16(0x3C4, 0x0604);
  vpc::Out8(0x3C2, 0xE7);
  vpc::Out8(0x3D4, 0x11);
  vpc::Out8(0x3D5, vpc::In8(0x3D5) & 0x7F);
  for (uint16_t pair : {0x6B00, 0x5901, 0x5A02, 0x8E03, 0x5E04, 0x8A05, 0x0D06, 0x3E07,
                        0x4009, 0xEA10, 0xAC11, 0xDF12, 0x2D13, 0x0014, 0xE715, 0x0616,
                        0xE317}) {
    vpc::Out16(0x3D4, pair);
  }
  uint8_t* planes = pc.machine().vga().planes();
  FillNoise(planes, 4 * vpc::Vga::kPlaneBytes);
  Render(state, pc.machine(), planes + 4 * (90 * 479 + 89) + 3);
}
BENCHMARK(BM_RenderPlanar360x480);

void BM_RenderText80x25(benchmark::State& state) {
  Pc pc(0x03);
  uint8_t* text = vpc::TextMemory();
  FillNoise(text, 80 * 25 * 2);
  Render(state, pc.machine(), text + 80 * 25 * 2 - 2);
}
BENCHMARK(BM_RenderText80x25);

void BM_RenderText80x25Unchanged(benchmark::State& state) {
  Pc pc(0x03);
  FillNoise(vpc::TextMemory(), 80 * 25 * 2);
  Render(state, pc.machine());
}
BENCHMARK(BM_RenderText80x25Unchanged);

// A text frame with DAC entry 0 changed on 360 lines.
void BM_RenderText80x25RasterBars(benchmark::State& state) {
  Pc pc(0x03);
  FillNoise(vpc::TextMemory(), 80 * 25 * 2);
  for (int line = 0; line < 360; ++line) {
    while (vpc::In8(0x3DA) & 0x01) {}
    while (!(vpc::In8(0x3DA) & 0x01)) {}
    vpc::Out8(0x3C8, 0);
    for (int c = 0; c < 3; ++c) vpc::Out8(0x3C9, static_cast<uint8_t>(line + c));
  }
  Render(state, pc.machine());
}
BENCHMARK(BM_RenderText80x25RasterBars);

// A program that waits for each frame's top by polling the status port,
// as part two's music scene does: a whole frame of polls (two changes of
// the display-enable bit on every line) and the frame's end, headless.
void BM_PollFrameTopMode13h(benchmark::State& state) {
  Pc pc(0x13);
  for (auto _ : state) {
    while (!(vpc::In8(0x3DA) & 0x08)) {}
    while (vpc::In8(0x3DA) & 0x01) {}
  }
  state.SetLabel("one frame of polls a round");
}
BENCHMARK(BM_PollFrameTopMode13h);

// What a VPC_TRACE line costs on top of the scan-out: the picture's hash.
void Trace(benchmark::State& state, uint8_t mode) {
  Pc pc(mode);
  FillNoise(mode == 0x13 ? vpc::GraphicsWindow() : vpc::TextMemory(),
            mode == 0x13 ? 64000 : 4000);
  vpc::host::RecorderSettings settings;
  settings.program = "bench";
  settings.trace_file = "/dev/null";
  vpc::host::Recorder recorder(settings);
  vpc::host::Frame frame;
  vpc::host::TextSnapshot text;
  pc.machine().RenderNow(&frame, &text);
  for (auto _ : state) recorder.OnFrame(frame, text);
  state.SetLabel(std::to_string(frame.width) + "x" + std::to_string(frame.height));
}
void BM_TraceMode13hFrame(benchmark::State& state) { Trace(state, 0x13); }
void BM_TraceTextFrame(benchmark::State& state) { Trace(state, 0x03); }
BENCHMARK(BM_TraceMode13hFrame);
BENCHMARK(BM_TraceTextFrame);

}  // namespace
