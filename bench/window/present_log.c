/* Preloaded into a windowed run by bench/window/one-window.sh: notes the
 * host's monotonic time after every SDL_RenderPresent, one line
 * "PID NANOSECONDS" per present, in the file QW_PRESENT_LOG names. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef struct SDL_Renderer SDL_Renderer;

void SDL_RenderPresent(SDL_Renderer* renderer) {
  static void (*real)(SDL_Renderer*);
  static FILE* log;
  if (!real) real = (void (*)(SDL_Renderer*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
  real(renderer);
  if (!log) {
    const char* path = getenv("QW_PRESENT_LOG");
    if (!path || !(log = fopen(path, "a"))) return;
  }
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  fprintf(log, "%d %lld\n", (int)getpid(), (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
  fflush(log);
}
