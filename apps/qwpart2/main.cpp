// Part two of the demo.
#include <string>

#include "access_codes.h"
#include "screenlib/archive.h"
#include "screenlib/keyboard.h"
#include "screenlib/video.h"
#include "shell/launch_guard.h"
#include "vpc/console.h"
#include "vpc/dos.h"
#include "vpc/program.h"
#include "vpc/runtime.h"

namespace {

constexpr unsigned kMemoryNeeded = 380000;

void StartUnits() {
  vpc::console::Startup();
  video::Startup();  // after the console, so StartupMode is a text mode; fills RowOffset
  keyboard::Startup();
  archive::ProbeArchive();
  launch_guard::SetPartIdentity({qw::kAccessCodePart2, "qwpart2.exe", "qwpart2.dat"});
}

// Part one's option words: part two runs only without them.
bool IsPartOneOption(const std::string& option) {
  return option == "/?" || option == "-UNGSSZMB" || option == "-ZOMBRIX" ||
         option == "-NANXL";
}

void CheckSoundConfiguration() {
  int handle = 0;
  if (vpc::dos::Open("midas.cfg", &handle) != 0) vpc::dos::Exit(0);
  vpc::dos::Close(handle);
}

void MainSequence() {
  StartUnits();
  launch_guard::CheckAccessCode();
  CheckSoundConfiguration();
  launch_guard::RenameSelf();
  if (vpc::rt::MaxAvail() < kMemoryNeeded) vpc::dos::Exit(0);
  if (IsPartOneOption(vpc::dos::ParamStr(2))) vpc::dos::Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  return vpc::RunProgram({"qwpart2", "The Quimblewortian, part two"}, argc, argv,
                         MainSequence);
}
