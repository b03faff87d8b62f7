#include "tools/quimbo/dos_prompt.h"

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "rtl/console.h"
#include "tools/quimbo/stop_signals.h"
#include "vpc/bios.h"
#include "vpc/machine.h"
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

const char kPrompt[] = "C:\\QUIMBO>";

// A key that was waiting when the show ended, as DOS's line input at the
// prompt takes it.
void EchoAtPrompt(vpc::host::KeyStroke key, std::string* line) {
  namespace console = vpc::console;
  switch (key.ascii) {
    case 0:
      return;  // extended keys edit DOS's template; there is none yet
    case '\r':
      console::Write("\r\n");
      if (!line->empty()) console::Write("Bad command or file name\r\n");
      console::Write(std::string("\r\n") + kPrompt);
      line->clear();
      return;
    case '\b':
      if (line->empty()) return;
      line->pop_back();
      console::Write("\b \b");
      return;
    case 0x1B:
      console::Write("\\\r\n");
      line->clear();
      return;
    default:
      if (key.ascii < 0x20 || key.ascii == 0x7F) return;
      *line += static_cast<char>(key.ascii);
      console::Write(std::string(1, static_cast<char>(key.ascii)));
  }
}

// The show is over: COMMAND.COM is back and writes its prompt below the
// last line; keys left waiting in the BIOS buffer are what it reads first.
// The window then waits for a key pressed after that, or for its close.
void CommandPrompt() {
  vpc::Machine& pc = vpc::Pc();
  std::vector<vpc::host::KeyStroke> waiting;
  while (pc.keyboard().Available()) waiting.push_back(pc.keyboard().Pop());
  vpc::console::Startup();
  vpc::console::Write(std::string("\r\n") + kPrompt);
  std::string line;
  for (const vpc::host::KeyStroke& key : waiting) EchoAtPrompt(key, &line);
  pc.host().SetTitle("The Quimblewortian - press any key to close");
  vpc::bios::ReadKey();
}

}  // namespace

void AtThePrompt(vpc::host::Host& window) {
  // The prompt is no part of the show: it adds nothing to the trace or
  // the captures, so that it cannot change what the parts recorded.
  // Its last screen goes to the dumps (as "quimbo"), beside the parts'.
  for (const char* setting : {"VPC_TRACE", "VPC_DUMP_AT", "VPC_CAPTURE"}) {
    unsetenv(setting);
  }
  char name[] = "quimbo";
  char* prompt_argv[] = {name, nullptr};
  vpc::RunProgram({"quimbo", "The Quimblewortian"}, 1, prompt_argv, CommandPrompt,
                  std::make_unique<LauncherHost>(window));
}

}  // namespace qw
