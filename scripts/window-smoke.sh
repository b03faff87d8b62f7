#!/usr/bin/env bash
# Runs part one in a real SDL window on an Xvfb display: with a wrong access
# code it shows "ACCESS DENIED" and restarts the machine (status 199). The
# run must have used the window, not the headless fallback, and the window
# must have left its place for the next program's window.
set -euo pipefail
build=${1:?usage: window-smoke.sh BUILD_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -a "$build/demo/." "$work/"
cd "$work"
mv qwpart1.dat qwpart1.exe
set +e
VPC_DISPLAY=window VPC_DUMP_DIR="$work/dump" VPC_WINDOW="$work/window.place" SDL_AUDIODRIVER=dummy \
  xvfb-run -a -s "-screen 0 1024x768x24" ./qwpart1.exe wrong-code 2>"$work/stderr"
status=$?
set -e
cat "$work/stderr"
if grep -q "running headless" "$work/stderr"; then
  echo "window smoke test: no window was opened" >&2
  exit 1
fi
if [[ $status -ne 199 ]]; then
  echo "window smoke test: exit status $status, expected 199" >&2
  exit 1
fi
grep -q "ACCESS DENIED" "$work/dump/qwpart1/final.txt"
if ! grep -Eq '^-?[0-9]+ -?[0-9]+ [0-9]+ [0-9]+ [01]$' "$work/window.place"; then
  echo "window smoke test: the window left no place in VPC_WINDOW's file" >&2
  exit 1
fi
echo "window smoke test: passed (window opened, ACCESS DENIED, restart, place kept)"
