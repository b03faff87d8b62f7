#include "tools/quimbo/prompt_window.h"

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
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
  // The show keys pressed meanwhile go to `show_keys`.
  LauncherHost(vpc::host::Host& window, std::vector<vpc::host::ShowKey>* show_keys)
      : window_(window), show_keys_(*show_keys) {}
  void Present(const vpc::host::Frame& frame) override { window_.Present(frame); }
  void QueueAudio(const int16_t* stereo, size_t frames) override {
    window_.QueueAudio(stereo, frames);
  }
  std::vector<vpc::host::KeyStroke> TakeKeys() override {
    std::vector<vpc::host::KeyStroke> keys = window_.TakeKeys();
    TakeShowKeys();
    return keys;
  }
  void SyncTo(uint64_t virtual_ns) override {
    window_.SyncTo(virtual_ns);
    TakeShowKeys();
  }
  void IdleUntil(uint64_t virtual_ns) override { window_.IdleUntil(virtual_ns); }
  // A show key ends the prompt: the show goes on.
  std::vector<vpc::host::ShowKey> TakeShowKeys() override {
    for (vpc::host::ShowKey key : window_.TakeShowKeys()) show_keys_.push_back(key);
    return show_keys_;
  }
  bool CloseRequested() const override {
    return window_.CloseRequested() || g_stop_signal != 0 || !show_keys_.empty();
  }
  // A stop signal is told by the launcher itself.
  bool WindowWasClosed() const override { return window_.CloseRequested(); }
  bool Interactive() const override { return window_.Interactive(); }
  void SetTitle(const std::string& title) override { window_.SetTitle(title); }

 private:
  vpc::host::Host& window_;
  std::vector<vpc::host::ShowKey>& show_keys_;
};

}  // namespace

std::vector<vpc::host::ShowKey> AtThePrompt(vpc::host::Host& window, bool after_restart) {
  // The prompt is no part of the show: it adds nothing to the trace or
  // the captures, so that it cannot change what the parts recorded.
  // Its last screen goes to the dumps (as "quimbo"), beside the parts'.
  // A show that goes on after it records again.
  std::vector<std::pair<const char*, std::string>> kept;
  for (const char* setting : {"VPC_TRACE", "VPC_DUMP_AT", "VPC_CAPTURE", "VPC_SCENES", "VPC_SEEK"}) {
    if (const char* value = std::getenv(setting)) kept.emplace_back(setting, value);
    unsetenv(setting);
  }
  char name[] = "quimbo";
  char* prompt_argv[] = {name, nullptr};
  std::vector<vpc::host::ShowKey> keys;
  vpc::RunProgram({"quimbo", "The Quimblewortian"}, 1, prompt_argv,
                  after_restart ? engine::CommandPromptAfterRestart : engine::CommandPrompt,
                  std::make_unique<LauncherHost>(window, &keys));
  for (const auto& [setting, value] : kept) setenv(setting, value.c_str(), 1);
  return keys;
}

}  // namespace qw
