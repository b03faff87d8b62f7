#!/usr/bin/env bash
# Builds everything and runs the whole test suite, in build/ (QW_BUILD_DIR);
# play.sh's Release build of the demo keeps to build-play/.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QW_BUILD_DIR:-$top/build}
"$top/scripts/ensure-packages.sh" play test
cmake -S "$top" -B "$build" -DQW_TESTS=ON "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 600
