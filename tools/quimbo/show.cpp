#include "tools/quimbo/show.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/program_names.h"
#include "engine/show.h"
#include "tools/quimbo/part_run.h"
#include "tools/quimbo/prompt_window.h"
#include "tools/quimbo/show_host.h"
#include "tools/quimbo/stop_signals.h"
#include "vpc/exit_status.h"
#include "vpc/host/host_files.h"
#include "vpc/quoted.h"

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
// prompt or the end; `shown_ns` adds up the virtual time they ran.
engine::Step PlayParts(engine::Show& show, qw::ShowHost& host, const std::string& capture,
                       uint64_t* shown_ns) {
  for (;;) {
    engine::Step step = show.Next();
    Tell(step.messages, &host);
    if (step.kind != engine::Step::Kind::kRunPart) return step;
    host.BeginPart(step.part->spoken, step.total_ns, step.bound);
    engine::PartEnd end;
    end.status = RunPart(step, capture, host);
    host.EndPart();
    end.virtual_ns = host.part_ns();
    *shown_ns += end.virtual_ns;
    end.launcher_stopped = g_stop_signal != 0;
    show.PartEnded(end);
  }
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
  engine::Show show(SettingsOf(part_two_only, option, window != nullptr, demo_folder, start_at));
  uint64_t shown_ns = 0;
  engine::Step step = PlayParts(show, *host, capture, &shown_ns);
  host->ClearProgress();
  {
    std::string why;
    if (!host->FinishCapture(&why)) {
      std::fprintf(stderr, "quimbo: %s\n", why.c_str());
      capture_failed = true;
    } else if (!capture_failed && vpc::host::CaptureIsVideoFile(capture)) {
      std::fprintf(stderr, "quimbo: %s\n", CaptureWritten(capture, start, shown_ns).c_str());
    }
  }
  host.reset();
  if (step.kind == engine::Step::Kind::kPrompt) {
    if (g_stop_signal == 0 && !window->CloseRequested()) AtThePrompt(*window, step.after_restart);
    show.PromptEnded();
    step = show.Next();
    Tell(step.messages, nullptr);
  }
  // A show that played but whose capture was lost did not do what was asked.
  if (capture_failed && step.status == 0) return vpc::kShowFaultExitCode;
  return step.status;
}

}  // namespace qw
