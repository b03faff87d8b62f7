#include "tools/quimbo/program_names.h"

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>

namespace qw {

namespace fs = std::filesystem;

namespace {

fs::path ExeName(const Part& part) { return std::string(part.name) + ".exe"; }
fs::path DatName(const Part& part) { return std::string(part.name) + ".dat"; }

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

bool GiveExeName(const Part& part) {
  if (Exists(ExeName(part))) return true;  // left so by an earlier stop
  std::error_code ec;
  fs::rename(DatName(part), ExeName(part), ec);
  if (ec) {
    std::fprintf(stderr, "quimbo: cannot rename %s to %s: %s\n", DatName(part).c_str(),
                 ExeName(part).c_str(), ec.message().c_str());
    return false;
  }
  return true;
}

// After a part ended, however it ended, its file lies under its ".dat"
// name again: the program renames itself early in its run, and where it
// could not (it stopped before, or was killed) the launcher does it. A
// ".dat" file already in the way is not overwritten.
void TakeBackDatName(const Part& part) {
  if (!Exists(ExeName(part))) return;
  if (Exists(DatName(part))) {
    std::fprintf(stderr, "quimbo: %s stays as it is: %s is in its way\n",
                 ExeName(part).c_str(), DatName(part).c_str());
    return;
  }
  std::error_code ec;
  fs::rename(ExeName(part), DatName(part), ec);
  if (ec) {
    std::fprintf(stderr, "quimbo: cannot rename %s back to %s: %s\n", ExeName(part).c_str(),
                 DatName(part).c_str(), ec.message().c_str());
  }
}

// A launcher killed outright (SIGKILL, a power cut) could not take the
// names back; the next one does before anything else. A ".exe" that has a
// ".dat" beside it is someone's copy and stays.
void MendNames() {
  for (const Part* part : {&kPartOne, &kPartTwo}) {
    if (Exists(ExeName(*part)) && !Exists(DatName(*part))) TakeBackDatName(*part);
  }
}

}  // namespace qw
