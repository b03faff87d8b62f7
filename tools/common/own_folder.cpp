/*
 * Takes the path from the link /proc/self/exe and falls back on argv0, made absolute.
 */
#include "tools/common/own_folder.h"

#include <limits.h>
#include <unistd.h>

#include <system_error>

namespace qw {

std::filesystem::path OwnFolder(const char* argv0) {
  namespace fs = std::filesystem;
  char buffer[PATH_MAX];
  // readlink writes no terminating zero, so a byte is kept back for it.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) {
    buffer[n] = '\0';
    return fs::path(buffer).parent_path();
  }
  std::error_code ec;
  return fs::weakly_canonical(fs::absolute(argv0), ec).parent_path();
}

}  // namespace qw
