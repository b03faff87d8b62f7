// Part one of the demo.
#include "access_codes.h"
#include "screenlib/archive.h"
#include "screenlib/keyboard.h"
#include "screenlib/video.h"
#include "shell/launch_guard.h"
#include "vpc/console.h"
#include "vpc/program.h"

namespace {

void StartUnits() {
  vpc::console::Startup();
  video::Startup();  // after the console, so StartupMode is a text mode; fills RowOffset
  keyboard::Startup();
  archive::ProbeArchive();
  launch_guard::SetPartIdentity({qw::kAccessCodePart1, "qwpart1.exe", "qwpart1.dat"});
}

void MainSequence() {
  StartUnits();
  launch_guard::CheckAccessCode();
  launch_guard::RenameSelf();
}

}  // namespace

int main(int argc, char** argv) {
  return vpc::RunProgram({"qwpart1", "The Quimblewortian"}, argc, argv, MainSequence);
}
