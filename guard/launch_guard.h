// The launch guard both parts start with: the access code that proves the
// launcher started the part, the self-rename back to the ".dat" name, and
// the machine restart that ends every punishment.
#pragma once

namespace launch_guard {

// Each part's own code and file names, set once at start-up.
struct PartIdentity {
  const char* access_code;
  const char* exe_name;  // "qwpart1.exe"
  const char* dat_name;  // "qwpart1.dat"
};
void SetPartIdentity(const PartIdentity& identity);

// Returns only when parameter 1 is the part's access code, byte for byte.
void CheckAccessCode();

void RenameSelf();

[[noreturn]] void RestartMachine();
[[noreturn]] void RestartAfterPause();
// Gives both part programs their ".dat" names, then restarts.
[[noreturn]] void StowBothAndRestart();

}  // namespace launch_guard
