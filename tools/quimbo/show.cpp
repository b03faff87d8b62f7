#include "tools/quimbo/show.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/chapters.h"
#include "engine/program_names.h"
#include "engine/show.h"
#include "tools/quimbo/part_run.h"
#include "tools/quimbo/prompt_window.h"
#include "tools/quimbo/show_host.h"
#include "tools/quimbo/stop_signals.h"
#include "vpc/exit_status.h"
#include "vpc/host/host_files.h"
#include "vpc/host/quoted.h"

namespace qw {

namespace fs = std::filesystem;

namespace {

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

engine::ShowSettings SettingsOf(bool part_two_only, const std::string& option, bool window,
                                const fs::path& demo_folder,
                                std::optional<engine::StartAt> start) {
  engine::ShowSettings settings;
  settings.part_two_only = part_two_only;
  settings.option = option;
  settings.demo_folder = demo_folder;
  settings.state_file = Setting("VPC_STATE");
  settings.machine = Setting("VPC_MACHINE");
  settings.soundcard = Setting("VPC_SOUNDCARD");
  settings.keys_typed = !Setting("VPC_KEYS").empty();
  settings.prompt = window;
  settings.start = start;
  return settings;
}

// The engine's messages, below a wiped progress line.
void Tell(const std::vector<std::string>& messages, qw::ShowHost* host) {
  if (messages.empty()) return;
  if (host) host->ClearProgress();
  for (const std::string& line : messages) std::fprintf(stderr, "quimbo: %s\n", line.c_str());
}

// The video a show wrote: where, from where the user stands (the path as
// far as it is inside that folder), how long and how big.
std::string CaptureWritten(const fs::path& file, const fs::path& start, uint64_t length_ns) {
  std::error_code ec;
  const uintmax_t bytes = fs::file_size(file, ec);
  fs::path shown = file;
  const fs::path inside = file.lexically_relative(start);
  if (!start.empty() && !inside.empty() && *inside.begin() != "..") shown = inside;
  const uint64_t tenths = length_ns / 100000000;
  char text[96];
  std::snprintf(text, sizeof text, ": %" PRIu64 ":%02" PRIu64 ".%" PRIu64 ", %.1f MB",
                tenths / 600, tenths / 10 % 60, tenths % 10, ec ? 0.0 : bytes / 1e6);
  return "wrote the video " + vpc::Quoted(shown.string()) + text;
}

// Plays the parts the engine asks for on `host`: the step after them, the
// prompt or the end; `shown_ns` adds up the virtual time they ran. When a
// show key stopped a part, nothing more (`*moved` is set).
engine::Step PlayParts(engine::Show& show, qw::ShowHost& host, const std::string& capture,
                       uint64_t* shown_ns, bool* moved) {
  for (;;) {
    engine::Step step = show.Next();
    Tell(step.messages, &host);
    if (step.kind != engine::Step::Kind::kRunPart) return step;
    host.BeginPart(step.part->spoken, step.total_ns, step.bound);
    engine::PartEnd end;
    // A video that failed as the last part ended stops the show before
    // the next one.
    if (!host.CaptureStopsTheShow()) end.status = RunPart(step, capture, host, &end.reports);
    if (host.ShowKeyWaiting() && g_stop_signal == 0) {
      *moved = true;
      return step;
    }
    host.EndPart();
    end.virtual_ns = host.part_ns();
    *shown_ns += end.virtual_ns;
    end.launcher_stopped = g_stop_signal != 0 || host.CaptureStopsTheShow();
    show.PartEnded(end);
  }
}

// The machine state the show started from, to start it so again.
struct StateAtStart {
  std::string file;
  std::optional<std::string> bytes;  // none: there was no state yet

  explicit StateAtStart(std::string path) : file(std::move(path)) {
    if (file.empty()) return;
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    std::stringstream all;
    all << in.rdbuf();
    bytes = all.str();
  }
  void Restore() const {
    if (file.empty()) return;
    std::string why;
    if (!bytes) {
      std::error_code ec;
      fs::remove(file, ec);
    } else if (!vpc::host::ReplaceFile(file, *bytes, &why)) {
      std::fprintf(stderr, "quimbo: %s\n", why.c_str());
    }
  }
};

// Where the show keys pressed take the show from where it stands (or from
// where the seek under way goes).
engine::StartAt Moved(const qw::ShowHost& host, uint64_t show_ns,
                      const std::vector<vpc::host::ShowKey>& keys,
                      const engine::Chapters& chapters, bool part_two_only) {
  uint64_t at = host.seeking() ? host.seek_target_ns() : show_ns;
  engine::StartAt to{nullptr, at};
  for (vpc::host::ShowKey key : keys) {
    to = engine::MoveBy(chapters, part_two_only, at, key);
    at = engine::ShowNsOf(chapters, part_two_only, to);
  }
  return to;
}

// "greetings 3:47": the chapter and the time a seek goes to.
std::string WhereTo(const engine::Chapters& chapters, uint64_t show_ns) {
  const engine::Chapter* chapter = engine::ChapterAt(chapters, show_ns);
  return (chapter ? chapter->name + " " : std::string()) + engine::MomentText(show_ns);
}

}  // namespace

void MendProgramNames(const fs::path& demo_folder) {
  std::vector<std::string> said;
  engine::MendNames(demo_folder, &said);
  Tell(said, nullptr);
}

int PlayShow(bool part_two_only, const std::string& option, vpc::host::Host* window,
             const fs::path& demo_folder, const fs::path& start,
             std::optional<engine::StartAt> start_at) {
  auto host = std::make_unique<qw::ShowHost>(window, isatty(STDERR_FILENO) == 1);
  const std::string capture = Setting("VPC_CAPTURE");
  bool capture_failed = false;
  if (vpc::host::CaptureIsVideoFile(capture)) {
    std::string why;
    // A size the parts refuse has stopped the show before this.
    vpc::host::CaptureSize size;
    vpc::host::ParseCaptureSize(Setting("VPC_CAPTURE_SIZE"), &size);
    if (!host->StartCapture(capture, size, &why)) {
      std::fprintf(stderr, "quimbo: %s\n", why.c_str());
      capture_failed = true;
    }
  }
  // In a window the show keys seek: the show starts again, on the machine
  // it started on, and runs unwatched to the moment they name.
  engine::Chapters chapters;
  std::string no_chapters;
  const bool have_chapters =
      engine::ReadChapters(demo_folder / "chapters.txt", &chapters, &no_chapters);
  const StateAtStart state(Setting("VPC_STATE"));
  if (window && have_chapters) host->WakeOnShowKeys(g_wake[1]);
  host->WakeWhenTheCaptureStops(g_wake[1]);
  std::optional<engine::Show> show;
  engine::Step step;
  uint64_t shown_ns = 0;
  bool capture_told = false;
  for (;;) {
    show.emplace(SettingsOf(part_two_only, option, window != nullptr, demo_folder, start_at));
    host->BeginShow();
    if (start_at && window && have_chapters) {
      const uint64_t target = engine::ShowNsOf(chapters, part_two_only, *start_at);
      host->Seeking(WhereTo(chapters, target), target);
    }
    bool moved = false;
    step = PlayParts(*show, *host, capture, &shown_ns, &moved);
    std::vector<vpc::host::ShowKey> keys;
    uint64_t at = host->show_ns();  // a part stopped by a key
    if (moved) {
      keys = host->TakeShowKeys();
    } else {
      at = host->done_ns();  // the parts that ran, all ended
      host->ClearProgress();
      std::string why;
      if (!host->FinishCapture(&why)) {
        if (!why.empty()) std::fprintf(stderr, "quimbo: %s\n", why.c_str());
        capture_failed = true;
      } else if (!capture_failed && !capture_told && vpc::host::CaptureIsVideoFile(capture)) {
        // Once: a show that goes on from the prompt is not recorded.
        std::fprintf(stderr, "quimbo: %s\n", CaptureWritten(capture, start, shown_ns).c_str());
        capture_told = true;
      }
      if (step.kind != engine::Step::Kind::kPrompt) break;
      // After a restart or the show's end, a show key at the prompt goes
      // back into the show.
      if (g_stop_signal == 0 && !window->CloseRequested())
        keys = AtThePrompt(*window, step.after_restart);
      if (keys.empty() || !have_chapters || g_stop_signal != 0 || window->CloseRequested()) {
        show->PromptEnded();
        step = show->Next();
        Tell(step.messages, nullptr);
        break;
      }
    }
    start_at = Moved(*host, at, keys, chapters, part_two_only);
    MendProgramNames(demo_folder);
    state.Restore();
    // The uninterrupted show: no keys typed by VPC_KEYS either.
    unsetenv("VPC_KEYS");
  }
  const bool capture_stopped = host->CaptureStopsTheShow();
  host.reset();
  // A show that played but whose video could not be written ends as every
  // run does whose asked-for file could not be written; so does one that
  // stopped for it, however its part ended.
  if (capture_failed && (step.status == 0 || capture_stopped)) return vpc::kWriteFailedExitCode;
  return step.status;
}

}  // namespace qw
