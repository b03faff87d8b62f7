#!/usr/bin/env bash
# What the show costs in a window and how evenly its frames reach the
# screen, through the launcher, with part two alone:
#  - the first 20 s (Esc at 20 s, then the restart and the prompt, closed by
#    a typed key a second later): the CPU share of one core with the X server
#    and the peak memory (/work/shared/tools/window-share.sh, or
#    $QW_WINDOW_SHARE);
#  - the greetings scroller, whose picture changes every frame, from 90 s to
#    108 s of part two (Esc at 110 s): the CPU share of the whole run, and
#    how far each present lies from the 70.086 Hz slot grid (median and
#    worst) and the gaps between presents (median and worst).
#   usage: one-window.sh BUILD_DIR [OTHER_BUILD_DIR...]
set -euo pipefail
[[ $# -ge 1 ]] || { sed -n '2,11p' "$0" >&2; exit 2; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
share_tool=${QW_WINDOW_SHARE:-/work/shared/tools/window-share.sh}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -shared -fPIC -o "$work/present_log.so" "$here/present_log.c" -ldl

for build in "$@"; do
  demo=$(cd "$build/demo" && pwd)
  echo "== $demo"
  rm -rf "$work/demo" && cp -a "$demo" "$work/demo"
  echo -n "first 20 s of part two: "
  SDL_AUDIODRIVER=dummy bash "$share_tool" env -C "$work/demo" \
    VPC_KEYS="qwpart2@20:Esc quimbo@1:Enter" ./quimbo --part=2
  rm -rf "$work/demo" && cp -a "$demo" "$work/demo"
  rm -f "$work/presents"
  echo -n "part two to the scroller's 110th second: "
  SDL_AUDIODRIVER=dummy bash "$share_tool" env -C "$work/demo" \
    QW_PRESENT_LOG="$work/presents" LD_PRELOAD="$work/present_log.so" \
    VPC_KEYS="qwpart2@110:Esc quimbo@1:Enter" ./quimbo --part=2
  python3 - "$work/presents" <<'PY'
import statistics, sys
from collections import Counter
rows = [tuple(map(int, l.split())) for l in open(sys.argv[1]) if l.strip()]
# Part two's presents: the process that presented most (the launcher with
# one window, or part two's own window).
pid = Counter(p for p, _ in rows).most_common(1)[0][0]
times = [t for p, t in rows if p == pid]
start = times[0]
picked = [t for t in times if start + 90e9 <= t <= start + 108e9]
slot = 1e9 / 70.086
base = picked[0]
dev = sorted(abs((t - base) - round((t - base) / slot) * slot) / 1e6 for t in picked)
gaps = sorted((b - a) / 1e6 for a, b in zip(picked, picked[1:]))
print(f"  scroller, 90 s to 108 s: {len(picked)} presents ({len(picked) / 18:.1f}/s); "
      f"off the 70.086 Hz slots: median {statistics.median(dev):.2f} ms, worst {dev[-1]:.2f} ms; "
      f"gaps: median {statistics.median(gaps):.2f} ms, worst {gaps[-1]:.2f} ms "
      f"(slot {slot / 1e6:.3f} ms)")
PY
done
