// The show module in a worker: COMMAND.COM's prompt at the end of the
// page's show, below what the last part left on the screen, on the machine
// state the last part saved, or with the parameter "restart" on the fresh
// screen of a machine that booted again; a key pressed at the prompt ends
// it.
#include <cstring>

#include "engine/dos_prompt.h"
#include "vpc/program.h"

int main(int argc, char** argv) {
  const bool after_restart = argc > 1 && std::strcmp(argv[1], "restart") == 0;
  return vpc::RunProgram({"quimbo", "The Quimblewortian"}, argc, argv,
                         after_restart ? engine::CommandPromptAfterRestart : engine::CommandPrompt);
}
