#!/usr/bin/env bash
# Records the whole show headless into one video through quimbo, in a
# scratch copy of the demo directory, and checks it as a person would:
# ffprobe's lengths of the picture and the sound against the parts' traced
# lengths, and (with --twice) the same bytes from a second run. Prints the
# wall-clock time of each run. Too slow for every CI run (about two
# minutes a show); the tests record a shorter show the same way.
#
# usage: scripts/whole-show-capture.sh [--twice] [--form=mp4|mkv|webm] [BUILD_DIR]
set -euo pipefail

twice=0
form=mp4
build=
for arg in "$@"; do
  case $arg in
    --twice) twice=1 ;;
    --form=mp4 | --form=mkv | --form=webm) form=${arg#--form=} ;;
    -h | --help)
      sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    -*)
      echo "whole-show-capture: unknown option $arg" >&2
      exit 2
      ;;
    *) build=$arg ;;
  esac
done
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${build:-$top/build}
[ -x "$build/demo/quimbo" ] || { echo "whole-show-capture: no $build/demo/quimbo; build first" >&2; exit 1; }
for tool in ffmpeg ffprobe; do
  command -v $tool >/dev/null || { echo "whole-show-capture: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d /tmp/qw-whole-show-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp -r "$build/demo" "$work/demo"

run() {  # run NAME: records the show into $work/NAME.$form
  rm -f "$work/trace"
  local start end
  start=$(date +%s.%N)
  (cd "$work/demo" && env -u VPC_KEYS -u VPC_MACHINE VPC_DISPLAY=headless \
     VPC_TRACE="$work/trace" VPC_CAPTURE="$work/$1.$form" ./quimbo 2>"$work/$1.err") || {
    echo "whole-show-capture: quimbo failed:" >&2
    cat "$work/$1.err" >&2
    exit 1
  }
  end=$(date +%s.%N)
  printf '%s: %.1f s of real time, %s bytes\n' "$1.$form" \
    "$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')" "$(stat -c %s "$work/$1.$form")"
}

run first
# The last traced frame of each part, in seconds.
parts=$(awk '/^# /{part=$2; next} {last[part]=$2} END {printf "%.3f", (last["qwpart1"] + last["qwpart2"]) / 1000}' "$work/trace")
video=$(ffprobe -v error -select_streams v -show_entries stream=duration:stream_tags=DURATION -of csv=p=0 "$work/first.$form" | head -1)
audio=$(ffprobe -v error -select_streams a -show_entries stream=duration:stream_tags=DURATION -of csv=p=0 "$work/first.$form" | head -1)
echo "parts traced: $parts s; video: $video; audio: $audio"
to_s() {  # seconds from "123.4" or Matroska's "00:05:55.491000000,..."
  local v=${1//N\/A,/}
  v=${v//,N\/A/}
  v=${v%%,*}
  if [[ $v == *:* ]]; then
    IFS=: read -r h m s <<<"$v"
    awk -v h="$h" -v m="$m" -v s="$s" 'BEGIN {print h * 3600 + m * 60 + s}'
  else
    echo "$v"
  fi
}
v=$(to_s "$video")
a=$(to_s "$audio")
ok=$(awk -v v="$v" -v a="$a" -v p="$parts" \
  'BEGIN {d = v - p; if (d < 0) d = -d; e = a - v; if (e < 0) e = -e; print (d < 0.1 && e < 0.05)}')
if [ "$ok" != 1 ]; then
  echo "whole-show-capture: the video's streams are not as long as the show" >&2
  exit 1
fi
if [ $twice = 1 ]; then
  run second
  if cmp -s "$work/first.$form" "$work/second.$form"; then
    echo "second run: the same bytes"
  else
    echo "whole-show-capture: the second run gave different bytes" >&2
    exit 1
  fi
fi
