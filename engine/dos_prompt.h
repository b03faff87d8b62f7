// The end of a show: COMMAND.COM is back and writes its prompt below what
// the last part left on the screen, and waits for a key.
#pragma once

#include <string>

#include "vpc/host/host.h"

namespace engine {

// What DOS's line input at the prompt writes for `key`, a key that was
// waiting when the show ended; `line` is what was typed so far, changed as
// the key changes it.
std::string EchoAtPrompt(vpc::host::KeyStroke key, std::string* line);

// The prompt as a program of the virtual PC (for vpc::RunProgram): the
// prompt on a new line below what the last part left, in the mode it left
// (through the BIOS teletype in a graphics mode), the keys left in the
// BIOS buffer echoed, then a wait for one more key.
void CommandPrompt();
// The prompt after the last part restarted the machine: a fresh text
// screen, the keyboard buffer empty; the old screen never comes back.
void CommandPromptAfterRestart();

}  // namespace engine
