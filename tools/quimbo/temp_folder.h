// The launcher's temporary folder (the machine state between the parts,
// the window's place), and the folders of launchers that died without
// removing theirs.
#pragma once

#include <string>

namespace qw {

// A launcher's temporary folder, held (a lock on the folder, the
// launcher's PID in it) for as long as this lives, and removed with it.
class TempFolder {
 public:
  TempFolder() = default;
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Makes quimbo-XXXXXX in `parent`; false with errno set when it cannot.
  bool Make(const std::string& parent);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int lock_ = -1;
};

// Removes every quimbo-XXXXXX folder of this user in `parent` whose
// launcher is gone: no one holds its lock, and the PID it names runs no
// more. A folder without a PID (one being made this moment) is left.
void RemoveDeadLaunchersFolders(const std::string& parent);

}  // namespace qw
