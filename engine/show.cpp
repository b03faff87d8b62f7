#include "engine/show.h"

#include <utility>

#include "engine/part_messages.h"
#include "engine/program_names.h"
#include "vpc/exit_status.h"

namespace engine {

namespace {

constexpr uint64_t kNsPerMs = 1000000;

// A path as the terminal gets it: control bytes shown as '?', as with
// every value the user gave.
std::string Plain(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}

// An end the part's screen does not show: the launcher says it alone, in
// the part's words where it gave them.
bool EndsOffScreen(const PartEnd& end) {
  return end.status == vpc::kWindowClosedExitCode || vpc::IsSignalExitCode(end.status) ||
         end.status == vpc::kStuckExitCode || end.launcher_stopped;
}

}  // namespace

std::optional<PartLengths> UninterruptedLengths(const std::string& machine_profile) {
  // Measured from the trace of an uninterrupted headless show: the virtual
  // time of each part's last frame. A test holds them to what a show does.
  constexpr uint64_t kPartTwo = 215774 * kNsPerMs;
  if (machine_profile.empty() || machine_profile == "486") return PartLengths{139701 * kNsPerMs, kPartTwo};
  if (machine_profile == "pentium") return PartLengths{137559 * kNsPerMs, kPartTwo};
  if (machine_profile == "fast") return PartLengths{136420 * kNsPerMs, kPartTwo};
  return std::nullopt;
}

std::string StopReason(int status) {
  if (status == 0) return "";
  if (status == vpc::kRestartExitCode) return "restarted the machine";
  if (status == vpc::kWindowClosedExitCode) return "was ended by closing its window";
  if (status == vpc::kStuckExitCode)
    return "waited an hour of virtual time for a key that no VPC_KEYS item types";
  if (status == vpc::kWriteFailedExitCode) return "could not write all it was asked to";
  if (vpc::IsSignalExitCode(status)) return "was killed by signal " + std::to_string(status - vpc::kSignalExitBase);
  return "ended with an error";
}

Show::Show(ShowSettings settings)
    : settings_(std::move(settings)), lengths_(UninterruptedLengths(settings_.machine)) {}

Step Show::Next() {
  switch (stage_) {
    case Stage::kStart:
      if (settings_.part_two_only) {
        stage_ = Stage::kAfterPartOne;
        return Next();
      }
      // Part one looks for both programs under their ".exe" names.
      if (!GiveExeName(settings_.demo_folder, kPartOne, &said_)) return NoStart();
      if (!GiveExeName(settings_.demo_folder, kPartTwo, &said_)) {
        TakeBackDatName(settings_.demo_folder, kPartOne, &said_);
        return NoStart();
      }
      return StartPart(kPartOne);
    case Stage::kPartOne:
      return RunStep(kPartOne);
    case Stage::kAfterPartOne:
      if (!GiveExeName(settings_.demo_folder, kPartTwo, &said_)) return NoStart();
      return StartPart(kPartTwo);
    case Stage::kPartTwo:
      return RunStep(kPartTwo);
    case Stage::kAfterPartTwo:
      // The prompt stands below a part's last screen, unless the user
      // closed the window or stopped the launcher, or a signal killed the
      // part: whoever sent it meant the show to end, not to wait for a key.
      if (settings_.prompt && a_part_ran_ && !launcher_stopped_ &&
          status_ != vpc::kWindowClosedExitCode && !vpc::IsSignalExitCode(status_)) {
        stage_ = Stage::kPrompt;
        return Next();
      }
      stage_ = Stage::kEnd;
      return EndStep();
    case Stage::kPrompt: {
      Step step = EndStep();
      step.kind = Step::Kind::kPrompt;
      step.after_restart = status_ == vpc::kRestartExitCode;
      return step;
    }
    case Stage::kEnd:
      break;
  }
  return EndStep();
}

void Show::PartEnded(const PartEnd& end) {
  if (stage_ != Stage::kPartOne && stage_ != Stage::kPartTwo) return;
  const Part& part = stage_ == Stage::kPartOne ? kPartOne : kPartTwo;
  status_ = end.status;
  a_part_ran_ = true;
  launcher_stopped_ = end.launcher_stopped;
  TellWhatThePartWrote(part, end);
  TakeBackDatName(settings_.demo_folder, part, &said_);
  std::string why = launcher_stopped_ ? "" : StopReason(status_);
  if (!why.empty() && EndsOffScreen(end) && !end.reports.empty()) why = Plain(end.reports.back());
  if (&part == &kPartOne) {
    part_one_ns_ = end.virtual_ns;
    if (launcher_stopped_ || !why.empty()) {
      if (!why.empty()) {
        said_.push_back("part one " + why + " (status " + std::to_string(status_) +
                        "); part two is not started");
      }
      TakeBackDatName(settings_.demo_folder, kPartTwo, &said_);
      stage_ = Stage::kAfterPartTwo;
      return;
    }
    stage_ = Stage::kAfterPartOne;
    return;
  }
  if (!why.empty())
    said_.push_back("part two " + why + " (status " + std::to_string(status_) + ")");
  stage_ = Stage::kAfterPartTwo;
}

void Show::PromptEnded() {
  if (stage_ == Stage::kPrompt) stage_ = Stage::kEnd;
}

// A part starts: the screen it starts on is kept, to tell later what it
// wrote.
Step Show::StartPart(const Part& part) {
  stage_ = &part == &kPartOne ? Stage::kPartOne : Stage::kPartTwo;
  before_ = StateScreenLines(settings_.state_file.string());
  return RunStep(part);
}

// A program could not be given its name: the show ends before it.
Step Show::NoStart() {
  status_ = vpc::kCouldNotStartExitCode;
  stage_ = Stage::kEnd;
  return EndStep();
}

// The show's length, for the progress line: known for an uninterrupted
// show on a known machine; part one's only without an option, which may
// open its menus.
Step Show::RunStep(const Part& part) {
  Step step;
  step.kind = Step::Kind::kRunPart;
  step.part = &part;
  step.program = std::string(part.name) + ".exe";
  step.args.push_back(part.code);
  // From a moment on the show is the uninterrupted one: an option word
  // would open a menu or a fool part instead, and any other option
  // changes nothing.
  if (!settings_.option.empty() && !settings_.start) step.args.push_back(settings_.option);
  if (lengths_) {
    if (&part == &kPartTwo)
      step.total_ns = part_one_ns_ + lengths_->part_two_ns;
    else if (settings_.option.empty())
      step.total_ns = lengths_->part_one_ns + lengths_->part_two_ns;
  }
  step.bound = settings_.keys_typed;
  step.seek_ns = SeekOf(part);
  step.messages = std::exchange(said_, {});
  return step;
}

// A start in part two lets part one run unwatched to its end; a time on
// the show's line goes on in part two by what part one took.
std::optional<uint64_t> Show::SeekOf(const Part& part) const {
  if (!settings_.start) return std::nullopt;
  const StartAt& start = *settings_.start;
  if (&part == &kPartOne) {
    if (start.part == &kPartTwo) return kPastEveryEndNs;
    return start.ns;
  }
  if (start.part == &kPartTwo) return start.ns;
  if (start.part == nullptr && !settings_.part_two_only && start.ns > part_one_ns_)
    return start.ns - part_one_ns_;
  if (start.part == nullptr && settings_.part_two_only) return start.ns;
  return std::nullopt;
}

Step Show::EndStep() {
  Step step;
  step.kind = Step::Kind::kEnd;
  // A show whose parts all ended with status 0, one of them on a failure,
  // did not play as it should: a script must be able to tell.
  step.status = status_ == 0 && failed_ ? vpc::kShowFaultExitCode : status_;
  step.messages = std::exchange(said_, {});
  return step;
}

// When a part ended on a message it wrote on its text screen (a missing
// file, no MIDAS.CFG, a sound-kit error, a run-time error, ACCESS DENIED,
// a taunt), the user gets those lines too, named by the part, and a way
// out where one helps. What the part said of its end besides comes with
// them, once: a line its screen shows again, the same line on the screen
// a part before left, or on a picture, where no line can be read.
void Show::TellWhatThePartWrote(const Part& part, const PartEnd& end) {
  if (EndsOffScreen(end)) return;
  std::vector<std::string> written =
      WrittenLines(before_, StateScreenLines(settings_.state_file.string()));
  for (const std::string& report : end.reports) AddReport(Plain(report), &written);
  // A part whose records could not be written may have ended in order:
  // that status hides how, so its screen is read as an orderly end's.
  const bool maybe_in_order = end.status == 0 || end.status == vpc::kWriteFailedExitCode;
  const std::vector<std::string> failures =
      maybe_in_order ? FailureLines(written) : std::vector<std::string>{};
  if (!failures.empty()) failed_ = true;
  // Part two's orderly end stands on its farewell screen, which is the
  // show and no message; only a failure it ended on is told.
  if (maybe_in_order && &part == &kPartTwo) written = failures;
  if (written.empty()) return;
  std::vector<std::string> lines = written;
  for (const std::string& hint :
       Hints(written, settings_.demo_folder.string(), settings_.soundcard))
    lines.push_back(Plain(hint));
  for (const std::string& line : lines) said_.push_back(std::string(part.spoken) + ": " + line);
}

}  // namespace engine
