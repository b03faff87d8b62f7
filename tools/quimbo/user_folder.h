// The installed show's demo directory. An installation keeps the demo's
// files read-only (the programs beside the other executables, the data
// among the shared files), but the launcher renames its programs in the
// folder it plays in; so an installed launcher plays from the user's own
// copy, made on the first start and mended on every later one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qw {

// Where an installation keeps the demo's files, found from the folder that
// holds the launcher.
struct InstalledDemo {
  std::filesystem::path programs;  // the two part programs and setup
  std::filesystem::path data;      // the data files and the default MIDAS.CFG
};

// The installed folders that belong to a launcher in `launcher_folder`,
// when both are there; nothing for a launcher in a demo directory.
std::optional<InstalledDemo> FindInstalledDemo(const std::filesystem::path& launcher_folder);

// $XDG_DATA_HOME/quimblewortian, or ~/.local/share/quimblewortian when that
// is unset or not absolute (as the XDG base directory rules say). Empty,
// with `why` filled, when neither it nor HOME names a place.
std::filesystem::path UserDemoFolder(const char* xdg_data_home, const char* home,
                                     std::string* why);

// Makes `folder` (and the folders above it) and brings every installed
// file into it: a file missing, of another size or with other bytes than
// the installed one is written anew; a program lying under its ".exe"
// name after a stopped run is mended under that name. A MIDAS.CFG of the
// configuration's size is the user's own and stays. Holds the folder's
// show lock meanwhile, so that no show running there sees its files
// change. False, having said why on stderr, when the folder cannot be
// made ready.
bool MendUserDemoFolder(const InstalledDemo& installed, const std::filesystem::path& folder);

}  // namespace qw
