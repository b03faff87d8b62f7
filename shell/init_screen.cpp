/*
 * Paints the start-up screen and decides whether the program may go on. ShowInitScreen runs
 * CheckDataFiles, which tests that files exist, then the sound configuration, then exact file
 * sizes; CheckMemory is a separate step that writes its own line further down. A check that passes
 * returns quietly, while failures print a message and leave through an exit or one of
 * launch_guard's restart calls. ErrorCount carries the size mismatches from CheckSizes to
 * CheckDataFiles.
 */
#include "shell/init_screen.h"

#include <string>

#include "guard/launch_guard.h"
#include "screenlib/keyboard.h"
#include "screenlib/video.h"
#include "shell/program_sizes.h"
#include "soundkit/files.h"
#include "soundkit/kit.h"
#include "rtl/console.h"
#include "vpc/dos.h"
#include "rtl/runtime.h"

namespace init_screen {

using namespace rtl::console;

namespace {

// The title covers columns 1 to 78; the version, written from column 71, replaces its trailing
// blanks and completes the bar to column 80.
const std::string kTitle = std::string(18, ' ') +
                           "The Quimblewortian  -  Initialization Screen" +
                           std::string(16, ' ');
constexpr char kVersion[] = " Ver  1.0 ";
constexpr char kSquare[] = "\xFE";
constexpr char kFilesLine[] = " Checking Data Files in the Current Directory. \xFA\xFA\xFA";
constexpr char kMemoryLine[] = " Checking for Conventional Free Memory.        \xFA\xFA\xFA";
// The square stands in column 5, so 50 characters end in column 55 and the verdict starts at
// kVerdictColumn, 56. Changing a line's length would break that alignment.
static_assert(sizeof kFilesLine - 1 == 50 && sizeof kMemoryLine - 1 == 50);
constexpr char kPassed[] = "Passed Successfully!";
// Red is 4; adding 128 sets the blink bit.
constexpr int kBlinkingRed = 132;
constexpr int kVerdictColumn = 56;

// Only probes: the handle is closed at once, and any open error counts as a missing file.
bool CanOpen(const char* name) {
  int handle = 0;
  if (vpc::dos::Open(name, &handle) != 0) return false;
  vpc::dos::Close(handle);
  return true;
}

// An open the program does not check itself: a missing file stops it with
// the run-time's error report.
uint32_t SizeOf(const char* name) {
  const int handle = rtl::OpenOrStop(name);
  const uint32_t size = rtl::FileSizeOrStop(handle, name);
  rtl::CloseFile(handle);
  return size;
}

void CheckPresence() {
  for (const RequiredFile& file : RequiredFiles) {
    if (CanOpen(file.name)) continue;
    TextColor(kBlinkingRed);
    WriteLine("ERROR!!!");
    WriteLine(file.missing_message);
    // ShowInitScreen hid the cursor, so it is shown again before control leaves this screen.
    keyboard::CursorOn();
    TextColor(4);
    launch_guard::RestartAfterPause();
  }
}

// Every file is measured: one message per damaged file, two rows apart,
// scrolling the screen once they pass the last row.
void CheckSizes() {
  for (const ExpectedSize& file : ExpectedSizes) {
    // The match is exact: a file one byte longer counts as damaged just like a short one.
    if (SizeOf(file.name) == file.size) continue;
    ++ErrorCount;
    TextColor(kBlinkingRed);
    WriteLine();
    WriteLine(file.damaged_message);
  }
}

}  // namespace

// The program files are opened by their ".exe" names but damaged under
// the names they lie on disk with between runs.
const std::array<RequiredFile, 11> RequiredFiles = {{
    {"qwpart1.exe", "QWPART1.EXE Binary File is missing..."},
    {"qwpart2.exe", "QWPART2.EXE Binary File is missing..."},
    {"qwdfnt1.fnt", "QWDFNT1.FNT Font File is missing..."},
    {"qwdfnt2.001", "QWDFNT2.001 Font File is missing..."},
    {"qwdfnt3.000", "QWDFNT3.000 Font File is missing..."},
    {"qwdfnt3.001", "QWDFNT3.001 Font File is missing..."},
    {"qwdat.001", "QWDAT.001 Data File is missing..."},
    {"qwdat.002", "QWDAT.002 Data File is missing..."},
    {"qwdat.003", "QWDAT.003 Data File is missing..."},
    {"qwdmus.dat", "QWDMUS.DAT Music File is missing..."},
    {"qwdmus1.dat", "QWDMUS1.DAT Music File is missing..."},
}};

// The names are opened as they stand, and the messages carry the name the user is shown, which
// differs for the two program files.
const std::array<ExpectedSize, 13> ExpectedSizes = {{
    {"midas.cfg", 14, "MIDAS.CFG damaged"},
    {"qwdfnt2.000", 768, "QWDFNT2.000 damaged"},
    {"qwdfnt2.001", 5936, "QWDFNT2.001 damaged"},
    {"qwdfnt3.000", 768, "QWDFNT3.000 damaged"},
    {"qwdfnt3.001", 9552, "QWDFNT3.001 damaged"},
    {"qwpart1.exe", program_sizes::Part1(), "QWPART1.DAT damaged"},
    {"qwpart2.exe", program_sizes::Part2(), "QWPART2.DAT damaged"},
    {"qwdfnt1.fnt", 20078, "QWDFNT1.FNT damaged"},
    {"qwdat.001", 50459, "QWDAT.001 damaged"},
    {"qwdat.002", 34181, "QWDAT.002 damaged"},
    {"qwdat.003", 11966, "QWDAT.003 damaged"},
    {"qwdmus.dat", 101760, "QWDMUS.DAT damaged"},
    {"qwdmus1.dat", 314852, "QWDMUS1.DAT damaged"},
}};

// Counts size mismatches only, from zero on each CheckDataFiles call; a missing sound
// configuration prints its own fixed count.
int32_t ErrorCount = 0;

void ShowInitScreen() {
  // Needs video::Startup to have run: StartupMode is 0 before that and would select BIOS mode 0.
  video::SetVideoMode(video::StartupMode);
  keyboard::CursorOff();
  ClrScr();
  TextBackground(4);
  TextColor(14);
  GotoXY(1, 1);
  WriteLine(kTitle);
  TextColor(1);
  GotoXY(71, 1);
  WriteLine(kVersion);
  WriteLine();
  TextColor(2);
  TextBackground(0);
  GotoXY(5, 3);
  Write(kSquare);
  TextColor(15);
  Write(kFilesLine);
  // With no errors nothing is printed here, so the cursor still stands in column 56 and the
  // success text joins the same line.
  CheckDataFiles();
  Delay(1000);
  TextColor(14);
  WriteLine(kPassed);
  Delay(1000);
}

void CheckDataFiles() {
  ErrorCount = 0;
  // The order matters: SizeOf stops the program on a file it cannot open, so absent files get
  // their clearer message first. The sound configuration is also in the size table and must be
  // found before it is measured.
  CheckPresence();
  CheckSoundConfig();
  CheckSizes();
  if (ErrorCount == 0) return;
  TextBackground(4);
  TextColor(14);
  GotoXY(kVerdictColumn, 3);
  WriteLine(std::to_string(ErrorCount) + " error(s) found!");
  TextColor(4);
  GotoXY(1, 24);
  keyboard::CursorOn();
  launch_guard::StowBothAndRestart();
}

void CheckSoundConfig() {
  int exists = 0;
  // A nonzero status means the query itself failed, which is different from a query that worked
  // and found no file.
  if (const int status = soundkit::SoundFileExists("MIDAS.CFG", &exists)) {
    soundkit::SoundErrorExit(status);
  }
  if (exists == 1) return;
  TextBackground(4);
  TextColor(14);
  GotoXY(kVerdictColumn, 3);
  WriteLine("1 error(s) found!");
  TextColor(4);
  WriteLine();
  WriteLine();
  TextBackground(0);
  WriteLine("Configuration file not found - please run SETUP.EXE");
  WriteLine();
  keyboard::CursorOn();
  vpc::dos::Exit(0);
}

void CheckMemory() {
  TextColor(2);
  GotoXY(5, 5);
  Write(kSquare);
  TextColor(15);
  Write(kMemoryLine);
  Delay(1000);
  // Two thresholds apply: below kMemoryNeeded the program ends, between that and kMemoryWanted it
  // warns and carries on, and from kMemoryWanted up it reports success.
  if (rtl::MaxAvail() < kMemoryNeeded) {
    TextColor(4);
    WriteLine("Memory Below 370KBs...");
    WriteLine();
    WriteLine("Memory Available = " + std::to_string(rtl::MaxAvail()) + " bytes");
    WriteLine();
    TextColor(kBlinkingRed);
    WriteLine("        Forget it better DuDe....");
    TextColor(15);
    Delay(1000);
    vpc::dos::Exit(0);
  }
  if (rtl::MaxAvail() < kMemoryWanted) {
    // The warning says 420 KB although 400000 bytes are enough.
    TextColor(4);
    WriteLine("Memory Below 420KBs...");
    WriteLine();
    WriteLine("Memory Available = " + std::to_string(rtl::MaxAvail()) + " bytes");
    Delay(1000);
  } else {
    TextColor(14);
    WriteLine(kPassed);
  }
  TextColor(15);
}

}  // namespace init_screen
