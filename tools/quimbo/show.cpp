#include "tools/quimbo/show.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tools/quimbo/part_messages.h"
#include "tools/quimbo/part_run.h"
#include "tools/quimbo/parts.h"
#include "tools/quimbo/program_names.h"
#include "tools/quimbo/stop_signals.h"
#include "vpc/host/host_files.h"
#include "vpc/machine.h"

namespace qw {

namespace fs = std::filesystem;

namespace {

// ---- what the parts leave on their screens -------------------------------------

// A path as the terminal gets it: control bytes shown as '?', as with
// every value the user gave.
std::string Plain(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}

std::string StateFile() {
  const char* state = std::getenv("VPC_STATE");
  return state ? state : "";
}

// A part two that ran its whole length ends on its farewell screen, which
// is the show and no message.
constexpr uint64_t kFarewellMarginNs = 5000000000ull;

// When a part ended on a message it wrote on its text screen (a missing
// file, no MIDAS.CFG, a sound-kit error, a run-time error, ACCESS DENIED,
// a taunt), the terminal gets those lines too, named by the part, and a
// way out where one helps. `before` is the screen the part started on.
void TellWhatThePartWrote(const Part& part, int status, const std::vector<std::string>& before,
                          qw::ShowHost& host, const fs::path& demo_folder) {
  if (status == vpc::kWindowClosedExitCode || (status > 128 && status < 128 + 65) ||
      g_stop_signal != 0)
    return;
  if (status == 0 && &part == &kPartTwo) {
    const auto lengths = qw::UninterruptedLengths("");
    if (lengths && host.part_ns() + kFarewellMarginNs >= lengths->part_two_ns) return;
  }
  const std::vector<std::string> written =
      qw::WrittenLines(before, qw::StateScreenLines(StateFile()));
  if (written.empty()) return;
  host.ClearProgress();
  const char* card = std::getenv("VPC_SOUNDCARD");
  std::vector<std::string> lines = written;
  for (const std::string& hint : qw::Hints(written, demo_folder.string(), card ? card : ""))
    lines.push_back(Plain(hint));
  for (const std::string& line : lines)
    std::fprintf(stderr, "quimbo: %s: %s\n", part.spoken, line.c_str());
}

// Runs one part on the show's host and says what it left on its screen.
int PlayPart(const Part& part, const std::string& option, const std::string& capture,
             qw::ShowHost& host, std::optional<uint64_t> total_ns, bool bound,
             const fs::path& demo_folder) {
  const std::vector<std::string> before = qw::StateScreenLines(StateFile());
  host.BeginPart(part.spoken, total_ns, bound);
  const int status = RunPart(part, option, capture, host);
  host.EndPart();
  TellWhatThePartWrote(part, status, before, host, demo_folder);
  return status;
}

}  // namespace

// Part one, then part two; the status of the last part run.
int PlayShow(bool part_two_only, const std::string& option, qw::ShowHost& host,
             const fs::path& demo_folder) {
  const char* capture_setting = std::getenv("VPC_CAPTURE");
  const std::string capture = capture_setting ? capture_setting : "";
  if (vpc::host::CaptureIsVideoFile(capture)) {
    std::string why;
    if (!host.StartCapture(capture, &why)) std::fprintf(stderr, "quimbo: %s\n", why.c_str());
  }
  // The show's length, for the progress line: known for an uninterrupted
  // show on a known machine; part one's only without an option, which may
  // open its menus. Keys typed by VPC_KEYS may end a part early.
  const char* machine = std::getenv("VPC_MACHINE");
  const auto lengths = qw::UninterruptedLengths(machine ? machine : "");
  const char* keys = std::getenv("VPC_KEYS");
  const bool bound = keys && *keys;
  int status = 0;
  uint64_t part_one_ns = 0;
  if (!part_two_only) {
    // Part one looks for both programs under their ".exe" names.
    if (!GiveExeName(kPartOne)) return 1;
    if (!GiveExeName(kPartTwo)) {
      TakeBackDatName(kPartOne);
      return 1;
    }
    std::optional<uint64_t> total;
    if (lengths && option.empty()) total = lengths->part_one_ns + lengths->part_two_ns;
    status = PlayPart(kPartOne, option, capture, host, total, bound, demo_folder);
    part_one_ns = host.part_ns();
    TakeBackDatName(kPartOne);
    if (g_stop_signal != 0) {
      TakeBackDatName(kPartTwo);
      return status;
    }
    if (const std::string why = StopReason(status); !why.empty()) {
      host.ClearProgress();
      std::fprintf(stderr, "quimbo: part one %s (status %d); part two is not started\n",
                   why.c_str(), status);
      TakeBackDatName(kPartTwo);
      return status;
    }
  }
  if (!GiveExeName(kPartTwo)) return 1;
  std::optional<uint64_t> total;
  if (lengths) total = part_one_ns + lengths->part_two_ns;
  status = PlayPart(kPartTwo, option, capture, host, total, bound, demo_folder);
  TakeBackDatName(kPartTwo);
  if (g_stop_signal == 0) {
    if (const std::string why = StopReason(status); !why.empty()) {
      host.ClearProgress();
      std::fprintf(stderr, "quimbo: part two %s (status %d)\n", why.c_str(), status);
    }
  }
  return status;
}

}  // namespace qw
