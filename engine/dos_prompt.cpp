#include "engine/dos_prompt.h"

#include <vector>

#include "rtl/console.h"
#include "vpc/bios.h"
#include "vpc/machine.h"

namespace engine {

namespace {

const char kPrompt[] = "C:\\QUIMBO>";
constexpr uint8_t kTeletypeGrey = 7;

}  // namespace

std::string EchoAtPrompt(vpc::host::KeyStroke key, std::string* line) {
  switch (key.ascii) {
    case 0:
      return "";  // extended keys edit DOS's template; there is none yet
    case '\r': {
      std::string out = "\r\n";
      if (!line->empty()) out += "Bad command or file name\r\n";
      line->clear();
      return out + "\r\n" + kPrompt;
    }
    case '\b':
      if (line->empty()) return "";
      line->pop_back();
      return "\b \b";
    case 0x1B:
      line->clear();
      return "\\\r\n";
    default:
      if (key.ascii < 0x20 || key.ascii == 0x7F) return "";
      *line += static_cast<char>(key.ascii);
      return std::string(1, static_cast<char>(key.ascii));
  }
}

namespace {

void WaitForTheLastKey() {
  vpc::Pc().host().SetTitle("The Quimblewortian - press any key to close");
  vpc::bios::ReadKey();
}

// COMMAND.COM writes through DOS, which hands each character to the BIOS
// teletype: in a text mode at the cursor in the cell's colour, in a
// graphics mode drawn over the picture (light grey, as the run-time's
// error report), so that what the last part left stands with the prompt.
void WriteAtPrompt(const std::string& text) {
  const uint8_t mode = vpc::bios::GetVideoMode().mode;
  if (mode == 7 || mode <= 3) {
    rtl::console::Write(text);
    return;
  }
  for (const char ch : text) vpc::bios::Teletype(static_cast<uint8_t>(ch), kTeletypeGrey);
}

// Keys left waiting in the BIOS buffer are what COMMAND.COM reads first;
// then it waits for a key pressed after them.
void PromptOnTheScreenLeft() {
  vpc::Machine& pc = vpc::Pc();
  std::vector<vpc::host::KeyStroke> waiting;
  while (pc.keyboard().Available()) waiting.push_back(pc.keyboard().Pop());
  const uint8_t mode = vpc::bios::GetVideoMode().mode;
  if (mode == 7 || mode <= 3) rtl::console::Startup();
  WriteAtPrompt(std::string("\r\n") + kPrompt);
  std::string line;
  for (const vpc::host::KeyStroke& key : waiting) {
    const std::string echo = EchoAtPrompt(key, &line);
    if (!echo.empty()) WriteAtPrompt(echo);
  }
  WaitForTheLastKey();
}

}  // namespace

void CommandPrompt() { PromptOnTheScreenLeft(); }

// The machine booted again: the BIOS set up its text screen afresh and
// no key typed before the restart is left.
void CommandPromptAfterRestart() {
  vpc::Pc().keyboard().Clear();
  vpc::bios::SetVideoMode(3);
  rtl::console::Startup();
  rtl::console::Write(std::string("\r\n") + kPrompt);
  WaitForTheLastKey();
}

}  // namespace engine
