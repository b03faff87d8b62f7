/*
 * Splits the command line between the launcher and the demo. The words are walked once from the
 * left: leading launcher flags, with their values, are set aside for the shared parser, and the
 * first word after them is kept untouched as the demo's option. What was read goes into the
 * caller's request, which counts only when no exit status comes back, since a refused line can
 * leave it partly filled.
 */
#include "tools/quimbo/command_line.h"

#include <cstdio>
#include <string>
#include <vector>

#include "tools/common/command_line.h"
#include "vpc/host/quoted.h"
#include "vpc/settings.h"

namespace qw {
namespace {

// Usage puts the settings' help straight after this text, so it must end with the line that
// introduces them. The chapter names are plain text here: ReadCommandLine does not check
// --start-at against them.
const char kUsageHead[] =
    "Usage: quimbo [--part=N] [--start-at=M:SS|CHAPTER] [--] [OPTION]\n"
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
    "  OPTION      handed to both parts as their second parameter (-NANXL,\n"
    "              /?, ...); the first word that is not one of quimbo's\n"
    "              own, or the word after --; later words are ignored\n"
    "  --part=N    start at part N: 2 runs part two alone (also --part N)\n"
    "  --start-at=M:SS|SECONDS|CHAPTER  start the uninterrupted show there,\n"
    "              exact to the frame, picture and sound: the parts run\n"
    "              unwatched up to it, without the option (a chapter:\n"
    "              initialization, crash, smiley, reveal, zoom, sprites,\n"
    "              tunnel, scroller, dots, snow, opening, music, sinking,\n"
    "              greetings, closing)\n"
    "  --help      this text\n"
    "  --version   the version of the demo\n"
    "\n"
    "Settings of the virtual PC (environment); relative paths count from the\n"
    "folder quimbo was started in:\n";

const char kUsageTail[] =
    "\n"
    "Keys of the window (the demo never sees them):\n"
    "  Alt+Enter   full screen or back\n"
    "  F12         screenshot, qwshot-NNNN.png (stderr names the file)\n"
    "  Pause, F9   pause and resume: the PC and its sound stand still\n"
    "  F10, F11    volume down, up (in steps of 10)\n"
    "  Left, Right the show 10 s back, 10 s on\n"
    "  Page Up, Page Down  the show from the chapter before, from the next\n"
    "              (these four go back to the uninterrupted show, without\n"
    "              the option, even from the cheat menu or the prompt after\n"
    "              a restart; they never reach the demo)\n"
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
    "setting, 196 when a file it was asked to write (the video too) could not\n"
    "be written, 198 when the window was closed, 70 for an internal error of\n"
    "the virtual PC;\n"
    "128+N when a part was killed by signal N, or when quimbo itself was\n"
    "stopped by SIGHUP (129), SIGINT (130) or SIGTERM (143); 1 when the show\n"
    "could not start (another show runs in the demo directory, a program file\n"
    "is missing), 2 for a bad argument; 197 when every part ended with status\n"
    "0 but one on the sound kit's error or for want of MIDAS.CFG.\n";

// The settings' part comes from the virtual PC's own table of them.
std::string Usage() { return kUsageHead + vpc::SettingsHelp() + kUsageTail; }

// quimbo's own words are its flags: "-h" and those that begin with "--".
// The demo's options begin with "-" or "/" too ("-NANXL", "/?"), so the
// first word of any other form ends them, and so does "--".
bool IsOwnFlag(const std::string& word) {
  // Any word that begins with "--" counts as quimbo's, known or not, so a mistyped flag goes to
  // the parser instead of slipping through to the demo. "-NANXL" fails both tests, and a bare "--"
  // fails on its length.
  return word == "-h" || (word.size() > 2 && word.compare(0, 2, "--") == 0);
}

}  // namespace

// With "--part 2 -NANXL x", own becomes "--part" and "2", the walk stops at "-NANXL", which
// becomes the option, and "x" is named on stderr as ignored.
std::optional<int> ReadCommandLine(int argc, char** argv, ShowRequest* request) {
  std::vector<std::string> own;
  int next = 1;
  for (; next < argc; ++next) {
    const std::string word = argv[next];
    // Tested before IsOwnFlag, which would refuse "--" and leave it to be taken as the demo's
    // option. Stepping past it lets "-- --help" hand "--help" to the demo.
    if (word == "--") {
      ++next;
      break;
    }
    if (!IsOwnFlag(word)) break;
    own.push_back(word);
    // The value of "--part N" or "--start-at M:SS" may look like anything.
    if ((word == "--part" || word == "--start-at") && next + 1 < argc) own.push_back(argv[++next]);
  }

  ToolCommandLine command_line("quimbo", Usage());
  // Kept as text, so that "02" or "2x" is refused like any other wrong value. The default passes
  // the check below when the flag is absent.
  std::string part = "1";
  command_line.app().add_option("--part", part);
  CLI::Option* start_at = command_line.app().add_option("--start-at", request->start_at);
  // The test is for a status being there, not for its being nonzero, so the 0 after --help ends
  // the run here too.
  if (const auto status = command_line.Parse(own)) return status;
  if (part != "1" && part != "2") {
    return command_line.Misuse("--part: \"" + vpc::Quoted(part) + "\" is not 1 or 2");
  }
  request->part_two_only = part == "2";
  // The count tells an empty value from an absent flag. Without it, --start-at "" would look like
  // no flag and play from the start.
  if (start_at->count() > 0 && request->start_at.empty())
    return command_line.Misuse("--start-at needs a moment or a chapter");

  if (next < argc) request->option = argv[next++];
  if (next < argc) {
    // As DOS's launcher would, the demo gets the first word alone.
    std::string ignored;
    // Each word brings its own leading space and quotes, so a and b give "ignored: "a" "b"" in the
    // message. It is a notice only, and the show still plays.
    for (; next < argc; ++next) ignored += std::string(" \"") + vpc::Quoted(argv[next]) + "\"";
    std::fprintf(stderr, "quimbo: the demo takes one option, \"%s\"; ignored:%s\n",
                 vpc::Quoted(request->option).c_str(), ignored.c_str());
  }
  return std::nullopt;
}

}  // namespace qw
