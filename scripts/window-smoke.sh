#!/usr/bin/env bash
# Runs the demo in real SDL windows on an Xvfb display, as a person sees it:
#  1. part one by hand with a wrong access code: "ACCESS DENIED" in a window
#     of its own, the restart (status 199), the window's place kept;
#  2. a short show through quimbo (part one's cheat menu left with Esc, a
#     key typed with it left waiting, part two ending at once): one window,
#     sampled every 100 ms, never changes or vanishes; the DOS prompt
#     echoes the waiting key, the window waits for a later key;
#  3. part two through quimbo with Esc early: part two's pictures in that
#     same window (a screenshot), the taunt and the prompt after the restart;
#  4. SIGINT, SIGTERM and SIGHUP to the launcher (alone, or to its group as
#     Ctrl+C sends it) during each part: status 128+N, the part gone, both
#     programs under their .dat names, no temporary folder left.
set -euo pipefail
build=${1:?usage: window-smoke.sh BUILD_DIR}
build=$(cd "$build" && pwd)
if [[ -z ${QW_SMOKE_ON_XVFB:-} ]]; then
  exec env QW_SMOKE_ON_XVFB=1 xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$build"
fi
export SDL_AUDIODRIVER=dummy

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "window smoke test: $*" >&2
  exit 1
}

fresh_demo() {  # a scratch copy of the demo directory in $work/$1
  rm -rf "${work:?}/$1"
  cp -a "$build/demo/." "$work/$1/"
}

# The windows titled after the show: "ID CLASS" per line.
windows() {
  local id
  for id in $(xdotool search --name 'The Quimblewortian' 2>/dev/null); do
    echo "$id $(xprop -id "$id" WM_CLASS 2>/dev/null | sed 's/.*= //')"
  done
}

# Samples the show's windows every 100 ms into $1 while process $2 runs,
# until a window's title says it waits at the prompt (then writes "prompt")
# or $3 seconds passed.
sample_until_prompt() {
  local log=$1 pid=$2 limit=$3 i
  : >"$log"
  for ((i = 0; i < limit * 10; i++)); do
    kill -0 "$pid" 2>/dev/null || return 0
    windows | tr '\n' ';' >>"$log"
    echo >>"$log"
    if xdotool search --name 'press any key to close' >/dev/null 2>&1; then
      echo prompt >>"$log"
      return 0
    fi
    sleep 0.1
  done
}

# From the first sample with a window on, every sample up to the prompt
# shows the same one window.
check_one_window() {
  local log=$1 first
  grep -qx prompt "$log" || fail "$2: the prompt never came ($(tail -3 "$log"))"
  first=$(grep -v '^$' "$log" | head -1)
  [[ -n $first && $first != prompt ]] || fail "$2: no window was seen"
  awk -v first="$first" '
    $0 == "prompt" { exit bad }
    seen && $0 != first { print "sample " NR ": [" $0 "] after [" first "]"; bad = 1 }
    $0 == first { seen = 1 }
  ' "$log" >&2 || fail "$2: the window changed or vanished"
  echo "$first"
}

close_with_key() {  # window id, pid: a key closes it
  local i
  xdotool key --window "$1" Return
  for ((i = 0; i < 50; i++)); do
    kill -0 "$2" 2>/dev/null || return 0
    sleep 0.1
  done
  fail "the window did not close on a key at the prompt"
}

echo "== 1. part one by hand: ACCESS DENIED in its own window"
fresh_demo one
cd "$work/one"
mv qwpart1.dat qwpart1.exe
set +e
VPC_DISPLAY=window VPC_DUMP_DIR="$work/one/dump" VPC_WINDOW="$work/one/window.place" \
  ./qwpart1.exe wrong-code 2>"$work/one/stderr"
status=$?
set -e
cat "$work/one/stderr"
grep -q "running headless" "$work/one/stderr" && fail "no window was opened"
[[ $status -eq 199 ]] || fail "exit status $status, expected 199"
grep -q "ACCESS DENIED" "$work/one/dump/qwpart1/final.txt"
grep -Eq '^-?[0-9]+ -?[0-9]+ [0-9]+ [0-9]+ [01]$' "$work/one/window.place" ||
  fail "the window left no place in VPC_WINDOW's file"

echo "== 2. a short show: one window from part one to the prompt"
fresh_demo two
cd "$work/two"
mkdir tmp
TMPDIR="$work/two/tmp" VPC_DUMP_DIR="$work/two/dump" VPC_KEYS='qwpart1@12:Esc,x' \
  ./quimbo -NANXL 2>"$work/two/stderr" &
pid=$!
sample_until_prompt "$work/two/samples" "$pid" 40
read -r id class < <(check_one_window "$work/two/samples" "short show")
sleep 1.5
kill -0 "$pid" 2>/dev/null || fail "the key left waiting closed the window at once"
windows | grep -q "^$id " || fail "the window at the prompt is not the show's window"
close_with_key "$id" "$pid"
wait "$pid" && status=0 || status=$?
[[ $status -eq 0 ]] || fail "short show: status $status, expected 0 ($(cat "$work/two/stderr"))"
# The screen as it stood until that key.
grep -qx 'C:\\QUIMBO>x' "$work/two/dump/quimbo/final.txt" ||
  fail "the prompt does not echo the waiting key: $(grep -a QUIMBO "$work/two/dump/quimbo/final.txt")"
grep -q "Sucker!" "$work/two/dump/quimbo/final.txt" || fail "part one's last screen is not kept"
[[ -z $(ls "$work/two/tmp") ]] || fail "short show: temporary folder left"
echo "one window $id of class ${class%;} throughout"

echo "== 3. part two in the same window, then the restart and the prompt"
fresh_demo three
cd "$work/three"
VPC_DUMP_DIR="$work/three/dump" VPC_KEYS='qwpart2@6:Esc' ./quimbo --part=2 2>"$work/three/stderr" &
pid=$!
( sleep 2.5; id=$(xdotool search --name 'The Quimblewortian' | head -1)
  import -window "$id" "$work/three/part-two.png"; echo "$id" >"$work/three/shot-id" ) &
shooter=$!
sample_until_prompt "$work/three/samples" "$pid" 40
wait "$shooter"
read -r id class < <(check_one_window "$work/three/samples" "part two")
[[ $(cat "$work/three/shot-id") == "$id" ]] || fail "the screenshot is of another window"
mean=$(convert "$work/three/part-two.png" -colorspace Gray -format '%[fx:mean]' info:)
awk -v m="$mean" 'BEGIN { exit !(m > 0.05) }' || fail "part two's picture is not in the window (mean $mean)"
close_with_key "$id" "$pid"
wait "$pid" && status=0 || status=$?
[[ $status -eq 199 ]] || fail "part two: status $status, expected 199"
grep -q "Trying to CHEAT eh??" "$work/three/dump/qwpart2/final.txt" || fail "the taunt is not part two's last screen"
# The machine booted again: a fresh text screen with the prompt alone.
grep -q "Trying to CHEAT eh??" "$work/three/dump/quimbo/final.txt" && fail "the old screen came back after the restart"
[[ $(grep -c '[^ ]' "$work/three/dump/quimbo/final.txt") -eq 1 ]] &&
  grep -qx 'C:\\QUIMBO>' "$work/three/dump/quimbo/final.txt" || fail "no fresh prompt after the restart"
echo "part two shown in window $id (screenshot mean $mean)"

echo "== 4. stop signals in the window"
for row in "INT 1 group" "TERM 1 alone" "HUP 1 alone" "INT 2 alone" "TERM 2 group" "HUP 2 group"; do
  read -r sig part whom <<<"$row"
  fresh_demo "sig"
  cd "$work/sig"
  mkdir tmp
  args=()
  [[ $part == 2 ]] && args=(--part=2)
  TMPDIR="$work/sig/tmp" setsid ./quimbo "${args[@]}" 2>"$work/sig/stderr" &
  pid=$!
  sleep 2.5
  child=$(ps -o pid= --ppid "$pid" | head -1 | tr -d ' ')
  [[ -n $child ]] || fail "SIG$sig during part $part: no part running"
  if [[ $whom == group ]]; then kill -s "$sig" -- "-$pid"; else kill -s "$sig" "$pid"; fi
  wait "$pid" && status=0 || status=$?
  expected=$((128 + $(kill -l "$sig")))
  [[ $status -eq $expected ]] || fail "SIG$sig during part $part: status $status, expected $expected"
  if kill -0 "$child" 2>/dev/null && ! grep -q '^State:.Z' "/proc/$child/status" 2>/dev/null; then
    fail "SIG$sig during part $part: the part plays on"
  fi
  [[ -e qwpart1.dat && -e qwpart2.dat && ! -e qwpart1.exe && ! -e qwpart2.exe ]] ||
    fail "SIG$sig during part $part: names left as $(ls | grep qwpart | tr '\n' ' ')"
  [[ -z $(ls tmp) ]] || fail "SIG$sig during part $part: temporary folder left"
  echo "SIG$sig to the launcher ($whom) during part $part: status $status, all tidy"
done

echo "window smoke test: passed"
