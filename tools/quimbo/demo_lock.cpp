#include "tools/quimbo/demo_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "vpc/host/quoted.h"

namespace qw {

namespace fs = std::filesystem;

// One show per demo directory: a lock on the folder itself, so that
// nothing is written into it. Returns the descriptor that holds it, or -1.
int LockDemoFolder(const fs::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "quimbo: cannot open %s: %s\n", vpc::QuotedPath(folder.string()).c_str(),
                 std::strerror(errno));
    return -1;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK)
      std::fprintf(stderr, "quimbo: a show is already running in %s\n",
                   vpc::QuotedPath(folder.string()).c_str());
    else
      std::fprintf(stderr, "quimbo: cannot lock %s: %s\n", vpc::QuotedPath(folder.string()).c_str(),
                   std::strerror(errno));
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace qw
