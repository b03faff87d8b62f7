// A timed run, not a test: an animated mode 13h screen at the display's
// 70 Hz in the window (or headless when there is no display), for a few
// seconds of real time; prints the CPU share of one core the process used.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vpc/bios.h"
#include "vpc/pc.h"
#include "vpc/program.h"

namespace {

int g_seconds = 5;

void WaitRetrace() {
  while ((vpc::In8(0x3DA) & 0x08) == 0) {}
  while ((vpc::In8(0x3DA) & 0x08) != 0) {}
}

void Animate() {
  vpc::bios::SetVideoMode(0x13);
  uint8_t* screen = vpc::GraphicsWindow();
  for (int frame = 0; frame < g_seconds * 70; ++frame) {
    WaitRetrace();
    // A plasma-like moving pattern over the whole screen, as an effect
    // copies its frame: 64000 bytes a frame.
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        screen[y * 320 + x] = static_cast<uint8_t>(x + y + frame * 3);
      }
    }
    vpc::ChargeVideoBytes(64000);
  }
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("usage: bench_vga_window [SECONDS]\n"
                "Shows an animated mode 13h screen at 70 Hz for SECONDS (default 5)\n"
                "of virtual time and prints the process's CPU share of one core.\n"
                "The virtual PC's settings (VPC_DISPLAY etc.) apply.\n");
    return 0;
  }
  if (argc > 1) g_seconds = std::max(1, std::atoi(argv[1]));
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = CpuSeconds();
  char* no_args[] = {argv[0], nullptr};
  const int status = vpc::RunProgram({"vgawin", "VGA window run"}, 1, no_args, Animate);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = CpuSeconds() - cpu_start;
  std::printf("%d s of 70 Hz mode 13h frames: %.2f s real, %.3f s CPU, %.1f %% of one core\n",
              g_seconds, wall, cpu, 100 * cpu / wall);
  return status;
}
