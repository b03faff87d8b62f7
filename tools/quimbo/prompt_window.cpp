#include "tools/quimbo/prompt_window.h"

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/dos_prompt.h"
#include "tools/quimbo/stop_signals.h"
#include "vpc/program.h"

namespace qw {

namespace {

// The launcher's window as the programs see it: every call goes to the one
// window, and a stop signal to the launcher is a close of the window for
// the program running on it in this process (the prompt at the end).
class LauncherHost final : public vpc::host::Host {
 public:
  explicit LauncherHost(vpc::host::Host& window) : window_(window) {}
  void Present(const vpc::host::Frame& frame) override { window_.Present(frame); }
  void QueueAudio(const int16_t* stereo, size_t frames) override {
    window_.QueueAudio(stereo, frames);
  }
  std::vector<vpc::host::KeyStroke> TakeKeys() override { return window_.TakeKeys(); }
  void SyncTo(uint64_t virtual_ns) override { window_.SyncTo(virtual_ns); }
  bool CloseRequested() const override {
    return window_.CloseRequested() || g_stop_signal != 0;
  }
  // A stop signal is told by the launcher itself.
  bool WindowWasClosed() const override { return window_.CloseRequested(); }
  bool Interactive() const override { return window_.Interactive(); }
  void SetTitle(const std::string& title) override { window_.SetTitle(title); }

 private:
  vpc::host::Host& window_;
};

}  // namespace

void AtThePrompt(vpc::host::Host& window, bool after_restart) {
  // The prompt is no part of the show: it adds nothing to the trace or
  // the captures, so that it cannot change what the parts recorded.
  // Its last screen goes to the dumps (as "quimbo"), beside the parts'.
  for (const char* setting : {"VPC_TRACE", "VPC_DUMP_AT", "VPC_CAPTURE", "VPC_SCENES", "VPC_SEEK"}) {
    unsetenv(setting);
  }
  char name[] = "quimbo";
  char* prompt_argv[] = {name, nullptr};
  vpc::RunProgram({"quimbo", "The Quimblewortian"}, 1, prompt_argv,
                  after_restart ? engine::CommandPromptAfterRestart : engine::CommandPrompt,
                  std::make_unique<LauncherHost>(window));
}

}  // namespace qw
