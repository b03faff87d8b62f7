#!/usr/bin/env bash
# How long a seek takes: quimbo --start-at to 1:00, 2:30 and 5:00 of the
# show, and past its end (the whole show run unwatched, what a seek to any
# moment costs at most), headless, with the sound mixed as in a window (a
# WAV capture, written only from the moment sought on). A start at 5:00
# plays the show's last 55 s after the seek, at headless speed.
#   usage: seek-times.sh BUILD_DIR [RUNS]
set -euo pipefail
[[ $# -ge 1 ]] || { sed -n '2,8p' "$0" >&2; exit 2; }
command -v hyperfine >/dev/null || { echo "hyperfine is missing (apt-get install hyperfine)" >&2; exit 1; }
demo=$(cd "$1/demo" && pwd)
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -a "$demo" "$work/demo"
cd "$work/demo"
export VPC_DISPLAY=headless VPC_CAPTURE="$work/sound.wav"
args=()
for at in 1:00 2:30 5:00 9:00; do
  args+=(-n "start at $at" "./quimbo --start-at=$at")
done
hyperfine --style basic --warmup 1 --runs "$runs" "${args[@]}" \
  -n "the whole show, watched from the start" "./quimbo"
