#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and UBSan, and runs
# each for SECONDS (default 60) on a corpus of its own under build-fuzz/.
#   fuzz/run.sh [SECONDS] [TARGET...]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_pcx fuzz_font fuzz_archive fuzz_state)
build="$top/build-fuzz"

cmake -S "$top" -B "$build" -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQW_FUZZ=ON -DQW_SANITIZE=ON -DQW_TESTS=OFF >/dev/null
make -C "$build" -j8 "${targets[@]}" >/dev/null

# Seeds: one well-formed file of each kind, made here rather than kept.
seeds="$build/seeds"
mkdir -p "$seeds/fuzz_pcx" "$seeds/fuzz_font" "$seeds/fuzz_archive"
convert -size 24x6 gradient:red-blue -colors 16 -type Palette "PCX:$seeds/fuzz_pcx/small.pcx" ||
  echo "no ImageMagick convert: fuzz_pcx starts without a seed"
python3 - "$seeds" <<'PY'
import sys
seeds = sys.argv[1]
glyphs = b"H" * 20 + bytes([65, 3, 2]) + bytes(range(1, 7)) + bytes([66, 2, 2, 0, 5, 5, 0]) \
    + bytes([100, 1, 1, 9]) + bytes([32, 1, 1, 0])
open(f"{seeds}/fuzz_font/glyphs", "wb").write(glyphs)
signature = b"(c) Zuduvuva 1995 The Zuduvuva File Packer"
open(f"{seeds}/fuzz_archive/packed", "wb").write(b"M" * 60 + b"\x01" + bytes(range(100)) + bytes([42]) + signature)
PY

for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  cp -n "$seeds/$target"/* "$corpus"/ 2>/dev/null || true
  echo "== $target for ${seconds}s"
  # Run-time stops report on stderr for every bad input: keep only the
  # fuzzer's own lines and any sanitizer report.
  "$build/fuzz/$target" "$corpus" -max_total_time="$seconds" -max_len=70000 \
    -print_final_stats=1 2>&1 | grep -v "Runtime error" | tail -n 25
done
