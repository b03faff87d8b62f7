// The initialization screen: every data file present and of its exact
// size, the sound configuration present, enough conventional memory. Each
// failed check ends the program or restarts the machine.
#pragma once

#include <array>
#include <cstdint>

namespace init_screen {

struct RequiredFile {
  const char* name;
  const char* missing_message;
};
struct ExpectedSize {
  const char* name;
  uint32_t size;
  const char* damaged_message;
};

extern const std::array<RequiredFile, 11> RequiredFiles;
extern const std::array<ExpectedSize, 13> ExpectedSizes;
extern int32_t ErrorCount;

inline constexpr uint32_t kMemoryNeeded = 370000;
inline constexpr uint32_t kMemoryWanted = 400000;

// Returns only when the file checks passed; the screen stays up.
void ShowInitScreen();
void CheckDataFiles();
void CheckSoundConfig();
// Returns unless the largest free heap block is below kMemoryNeeded.
void CheckMemory();

}  // namespace init_screen
