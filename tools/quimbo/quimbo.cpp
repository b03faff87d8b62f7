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

#include "tools/common/own_folder.h"
#include "tools/quimbo/command_line.h"
#include "tools/quimbo/demo_lock.h"
#include "tools/quimbo/launch_settings.h"
#include "tools/quimbo/show.h"
#include "tools/quimbo/stop_signals.h"
#include "tools/quimbo/temp_folder.h"
#include "vpc/host/host.h"
#include "vpc/host/host_files.h"
#include "vpc/host/quoted.h"
#include "vpc/exit_status.h"
#include "vpc/program.h"
#include "vpc/settings.h"

namespace fs = std::filesystem;

namespace qw {
namespace {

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
  vpc::host::WindowOptions options = settings.window;
  options.stop_signal = &g_stop_signal;
  auto window = vpc::host::MakeWindow("quimbo", "The Quimblewortian", settings.window_file, &why,
                                      options);
  if (!window) {
    std::fprintf(stderr, "quimbo: %s\n", vpc::host::RunningHeadless(why).c_str());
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
  vpc::host::FailWritesPastTheSizeLimit();
  ShowRequest request;
  if (const auto status = ReadCommandLine(argc, argv, &request)) return *status;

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
  // The launcher says where each part starts; a VPC_SEEK of the user's
  // would put both parts at one moment.
  unsetenv("VPC_SEEK");
  std::optional<engine::StartAt> start_from;
  if (!request.start_at.empty()) {
    engine::Chapters chapters;
    std::string why;
    const bool have = engine::ReadChapters(demo_folder / "chapters.txt", &chapters, &why);
    engine::StartAt at;
    if (!engine::ParseStartAt(request.start_at, have ? &chapters : nullptr, &at, &why)) {
      std::fprintf(stderr, "quimbo: --start-at=\"%s\": %s\n", vpc::Quoted(request.start_at).c_str(),
                   why.c_str());
      close(lock);
      return vpc::kUsageExitCode;
    }
    start_from = at;
  }

  // One PC for both parts: the screen part one leaves is where part two
  // starts.
  const char* tmp = std::getenv("TMPDIR");
  const std::string temp_area = tmp && *tmp ? tmp : "/tmp";
  // What a launcher killed outright left behind goes now.
  RemoveDeadLaunchersFolders(temp_area);
  TempFolder own_folder;
  if (!own_folder.Make(temp_area)) {
    std::fprintf(stderr, "quimbo: cannot make a temporary folder in %s: %s\n",
                 vpc::QuotedPath(temp_area).c_str(), std::strerror(errno));
    return vpc::kCouldNotStartExitCode;
  }
  setenv("VPC_STATE", (own_folder.path() + "/machine.state").c_str(), 0);
  setenv("VPC_WINDOW", (own_folder.path() + "/window.place").c_str(), 0);

  std::unique_ptr<vpc::host::Host> window = OpenWindow();
  int status =
      g_stop_signal == 0
          ? PlayShow(request.part_two_only, request.option, window.get(), demo_folder, start,
                     start_from)
          : 0;
  window.reset();

  if (g_stop_signal != 0) status = StoppedBySignal();
  close(lock);
  return status;
}
