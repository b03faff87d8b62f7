/*
 * Compares the program's first parameter with a stored code, renames program files and reboots the
 * virtual PC; SetPartIdentity has to run before the check and RenameSelf, which read what it
 * stored.
 */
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

// Copies three pointers, not characters, so the caller's strings must outlive every later use.
void SetPartIdentity(const PartIdentity& identity) { Identity = identity; }

void CheckAccessCode() {
  if (vpc::dos::ParamStr(1) == Identity.access_code) return;
  rtl::console::WriteLine("ACCESS DENIED");
  rtl::console::Delay(60);
  RestartMachine();
}

void RenameSelf() { rtl::RenameOrStop(Identity.exe_name, Identity.dat_name); }

void RestartMachine() {
  vpc::bios::Bootstrap();
}

void RestartAfterPause() {
  rtl::console::Delay(4000);
  RestartMachine();
}

void StowBothAndRestart() {
  rtl::console::Delay(4000);
  rtl::RenameOrStop("qwpart1.exe", "qwpart1.dat");
  rtl::RenameOrStop("qwpart2.exe", "qwpart2.dat");
  RestartMachine();
}

}  // namespace launch_guard
