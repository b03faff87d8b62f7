#!/usr/bin/env bash
# Builds the demo and plays it in a window (headless when there is no
# display). Arguments go to the launcher: --part=2, --help, the demo's option.
# It builds into build-play/ (QW_PLAY_BUILD_DIR), a Release build of the
# demo alone, so that it and the test suite's build/ never rebuild each
# other. The build is quiet: its output goes to build-play/play-build.log,
# and while something is being built one line on stderr says how far it is.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/ensure-packages.sh" play
build=${QW_PLAY_BUILD_DIR:-$top/build-play}
mkdir -p "$build"
log="$build/play-build.log"
shown_build=${build#"$top/"}

# Reads the build's output into the log; from the first thing actually
# built on, shows one line of progress (rewritten in place on a terminal).
progress() {
  local line shown=0 percent
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    [[ "$line" =~ ^\[\ *([0-9]+)%\]\ (Building|Linking|Generating|Converting|Making|Staging|Stamping) ]] || continue
    percent=${BASH_REMATCH[1]}
    if [[ -t 2 ]]; then
      printf '\rplay.sh: building the demo in %s/ ... %3d%%' "$shown_build" "$percent" >&2
      shown=1
    elif [[ $shown -eq 0 ]]; then
      printf 'play.sh: building the demo in %s/ (output in %s)\n' "$shown_build" "$log" >&2
      shown=1
    fi
  done
  if [[ $shown -eq 1 && -t 2 ]]; then printf '\r\033[K' >&2; fi
}

: >"$log"
if ! { cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQW_TESTS=OFF &&
       cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"; } 2>&1 | progress; then
  echo "play.sh: the build failed; the end of $log:" >&2
  tail -n 30 "$log" >&2
  exit 1
fi
exec "$build/demo/quimbo" "$@"
