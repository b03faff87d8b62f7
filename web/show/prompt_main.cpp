// The show module in a worker: COMMAND.COM's prompt at the end of the
// page's show, below what the last part left on the screen, on the machine
// state the last part saved; a key pressed at the prompt ends it.
#include "engine/dos_prompt.h"
#include "vpc/program.h"

int main(int argc, char** argv) {
  return vpc::RunProgram({"quimbo", "The Quimblewortian"}, argc, argv, engine::CommandPrompt);
}
