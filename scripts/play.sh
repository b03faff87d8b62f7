#!/usr/bin/env bash
# Builds the demo and plays it in a window (headless when there is no
# display). Arguments go to the launcher: an option, --part=2, --help.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/ensure-packages.sh" play
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release -DQW_TESTS=OFF >/dev/null
cmake --build "$top/build" -j"$(nproc)"
exec "$top/build/demo/quimbo" "$@"
