// The show as a launcher plays it, for quimbo and the page alike: part
// one, then part two unless part one stopped it (or part two alone), each
// under its ".exe" name while it runs, with its access code and the user's
// option, on one machine whose state passes from part to part; what a part
// left written on its screen, why the show stopped, and at the end the DOS
// prompt.
//
// The show never starts a program itself: it says what to do next (a
// Step), the launcher does it (a process natively, a worker on the page)
// and tells it how that ended. Between the two the show only renames
// files in the demo folder and reads the machine state file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/chapters.h"
#include "engine/parts.h"

namespace engine {

// The virtual time of each part run uninterrupted, from its start to its
// last frame, on the machine a VPC_MACHINE value names. Part one's busy
// work costs more on a slower PC; part two waits on the beam and on its
// song. Empty when the profile is not one of these.
struct PartLengths {
  uint64_t part_one_ns;
  uint64_t part_two_ns;
};
std::optional<PartLengths> UninterruptedLengths(const std::string& machine_profile);

// Why a part's end with `status` stops the show, or "" when the show may
// go on.
std::string StopReason(int status);

struct ShowSettings {
  bool part_two_only = false;
  std::string option;                // parameter 2 of both parts; "" for none
  std::filesystem::path demo_folder; // holds the programs and MIDAS.CFG
  std::filesystem::path state_file;  // the machine state the parts pass on
  std::string machine;               // VPC_MACHINE as set
  std::string soundcard;             // VPC_SOUNDCARD as set
  bool keys_typed = false;           // VPC_KEYS may end a part early
  bool prompt = false;               // the launcher can show the DOS prompt
  // Where the show starts: from there on it is the uninterrupted show's,
  // picture and sound; before it, the parts run unwatched.
  std::optional<StartAt> start;
};

// A part that is to run unwatched to its end: a moment no part reaches.
inline constexpr uint64_t kPastEveryEndNs = 1000000ull * 1000000000ull;

struct Step {
  enum class Kind {
    kRunPart,  // run `part` as `program` with `args`, then PartEnded
    kPrompt,   // show the DOS prompt on the last part's machine, then PromptEnded
    kEnd,      // the show is over: the launcher ends with `status`
  };
  Kind kind = Kind::kEnd;
  const Part* part = nullptr;
  std::string program;            // "qwpart1.exe", in the demo folder
  std::vector<std::string> args;  // parameters 1 and on, without the program
  // The part runs unwatched to this moment of its own virtual time
  // (VPC_SEEK) and is shown and heard from there on.
  std::optional<uint64_t> seek_ns;
  // The show's whole length, for a progress line, once it is known; and
  // whether typed keys make it an upper bound.
  std::optional<uint64_t> total_ns;
  bool bound = false;
  int status = 0;  // kPrompt and kEnd: the launcher's exit status
  // kPrompt: the last part restarted the machine, which boots afresh.
  bool after_restart = false;
  // What the launcher tells the user before doing this step, one line
  // each, without its own name.
  std::vector<std::string> messages;
};

// How a part ended, as the launcher saw it.
struct PartEnd {
  int status = 0;         // its exit status; 128 + N when killed by signal N
  uint64_t virtual_ns = 0;  // the virtual time it ran
  bool launcher_stopped = false;  // a stop signal came to the launcher
  // What the part said of its end in its own words, handed to the
  // launcher instead of written on stderr.
  std::vector<std::string> reports;
};

class Show {
 public:
  explicit Show(ShowSettings settings);

  // What to do now: the same step again until it is answered, its
  // messages only the first time.
  Step Next();
  // The part of the last kRunPart step ended so.
  void PartEnded(const PartEnd& end);
  // The prompt of the last kPrompt step was left.
  void PromptEnded();

 private:
  enum class Stage { kStart, kPartOne, kAfterPartOne, kPartTwo, kAfterPartTwo, kPrompt, kEnd };

  Step RunStep(const Part& part);
  std::optional<uint64_t> SeekOf(const Part& part) const;
  Step EndStep();
  Step StartPart(const Part& part);
  Step NoStart();
  void TellWhatThePartWrote(const Part& part, const PartEnd& end);

  ShowSettings settings_;
  std::optional<PartLengths> lengths_;
  Stage stage_ = Stage::kStart;
  int status_ = 0;
  bool a_part_ran_ = false;
  bool launcher_stopped_ = false;
  bool failed_ = false;  // a part ended with status 0 on a failure
  uint64_t part_one_ns_ = 0;
  std::vector<std::string> before_;  // the screen the running part started on
  std::vector<std::string> said_;    // messages not yet handed out
};

}  // namespace engine
