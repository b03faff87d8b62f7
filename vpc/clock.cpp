#include "vpc/clock.h"

#include <array>

namespace vpc {
namespace {

// A 486 on VESA local bus and a Pentium on PCI. Port accesses run at ISA
// speed on both (about a microsecond). Video memory: a local-bus VGA of the
// time took some 60-70 ns a byte for sustained writes, which makes a 64000
// byte copy about 4 ms, a PCI card of 1996 about half that.
const std::array<MachineProfile, 3> kProfiles = {{
    {"486", 1000, 70, 2000},
    {"pentium", 1000, 35, 1000},
    // Nothing for video memory and ports; a DOS call still takes a
    // microsecond, so a program polling the clock or the keyboard moves
    // time on.
    {"fast", 0, 0, 1000},
}};

}  // namespace

bool FindMachineProfile(const std::string& name, MachineProfile* profile) {
  for (const MachineProfile& p : kProfiles) {
    if (p.name == name) {
      *profile = p;
      return true;
    }
  }
  return false;
}

const MachineProfile& DefaultMachineProfile() { return kProfiles[0]; }

}  // namespace vpc
