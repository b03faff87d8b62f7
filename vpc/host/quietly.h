// Runs a call with stderr pointed at /dev/null: without a sound device
// SDL's ALSA backend has the ALSA library print a screenful, and probing
// for Wayland without a session prints a complaint of its own, where the
// program says what matters itself in one line.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace vpc::host {

template <typename Fn>
auto Quietly(Fn fn) {
  fflush(stderr);
  int saved = dup(STDERR_FILENO);
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
  auto result = fn();
  fflush(stderr);
  if (saved >= 0) {
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
  if (null >= 0) close(null);
  return result;
}

}  // namespace vpc::host
