#include "engine/dos_prompt.h"

#include <vector>

#include "rtl/console.h"
#include "vpc/bios.h"
#include "vpc/machine.h"

namespace engine {

namespace {

const char kPrompt[] = "C:\\QUIMBO>";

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

// Keys left waiting in the BIOS buffer are what COMMAND.COM reads first;
// then it waits for a key pressed after them.
void CommandPrompt() {
  vpc::Machine& pc = vpc::Pc();
  std::vector<vpc::host::KeyStroke> waiting;
  while (pc.keyboard().Available()) waiting.push_back(pc.keyboard().Pop());
  vpc::console::Startup();
  vpc::console::Write(std::string("\r\n") + kPrompt);
  std::string line;
  for (const vpc::host::KeyStroke& key : waiting) {
    const std::string echo = EchoAtPrompt(key, &line);
    if (!echo.empty()) vpc::console::Write(echo);
  }
  pc.host().SetTitle("The Quimblewortian - press any key to close");
  vpc::bios::ReadKey();
}

}  // namespace engine
