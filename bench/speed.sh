#!/usr/bin/env bash
# The speed figures of two builds side by side, in one run, with the
# window's floor beside them and the ratios printed:
#  - the whole show headless with a trace: wall time and times real time,
#    free and pinned to one CPU (median of --runs);
#  - the window's CPU share of one core, the X server counted, over a
#    stretch of each scene (part two's music scene, the DOS prompt after a
#    restart, part one's effects, the closing raster bars), median of
#    --runs, with the pictures shown a second and the peak memory of the
#    launcher that holds the window;
#  - the floor: a bare 1280x960 window surface sending 0, 200 or all 960
#    rows at 70 Hz (build/bench/bench_upload_floor of the new build),
#    measured as the scenes are, X server and all, over a stretch past
#    its start;
#  - with --capture, the whole show captured to MP4.
# The load average is printed with each figure: on a shared machine a
# figure means little without it.
#
#   usage: bench/speed.sh [--runs N] [--capture] [--no-window] OLD NEW
#          bench/speed.sh [--runs N] [--capture] [--no-window] --base REV NEW
# OLD and NEW are build folders (with demo/); --base REV builds REV of this
# repository in a scratch folder first.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/.." && pwd)
runs=3 capture=0 window=1 base_rev=""
while [[ $# -gt 0 ]]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --capture) capture=1; shift ;;
    --no-window) window=0; shift ;;
    --base) base_rev=$2; shift 2 ;;
    --help|-h) sed -n '2,20p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
work=$(mktemp -d)
cleanup() {
  if [[ -n $base_rev && -d $work/src ]]; then git -C "$top" worktree remove --force "$work/src" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
if [[ -n $base_rev ]]; then
  [[ $# -eq 1 ]] || { sed -n '15,19p' "$0" >&2; exit 2; }
  git -C "$top" worktree add --detach "$work/src" "$base_rev" >/dev/null
  echo "building $base_rev in $work/old ..." >&2
  cmake -S "$work/src" -B "$work/old" -DCMAKE_BUILD_TYPE=Release -DQW_TESTS=OFF >/dev/null
  cmake --build "$work/old" -j6 >/dev/null
  old=$work/old new=$(cd "$1" && pwd)
else
  [[ $# -eq 2 ]] || { sed -n '15,19p' "$0" >&2; exit 2; }
  old=$(cd "$1" && pwd) new=$(cd "$2" && pwd)
fi
load() { cut -d' ' -f1 /proc/loadavg; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Seconds of wall time for one headless show with a trace; $1 the build,
# the rest a command prefix (taskset).
show_seconds() {
  local build=$1; shift
  local demo=$work/demo-run
  rm -rf "$demo" && cp -a "$build/demo" "$demo"
  local s e
  s=$(date +%s.%N)
  (cd "$demo" && VPC_DISPLAY=headless VPC_TRACE="$demo/trace" "$@" ./quimbo >/dev/null 2>&1)
  e=$(date +%s.%N)
  awk -v s="$s" -v e="$e" 'BEGIN { printf "%.3f", e - s }'
}

virtual=355.475  # the whole show's virtual seconds on the default machine
echo "== headless whole show with a trace ($virtual s virtual), median of $runs"
declare -A headless
for how in free pinned; do
  prefix=()
  # The last CPU this script may run on, so that a bench started under
  # taskset stays on the CPUs it was given.
  [[ $how == pinned ]] && prefix=(taskset -c "$(python3 -c 'import os; print(max(os.sched_getaffinity(0)))')")
  # Old and new in turn, so that both see the same load.
  declare -A times=([old]="" [new]="")
  l0=$(load)
  for ((r = 0; r < runs; ++r)); do
    for which in old new; do
      times[$which]+="$(show_seconds "${!which}" "${prefix[@]}") "
    done
  done
  for which in old new; do
    secs=$(tr ' ' '\n' <<<"${times[$which]}" | grep . | median)
    headless[$which-$how]=$secs
    printf '  %-4s %-6s %7.2f s  %5.0fx real time  (runs: %s; load %s..%s)\n' "$which" "$how" \
      "$secs" "$(awk -v v=$virtual -v s="$secs" 'BEGIN { print v / s }')" "${times[$which]% }" \
      "$l0" "$(load)"
  done
done
for how in free pinned; do
  echo "  new/old speed, $how: $(ratio "${headless[old-$how]}" "${headless[new-$how]}")x"
done

if [[ $window == 1 ]]; then
  command -v xvfb-run >/dev/null || { echo "speed: xvfb-run is missing" >&2; exit 1; }
  echo "== window: CPU share of one core with the X server (1280x960)"
  declare -A floor
  if [[ -x $new/bench/bench_upload_floor ]]; then
    for rows in 0 200 960; do
      l0=$(load)
      line=$(python3 "$here/window/scene-share.py" --runs "$runs" --floor "$rows" 3 10 "$new")
      floor[$rows]=$(sed -n 's/.*: cpu \([0-9.]*\)%.*/\1/p' <<<"$line")
      printf '  floor, %3d rows a frame: %s  (load %s..%s)\n' "$rows" "${line#*: }" "$l0" "$(load)"
    done
  fi
  # name|from|seconds|until|quimbo's arguments|VPC_KEYS|floor rows
  # The closing screen's bars change all its upper 360 lines every frame
  # for its two waits of 700 frames: the show is started there.
  scenes=(
    "part two's music scene|25|15|41|--part=2|qwpart2@45:Esc quimbo@1:Enter|0"
    "the DOS prompt after a restart|10|10|21|--part=2|qwpart2@2:Esc|0"
    "part one's effects|40|15|56||qwpart1@60:Esc quimbo@1:Enter|960"
    "the closing raster bars|4|10|15|--part=2 --start-at=closing||960"
  )
  for spec in "${scenes[@]}"; do
    IFS='|' read -r name from secs until args keys rows <<<"$spec"
    echo "  $name ($secs s from ${from} s):"
    l0=$(load)
    out=$(python3 "$here/window/scene-share.py" --runs "$runs" --args="$args" --keys="$keys" \
      --until "$until" "$from" "$secs" "$old" "$new")
    sed 's/^/    /' <<<"$out"
    o=$(sed -n '1s/.*: cpu \([0-9.]*\)%.*/\1/p' <<<"$out")
    n=$(sed -n '2s/.*: cpu \([0-9.]*\)%.*/\1/p' <<<"$out")
    echo "    new/old $(ratio "$n" "$o"), new/floor($rows rows) $(ratio "$n" "${floor[$rows]:-0}")  (load $l0..$(load))"
  done
fi

if [[ $capture == 1 ]]; then
  echo "== whole show captured to MP4"
  for which in old new; do
    build=${!which}
    demo=$work/demo-run
    rm -rf "$demo" && cp -a "$build/demo" "$demo"
    l0=$(load)
    s=$(date +%s.%N)
    (cd "$demo" && VPC_DISPLAY=headless VPC_CAPTURE="$work/show.mp4" ./quimbo >/dev/null 2>&1)
    e=$(date +%s.%N)
    printf '  %-4s %s  (load %s..%s)\n' "$which" \
      "$(awk -v s="$s" -v e="$e" -v v=$virtual 'BEGIN { printf "%.1f s, %.2fx real time", e - s, v / (e - s) }')" \
      "$l0" "$(load)"
    rm -f "$work/show.mp4"
  done
fi
