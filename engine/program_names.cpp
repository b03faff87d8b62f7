#include "engine/program_names.h"

#include <initializer_list>
#include <system_error>

#include "vpc/host/quoted.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// Messages name the files as the programs do, without the folder: it is
// the one the show runs in.
std::string ExeName(const Part& part) { return std::string(part.name) + ".exe"; }
std::string DatName(const Part& part) { return std::string(part.name) + ".dat"; }

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

bool GiveExeName(const fs::path& folder, const Part& part, std::vector<std::string>* said) {
  if (Exists(folder / ExeName(part))) return true;  // left so by an earlier stop
  if (!Exists(folder / DatName(part))) {
    said->push_back(DatName(part) + " is missing from the demo folder " +
                    vpc::Quoted(folder.string()));
    return false;
  }
  std::error_code ec;
  fs::rename(folder / DatName(part), folder / ExeName(part), ec);
  if (ec) {
    said->push_back("cannot rename " + DatName(part) + " to " + ExeName(part) + ": " +
                    ec.message());
    return false;
  }
  return true;
}

// After a part ended, however it ended, its file lies under its ".dat"
// name again: the program renames itself early in its run, and where it
// could not (it stopped before, or was killed) the launcher does it. A
// ".dat" file already in the way is not overwritten.
void TakeBackDatName(const fs::path& folder, const Part& part, std::vector<std::string>* said) {
  if (!Exists(folder / ExeName(part))) return;
  if (Exists(folder / DatName(part))) {
    said->push_back(ExeName(part) + " stays as it is: " + DatName(part) + " is in its way");
    return;
  }
  std::error_code ec;
  fs::rename(folder / ExeName(part), folder / DatName(part), ec);
  if (ec) {
    said->push_back("cannot rename " + ExeName(part) + " back to " + DatName(part) + ": " +
                    ec.message());
  }
}

// A launcher killed outright (SIGKILL, a power cut) could not take the
// names back; the next one does before anything else. A ".exe" that has a
// ".dat" beside it is someone's copy and stays.
void MendNames(const fs::path& folder, std::vector<std::string>* said) {
  for (const Part* part : {&kPartOne, &kPartTwo}) {
    if (Exists(folder / ExeName(*part)) && !Exists(folder / DatName(*part)))
      TakeBackDatName(folder, *part, said);
  }
}

}  // namespace engine
