/*
 * Marks a folder as in use by a flock and a PID file, and sweeps up those left behind. The kernel
 * drops the lock once its last descriptor closes, even after a kill, so the sweep can take it; it
 * then also wants the PID gone before it deletes.
 */
#include "tools/quimbo/temp_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "vpc/host/host_files.h"

namespace qw {

namespace fs = std::filesystem;

namespace {

constexpr char kPrefix[] = "quimbo-";
constexpr char kPidFile[] = "launcher.pid";

}  // namespace

bool TempFolder::Make(const std::string& parent) {
  std::string pattern = parent + "/" + kPrefix + "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return false;
  path_ = pattern;
  // The lock first, the PID after: a folder with a PID in it is held.
  lock_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (lock_ >= 0) flock(lock_, LOCK_EX | LOCK_NB);
  std::string unsaid;  // without it the folder is only never taken for dead
  vpc::host::ReplaceFile(path_ + "/" + kPidFile, std::to_string(getpid()) + "\n", &unsaid,
                         vpc::host::AtName::kOwnName);
  return true;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // Removed while the lock is still held, so no sweep works on it meanwhile.
  if (!path_.empty()) fs::remove_all(path_, ec);
  if (lock_ >= 0) close(lock_);
}

void RemoveDeadLaunchersFolders(const std::string& parent) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(parent, ec)) {
    const std::string name = entry.path().filename().string();
    // sizeof counts the closing NUL: 8 - 1 + 6 = 13 characters, as in quimbo-Ab12Cd.
    if (name.size() != sizeof kPrefix - 1 + 6 || name.rfind(kPrefix, 0) != 0) continue;
    const std::string path = entry.path().string();
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
      continue;
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      long pid = 0;
      std::ifstream(path + "/" + kPidFile) >> pid;
      // Signal 0 only probes. EPERM would mean the process exists under another user, so ESRCH
      // alone counts as dead; a missing or empty PID file leaves pid 0.
      if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        fs::remove_all(path, ec);
    }
    close(fd);
  }
}

}  // namespace qw
