#include "guard/launch_guard.h"

#include <string>

#include "vpc/bios.h"
#include "rtl/console.h"
#include "vpc/dos.h"
#include "rtl/runtime.h"

namespace launch_guard {
namespace {

PartIdentity Identity{"", "", ""};

}  // namespace

void SetPartIdentity(const PartIdentity& identity) { Identity = identity; }

void CheckAccessCode() {
  if (vpc::dos::ParamStr(1) == Identity.access_code) return;
  vpc::console::WriteLine("ACCESS DENIED");
  vpc::console::Delay(60);
  RestartMachine();
}

void RenameSelf() { vpc::rt::RenameOrStop(Identity.exe_name, Identity.dat_name); }

void RestartMachine() {
  vpc::bios::Bootstrap();
}

void RestartAfterPause() {
  vpc::console::Delay(4000);
  RestartMachine();
}

void StowBothAndRestart() {
  vpc::console::Delay(4000);
  vpc::rt::RenameOrStop("qwpart1.exe", "qwpart1.dat");
  vpc::rt::RenameOrStop("qwpart2.exe", "qwpart2.dat");
  RestartMachine();
}

}  // namespace launch_guard
