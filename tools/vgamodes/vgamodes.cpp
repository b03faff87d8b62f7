// Sets each tweaked VGA mode on a virtual PC and reports the picture the
// virtual VGA puts out for it: its size in pixels and its refresh rate,
// both measured from the displayed frames.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/common/command_line.h"
#include "screenlib/tweak.h"
#include "screenlib/video.h"
#include "vpc/bios.h"
#include "vpc/host/host_files.h"
#include "vpc/host/png_writer.h"
#include "vpc/machine.h"
#include "vpc/pc.h"

namespace {

constexpr const char* kUsage =
    "Usage: vgamodes [--png DIR]\n"
    "\n"
    "Sets each tweaked 256-colour mode (0 to 15, and 255 for the chained\n"
    "256x256 mode) on a virtual PC and prints one line a mode:\n"
    "  MODE WIDTHxHEIGHT HZ\n"
    "as the virtual VGA displays it, measured from its frames.\n"
    "\n"
    "  --png DIR   also write a test picture of each mode to DIR/modeN.png\n"
    "  --help      this text\n"
    "  --version   the version of this tool\n"
    "\n"
    "Exit status: 0 done; 1 a picture could not be written; 2 a command line\n"
    "not understood.\n";

// Keeps the frames the virtual VGA puts out.
class FrameCatcher final : public vpc::host::Host {
 public:
  void Present(const vpc::host::Frame& frame) override { frames.push_back(frame); }
  void QueueAudio(const int16_t*, size_t) override {}
  std::vector<vpc::host::KeyStroke> TakeKeys() override { return {}; }
  void SyncTo(uint64_t) override {}
  bool CloseRequested() const override { return false; }
  bool Interactive() const override { return true; }  // so that frames are made
  std::vector<vpc::host::Frame> frames;
};

struct ModeSize {
  uint16_t width, height;
};

ModeSize SizeOf(uint8_t mode) {
  const tweak::TweakedMode& e = tweak::TweakedModeTable[mode == tweak::kChained256 ? 15 : mode];
  return {e.width, e.height};
}

// Pixel (x, y) of the mode, chained or unchained, as a DOS program sets it.
void Plot(uint8_t mode, uint16_t x, uint16_t y, uint8_t colour) {
  if (mode == tweak::kChained256) {
    vpc::GraphicsWindow()[static_cast<uint16_t>(tweak::LogicalWidth * y + x)] = colour;
    return;
  }
  vpc::Out16(0x3C4, static_cast<uint16_t>((1 << (x & 3)) << 8 | 0x02));
  vpc::PlanarWrite(static_cast<uint16_t>((tweak::LogicalWidth >> 2) * y + (x >> 2)), colour);
}

// Neighbouring pixels in two colours: counting the changes along the first
// row and column of the output gives the mode's pixels, however the VGA
// widens or doubles them.
void DrawChecks(uint8_t mode, ModeSize size) {
  for (uint16_t y = 0; y < size.height; ++y) {
    for (uint16_t x = 0; x < size.width; ++x) Plot(mode, x, y, ((x + y) & 1) ? 15 : 1);
  }
}

void DrawTestPicture(uint8_t mode, ModeSize size) {
  for (uint16_t y = 0; y < size.height; ++y) {
    for (uint16_t x = 0; x < size.width; ++x) {
      uint8_t c = static_cast<uint8_t>(32 + (x * 24 / size.width) + 24 * (y * 9 / size.height));
      if (x == 0 || y == 0 || x == size.width - 1 || y == size.height - 1) c = 15;
      if (x * size.height == y * size.width) c = 15;
      Plot(mode, x, y, c);
    }
  }
}

int Changes(const vpc::host::Frame& f, int count, int step) {
  int changes = 0;
  for (int i = 1; i < count; ++i) changes += f.pixels[i * step] != f.pixels[(i - 1) * step];
  return changes;
}

// Lets two whole frames go out; returns the last.
const vpc::host::Frame& ShowFrames(FrameCatcher& host) {
  host.frames.clear();
  for (int i = 0; i < 3; ++i) video::WaitRetrace();
  return host.frames.back();
}

}  // namespace

int main(int argc, char** argv) {
  std::string png_dir;
  vpc::host::FailWritesPastTheSizeLimit();
  qw::ToolCommandLine command_line("vgamodes", kUsage);
  command_line.app().add_option("--png", png_dir)->type_name("folder");
  if (const auto status = command_line.Parse(argc, argv)) return *status;
  if (!png_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(png_dir, ec);
    if (ec) {
      std::fprintf(stderr, "vgamodes: cannot make %s: %s\n", png_dir.c_str(),
                   ec.message().c_str());
      return 1;
    }
  }

  vpc::MachineConfig config;
  config.program = "vgamodes";
  config.settings.clock = vpc::TimeOfDay{};
  vpc::Machine pc(std::move(config));
  vpc::CurrentMachine current(pc);
  auto catcher = std::make_unique<FrameCatcher>();
  FrameCatcher& host = *catcher;
  pc.SetHost(std::move(catcher));
  vpc::bios::PowerOn(3, false);
  video::Startup();

  std::vector<uint8_t> modes;
  for (uint8_t m = 0; m < 16; ++m) modes.push_back(m);
  modes.push_back(tweak::kChained256);
  int failures = 0;
  for (const uint8_t mode : modes) {
    const ModeSize size = SizeOf(mode);
    tweak::SetTweakedMode(mode, size.width);
    DrawChecks(mode, size);
    ShowFrames(host);
    const vpc::host::Frame last = host.frames.back();
    const double period_ns =
        static_cast<double>(last.virtual_ns - host.frames[host.frames.size() - 2].virtual_ns);
    const int width = Changes(last, last.width, 1) + 1;
    const int height = Changes(last, last.height, last.width) + 1;
    std::printf("%u %dx%d %.2f\n", mode, width, height, 1e9 / period_ns);
    if (!png_dir.empty()) {
      DrawTestPicture(mode, size);
      const vpc::host::Frame& picture = ShowFrames(host);
      const std::string path = png_dir + "/mode" + std::to_string(mode) + ".png";
      std::string why;
      if (!vpc::host::WritePng(path, picture.width, picture.height, picture.pixels.data(),
                               &why)) {
        std::fprintf(stderr, "vgamodes: %s: %s\n", path.c_str(), why.c_str());
        ++failures;
      }
    }
  }
  return failures == 0 ? 0 : 1;
}
