// Part one's hidden options, given as the second command-line word and
// compared byte for byte: "/?" lists them, "-NANXL" opens the cheat menu,
// "-UNGSSZMB" and "-ZOMBRIX" lead to the fool part. Anything else is no
// option at all.
#pragma once

#include <string>

namespace options_help {

inline constexpr char kHelpOption[] = "/?";
inline constexpr char kCheatMenuOption[] = "-NANXL";
inline constexpr char kFoolOption1[] = "-UNGSSZMB";
inline constexpr char kFoolOption2[] = "-ZOMBRIX";

// Command-line parameter 2, taken at start-up.
extern std::string OptionParam;

// Clears the screen; with "/?" lists the options and ends the program.
void ShowHelp();
// Row 4 of the initialization screen: the option's announcement, if any.
void AnnounceOption();
// The fool options and the cheat menu's other items never come back.
void DispatchOption();

}  // namespace options_help
