#!/usr/bin/env bash
# Refuses an #include that crosses the layers the wrong way. The table below
# is the one place the layers are written down: each folder, then the folders
# its files may include besides their own. A folder marked "*" may include
# anything (the tools, tests, benchmarks and fuzz targets). "vpc:programs"
# allows only the headers of vpc/ that a DOS program sees of its PC (the
# list after the table); "vpc:runtime" those and what a run-time needs of
# the PC besides; "vpc" allows all of them. A quoted include without a
# folder must name a file beside the includer or a header the build
# generates.
#
# usage: scripts/check-layers.sh [SOURCE_DIR]   (default: the repository)
set -euo pipefail
top=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}

read -r -d '' table <<'TABLE' || true
apps/qwpart1  shell effects guard screenlib music soundkit rtl vpc:programs
apps/qwpart2  part2 guard screenlib music soundkit rtl vpc:programs
shell         effects guard screenlib music soundkit rtl vpc:programs
effects       guard screenlib music soundkit rtl vpc:programs
part2         guard screenlib music soundkit rtl vpc:programs
guard         screenlib music soundkit rtl vpc:programs
screenlib     rtl vpc:programs
music         soundkit rtl vpc:programs
soundkit      rtl vpc:programs
rtl           vpc:runtime
vpc           vpc/vga vpc/host
vpc/vga       vpc vpc/host
vpc/host
engine        rtl soundkit vpc vpc/vga vpc/host
tools         *
tests         *
bench         *
fuzz          *
web           *
TABLE
# What a DOS program sees of its PC: ports and video memory, the BIOS, DOS,
# the VGA's and the speaker timer's port names, the clock's units, the sound output and its cards,
# and the runner its entry point is handed to.
programs="vpc/pc.h vpc/bios.h vpc/dos.h vpc/vga_ports.h vpc/timer_ports.h vpc/clock.h vpc/audio_out.h
          vpc/sound_cards.h vpc/program.h"
# What the run-time under the programs needs besides: its heap, time, the
# mode, the program's name and a place for its state; never the machine.
runtime="$programs vpc/runtime_support.h"
generated="access_codes.h project_version.h installed_paths.h"

cd "$top"
folders=$(awk '{print $1}' <<<"$table" | tr '\n' ' ')
files=$(find $(for f in $folders; do [ -d "$f" ] && echo "$f"; done) \
          -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
# Every source file under a top folder the table does not name is refused too.
for d in $(find . -mindepth 1 -maxdepth 1 -type d -not -name '.*' -not -name 'build*' \
             -not -name cmake -not -name scripts -printf '%P\n' | sort); do
  if [ -n "$(find "$d" -type f \( -name '*.cpp' -o -name '*.h' \) -print -quit)" ] &&
     ! grep -qE "(^| )$d(/| |$)" <<<"$folders"; then
    echo "check-layers: folder $d/ holds sources but has no row in the layer table" >&2
    exit 1
  fi
done

# A file's folder is the longest folder of the table its path starts with.
awk -v table="$table" -v generated="$generated" -v programs="$programs" -v runtime="$runtime" '
  BEGIN {
    n = split(table, rows, "\n")
    for (i = 1; i <= n; i++) {
      m = split(rows[i], w, /[ \t]+/)
      if (m == 0 || w[1] == "") continue
      folder[w[1]] = 1
      for (j = 2; j <= m; j++) allowed[w[1], w[j]] = 1
    }
    split(generated, g, " ")
    for (i in g) gen[g[i]] = 1
    split(programs, o, /[ \t\n]+/)
    for (i in o) if (o[i] != "") open_to_programs[o[i]] = 1
    split(runtime, r, /[ \t\n]+/)
    for (i in r) if (r[i] != "") open_to_runtime[r[i]] = 1
  }
  function layer(path,    best, f) {
    best = ""
    for (f in folder)
      if (index(path, f "/") == 1 && length(f) > length(best)) best = f
    return best
  }
  FNR == 1 { from = layer(FILENAME); dir = FILENAME; sub(/\/[^\/]*$/, "", dir) }
  /^[ \t]*#[ \t]*include[ \t]*"/ {
    inc = $0
    sub(/^[^"]*"/, "", inc); sub(/".*$/, "", inc)
    if (index(inc, "/") == 0) {
      if (inc in gen) next
      if ((getline line < (dir "/" inc)) >= 0) { close(dir "/" inc); next }
      printf "%s:%d: includes \"%s\": neither beside it nor generated\n", FILENAME, FNR, inc
      bad++; next
    }
    to = layer(inc)
    if (to == "") {
      printf "%s:%d: includes \"%s\", a folder the layer table does not name\n", FILENAME, FNR, inc
      bad++; next
    }
    if (to == from || allowed[from, "*"] || allowed[from, to]) next
    if (allowed[from, to ":programs"]) {
      if (inc in open_to_programs) next
      printf "%s:%d: %s may include only what a program sees of %s, not \"%s\"\n",
             FILENAME, FNR, from, to, inc
      bad++; next
    }
    if (allowed[from, to ":runtime"]) {
      if (inc in open_to_runtime) next
      printf "%s:%d: %s may include only what a run-time needs of %s, not \"%s\"\n",
             FILENAME, FNR, from, to, inc
      bad++; next
    }
    printf "%s:%d: %s may not include %s (\"%s\")\n", FILENAME, FNR, from, to, inc
    bad++
  }
  END {
    if (bad) { printf "check-layers: %d include(s) against the layer table\n", bad; exit 1 }
  }
' $files
echo "check-layers: every include follows the layer table"
