// What a part left written on its text screen, for the terminal: the
// launcher reads the screen from the machine state the part left, and
// names the part and a way out where one helps.
#pragma once

#include <string>
#include <vector>

namespace engine {

// The lines of the text screen in the machine state file `state_file`,
// trimmed, the blanks within kept as on the screen, as UTF-8 without
// control bytes; blank
// rows are kept as empty lines so that rows can be compared. Empty when
// there is no such file, it is damaged, or the screen shows a picture.
std::vector<std::string> StateScreenLines(const std::string& state_file);

// The non-empty lines of `after` that were not on `before` in that row:
// what the part wrote.
std::vector<std::string> WrittenLines(const std::vector<std::string>& before,
                                      const std::vector<std::string>& after);

// Adds what the part said of its end, in its own words, to the lines it
// wrote: in place of the line it repeats (the same, or that line with what
// failed after ": "), else after them.
void AddReport(const std::string& report, std::vector<std::string>* written);

// The lines of `screen` that report a failure although the part ended
// with status 0: the sound kit's error, the missing configuration file.
std::vector<std::string> FailureLines(const std::vector<std::string>& screen);

// What else to say about the lines a part wrote: how to mend a missing
// MIDAS.CFG, or a sound card the configuration names that the virtual PC
// does not have. `demo_folder` holds MIDAS.CFG and setup; `soundcard` is
// VPC_SOUNDCARD as set (empty: the default card).
std::vector<std::string> Hints(const std::vector<std::string>& written,
                               const std::string& demo_folder, const std::string& soundcard);

}  // namespace engine
