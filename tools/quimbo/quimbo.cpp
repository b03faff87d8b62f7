// quimbo: the demo's launcher. It opens the one screen, sound device and
// keyboard of the show, gives the part programs their ".exe" names, starts
// part one and then part two with their access codes and the user's option
// on one virtual PC whose state passes from one to the next, and ends with
// the DOS prompt below what the last part left on the screen.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "project_version.h"
#include "tools/common/own_folder.h"
#include "tools/quimbo/demo_lock.h"
#include "tools/quimbo/launch_settings.h"
#include "tools/quimbo/show.h"
#include "tools/quimbo/stop_signals.h"
#include "vpc/host/host.h"
#include "vpc/exit_status.h"
#include "vpc/program.h"
#include "vpc/settings.h"

namespace fs = std::filesystem;

namespace qw {
namespace {

const char kUsage[] =
    "Usage: quimbo [--part=2] [OPTION]\n"
    "\n"
    "Plays The Quimblewortian: part one, then part two, in one window with\n"
    "sound (headless when no display can be opened), and ends at the DOS\n"
    "prompt below the last screen; a key closes the window. Run it from\n"
    "anywhere: it works in the folder that holds it, the demo directory.\n"
    "Installed apart from the demo, it plays from the user's own copy in\n"
    "$XDG_DATA_HOME/quimblewortian (~/.local/share/quimblewortian), made on\n"
    "the first start and mended on each later one (MIDAS.CFG stays).\n"
    "One show at a time runs in a demo directory.\n"
    "\n"
    "  OPTION      handed to both parts as their second parameter\n"
    "  --part=2    run part two alone\n"
    "  --help      this text\n"
    "  --version   the version of the demo\n"
    "\n"
    "Settings of the virtual PC (environment); relative paths count from the\n"
    "folder quimbo was started in:\n"
    "  VPC_DISPLAY=window|headless   default: window, headless without a display\n"
    "  VPC_KEYS='SECONDS:KEY[,KEY...] ...'  keys typed at virtual times; KEY is\n"
    "              Esc, Enter, Up, Down, Left, Right, Space, Tab, Backspace,\n"
    "              F1-F12 or one character; PROGRAM@ limits an item to qwpart1\n"
    "              or qwpart2 (times count from that program's start)\n"
    "  VPC_TRACE=FILE        one line per displayed frame: FRAME MS MODE HASH\n"
    "  VPC_DUMP_DIR=DIR      final.png and final.txt of each program (and of\n"
    "              the prompt at the end, in quimbo/)\n"
    "  VPC_DUMP_AT=S[,S...]  also pictures at these virtual seconds\n"
    "  VPC_CAPTURE=FILE.mp4|FILE.mkv|FILE.webm|FILE.wav|DIR  record the run:\n"
    "              the whole show in one video with its sound (needs ffmpeg;\n"
    "              the README says what it costs), each part's sound in\n"
    "              FILE-qwpart1.wav and FILE-qwpart2.wav, or each part's PNG\n"
    "              frames and WAV in DIR/qwpart1 and DIR/qwpart2\n"
    "  VPC_SCENES=FILE       one line where each scene begins: PROGRAM SCENE\n"
    "              FRAME MS\n"
    "  VPC_START_MODE=3|3x50|7|13  the screen before the demo starts\n"
    "  VPC_MEMORY=BYTES      conventional memory free (default 600000)\n"
    "  VPC_MACHINE=486|pentium|fast  the speed of the PC (default 486)\n"
    "  VPC_SOUNDCARD=NAME|none   the sound card (see setup --help)\n"
    "  VPC_CLOCK=HH:MM:SS.cc  time of day at start\n"
    "  VPC_STATE=FILE        the machine state between programs (quimbo\n"
    "              sets one of its own when not given)\n"
    "  VPC_WINDOW=FILE       where the window stood and whether it was full\n"
    "              screen, for the next show's window\n"
    "  VPC_SCALE=sharp|integer|nearest  how the 4:3 picture fills the window:\n"
    "              crisp and even (default), whole pixels only with black\n"
    "              borders, or each pixel to the nearest\n"
    "  VPC_VOLUME=0-100      the sound's level (default 100)\n"
    "  VPC_SHOT_DIR=DIR      where F12 puts screenshots (default: the folder\n"
    "              quimbo was started in)\n"
    "\n"
    "Keys of the window (the demo never sees them):\n"
    "  Alt+Enter   full screen or back\n"
    "  F12         screenshot, qwshot-NNNN.png (stderr names the file)\n"
    "  Pause, F9   pause and resume: the PC and its sound stand still\n"
    "  F10, F11    volume down, up (in steps of 10)\n"
    "  Esc is the demo's own: it ends a part as the demo says.\n"
    "\n"
    "A part that ends on a message on its text screen (a missing file, no\n"
    "MIDAS.CFG, a sound-kit error, ...) has it repeated on stderr, with a hint\n"
    "where one helps. A headless show at a terminal shows its progress on one\n"
    "line: the part, its virtual time, the share of the show and the time left.\n"
    "\n"
    "Exit status: that of the last part run: 0 for an orderly end, 199 when a\n"
    "part restarted the machine, a DOS error number after a run-time error,\n"
    "124 when a headless part waited an hour for a key, 125 for a malformed\n"
    "setting, 196 when a file it was asked to write could not be written, 198\n"
    "when the window was closed, 70 for an internal error of the virtual PC;\n"
    "128+N when a part was killed by signal N, or when quimbo itself was\n"
    "stopped by SIGHUP (129), SIGINT (130) or SIGTERM (143); 1 when the show\n"
    "could not start (another show runs in the demo directory, a program file\n"
    "is missing), 2 for a bad argument; 197 when every part ended with status\n"
    "0 but one on the sound kit's error or for want of MIDAS.CFG, or the\n"
    "capture could not be written.\n";

// The show's one window, when there is a display and the settings allow
// one; nullptr for a headless show, whose parts then run headless on their
// own as they would by hand.
std::unique_ptr<vpc::host::Host> OpenWindow() {
  vpc::Settings settings;
  std::string error;
  // Settings a part will refuse: it says so itself, with no window
  // flashing up first.
  if (!vpc::ReadSettings([](const char* name) { return std::getenv(name); }, "qwpart1",
                         &settings, &error))
    return nullptr;
  if (settings.display == vpc::DisplayChoice::kHeadless) return nullptr;
  std::string why;
  auto window = vpc::host::MakeWindow("quimbo", "The Quimblewortian", settings.window_file, &why,
                                      settings.window);
  if (!window) {
    std::fprintf(stderr, "quimbo: %s; running headless\n", why.c_str());
    // Said once: the parts need not try again.
    setenv("VPC_DISPLAY", "headless", 1);
  }
  return window;
}

}  // namespace
}  // namespace qw

int main(int argc, char** argv) {
  using namespace qw;
  vpc::KeepStandardStreamsOpen();
  bool part_two_only = false;
  std::string option;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("quimbo %s\n", qw::kVersion);
      return 0;
    }
    if (arg == "--part=2") {
      part_two_only = true;
    } else if (arg.rfind("--", 0) == 0) {
      std::fprintf(stderr, "quimbo: unknown flag %s\n\n%s", arg.c_str(), kUsage);
      return 2;
    } else if (option.empty()) {
      option = arg;
    } else {
      std::fprintf(stderr, "quimbo: one option only\n\n%s", kUsage);
      return 2;
    }
  }

  if (!PrepareSettings()) return vpc::kPcSetupExitCode;

  std::error_code ec;
  const fs::path start = fs::current_path(ec);
  if (!ec) AnchorPathSettings(start);
  const fs::path demo_folder = DemoFolder(argv[0]);
  if (demo_folder.empty()) return vpc::kCouldNotStartExitCode;
  fs::current_path(demo_folder, ec);
  if (ec) {
    std::fprintf(stderr, "quimbo: cannot enter the demo directory: %s\n",
                 ec.message().c_str());
    return vpc::kCouldNotStartExitCode;
  }
  const int lock = LockDemoFolder(demo_folder);
  if (lock < 0) return vpc::kCouldNotStartExitCode;
  if (!WatchSignals()) {
    std::perror("quimbo: pipe");
    return vpc::kCouldNotStartExitCode;
  }
  MendProgramNames(demo_folder);

  // One PC for both parts: the screen part one leaves is where part two
  // starts.
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quimbo-XXXXXX";
  char* own_folder = mkdtemp(pattern.data());
  if (own_folder == nullptr) {
    std::fprintf(stderr, "quimbo: cannot make a temporary folder in %s: %s\n",
                 tmp && *tmp ? tmp : "/tmp", std::strerror(errno));
    return vpc::kCouldNotStartExitCode;
  }
  setenv("VPC_STATE", (std::string(own_folder) + "/machine.state").c_str(), 0);
  setenv("VPC_WINDOW", (std::string(own_folder) + "/window.place").c_str(), 0);

  std::unique_ptr<vpc::host::Host> window = OpenWindow();
  int status =
      g_stop_signal == 0 ? PlayShow(part_two_only, option, window.get(), demo_folder, start)
                        : 0;
  window.reset();

  fs::remove_all(own_folder, ec);
  if (g_stop_signal != 0) status = StoppedBySignal();
  close(lock);
  return status;
}
