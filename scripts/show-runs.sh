#!/usr/bin/env bash
# The scripted headless shows of the native launcher, recorded so that two
# builds can be held to each other byte for byte: for each run its trace,
# its final dumps, its stderr and its exit status, and the demo folder's
# file names after it. Each run plays in a copy of the build's demo folder,
# so the runs go side by side; the copy's path is written DEMO in stderr.
#
#   bash scripts/show-runs.sh record BUILD OUT    record BUILD's runs into OUT
#   bash scripts/show-runs.sh compare OUT1 OUT2   differences, status 1 if any
#   bash scripts/show-runs.sh check BUILD BASE    record into a temporary
#                                                 folder and compare with BASE
set -euo pipefail

# name|option|settings (NAME=VALUE, separated by ';')
runs=(
  "plain||"
  "secret-part|-NANXL|VPC_KEYS=11:Down 11.5:Down 12:Enter"
  "esc-part-one||VPC_KEYS=qwpart1@20:Esc"
  "esc-part-two||VPC_KEYS=qwpart2@30:Esc"
  "fool-part|-UNGSSZMB|"
  "help|/?|"
  "fast-machine||VPC_MACHINE=fast"
  "part-two-alone|--part=2|"
)

record_one() {
  local demo_src=$1 out=$2 spec=$3
  local name option settings
  IFS='|' read -r name option settings <<<"$spec"
  local -a assigned=()
  [[ -n "$settings" ]] && IFS=';' read -r -a assigned <<<"$settings"
  local work
  work=$(mktemp -d)
  cp -a "$demo_src" "$work/demo"
  mkdir -p "$out/$name"
  local status=0
  (
    cd "$work"
    env -u VPC_STATE -u VPC_KEYS -u VPC_MACHINE VPC_DISPLAY=headless \
      VPC_TRACE="$out/$name/trace.txt" VPC_DUMP_DIR="$out/$name/dumps" "${assigned[@]}" \
      ./demo/quimbo ${option:+"$option"} </dev/null >"$out/$name/stdout" 2>"$work/stderr"
  ) || status=$?
  echo "$status" >"$out/$name/status"
  sed "s|$work/demo|DEMO|g" "$work/stderr" >"$out/$name/stderr"
  (cd "$work/demo" && ls) >"$out/$name/files"
  rm -rf "$work"
}

record() {
  local build=$1 out=$2
  [[ -x "$build/demo/quimbo" ]] || { echo "show-runs: no $build/demo/quimbo" >&2; exit 2; }
  build=$(cd "$build" && pwd)
  mkdir -p "$out"
  out=$(cd "$out" && pwd)
  local pids=()
  for spec in "${runs[@]}"; do
    record_one "$build/demo" "$out" "$spec" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
}

compare() {
  if diff -r "$1" "$2"; then
    echo "show-runs: the ${#runs[@]} runs are the same"
  else
    echo "show-runs: the runs differ" >&2
    return 1
  fi
}

case "${1:-}" in
  record) [[ $# -eq 3 ]] || { echo "usage: $0 record BUILD OUT" >&2; exit 2; }
          record "$2" "$3" ;;
  compare) [[ $# -eq 3 ]] || { echo "usage: $0 compare OUT1 OUT2" >&2; exit 2; }
           compare "$2" "$3" ;;
  check) [[ $# -eq 3 ]] || { echo "usage: $0 check BUILD BASE" >&2; exit 2; }
         tmp=$(mktemp -d)
         trap 'rm -rf "$tmp"' EXIT
         record "$2" "$tmp/runs"
         compare "$3" "$tmp/runs" ;;
  -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//' ;;
  *) echo "usage: $0 record|compare|check ... (see --help)" >&2; exit 2 ;;
esac
