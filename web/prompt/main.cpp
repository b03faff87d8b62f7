// The end of the show in the browser: COMMAND.COM is back and writes its
// prompt below what the last part left on the screen, as at the end of the
// native launcher's show. The page runs it on the machine state the last
// part saved; a key pressed at the prompt ends it, and the page's cover
// comes back.
#include <string>
#include <vector>

#include "vpc/bios.h"
#include "rtl/console.h"
#include "vpc/machine.h"
#include "vpc/program.h"

namespace {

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

void AtThePrompt() {
  vpc::Machine& pc = vpc::Pc();
  std::vector<vpc::host::KeyStroke> waiting;
  while (pc.keyboard().Available()) waiting.push_back(pc.keyboard().Pop());
  vpc::console::Startup();
  vpc::console::Write(std::string("\r\n") + kPrompt);
  std::string line;
  for (const vpc::host::KeyStroke& key : waiting) EchoAtPrompt(key, &line);
  vpc::bios::ReadKey();
}

}  // namespace

int main(int argc, char** argv) {
  return vpc::RunProgram({"quimbo", "The Quimblewortian"}, argc, argv, AtThePrompt);
}
