#!/usr/bin/env bash
# The web form: installs what it needs from Debian, builds into build-web/
# and serves the page on 127.0.0.1 on a free port.
#
#   bash scripts/web.sh               build, then serve and print the URL
#                                     (web/serve.py: the compressed copies)
#   bash scripts/web.sh --build-only  build only
#   bash scripts/web.sh --test        build, then run the browser tests
#   bash scripts/web.sh --bench       build, then print the page's figures
#
# The build has three steps, each in its own folder under build-web/:
#   host/     a native build of the tools (data files, size stamp, ROM font)
#             and of the show, run once for its chapters
#   openmpt/  Debian's libopenmpt source package, the version the native
#             build links, fetched with a private apt configuration (the
#             machine's own is not touched)
#   wasm/     the emscripten build; the site is wasm/site/
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${QW_WEB_BUILD_DIR:-$top/build-web}
jobs=${QW_JOBS:-6}

usage() {
  sed -n '2,16p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
}

mode=serve
for arg in "$@"; do
  case "$arg" in
    --build-only) mode=build ;;
    --test) mode=test ;;
    --bench) mode=bench ;;
    --help|-h) usage; exit 0 ;;
    --version) v=$(sed -n 's/^project([^)]*VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
               echo "web.sh (The Quimblewortian) ${v:-unversioned}"; exit 0 ;;
    *) echo "web.sh: unknown argument $arg (see --help)" >&2; exit 2 ;;
  esac
done

groups=(play web)
[[ $mode == test || $mode == bench ]] && groups+=(webtest)
bash "$top/scripts/ensure-packages.sh" "${groups[@]}"

mkdir -p "$out"

echo "== native tools (build-web/host)"
cmake -S "$top" -B "$out/host" -DCMAKE_BUILD_TYPE=Release -DQW_TESTS=OFF >/dev/null
# The chapters too: the timeline's marks are where a native run of the
# show found its scenes, the same list quimbo seeks by.
cmake --build "$out/host" -j"$jobs" --target mkdata stamp vpc_rom_font demo_chapters >/dev/null

echo "== libopenmpt source (build-web/openmpt)"
version=$(dpkg-query -W -f='${source:Version}' libopenmpt-dev)
upstream=${version%-*}
upstream=${upstream#*:}
src="$out/openmpt/libopenmpt-$upstream"
if [[ ! -f "$src/libopenmpt/libopenmpt.hpp" ]]; then
  apt_dir="$out/openmpt/apt"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  # The mirror and suite the machine installs libopenmpt-dev from.
  origin=$(apt-cache policy libopenmpt-dev | awk '/^ +[0-9]+ (http|https):/ && /\/main / {print $2, $3; exit}')
  [[ -n "$origin" ]] || { echo "web.sh: cannot tell where libopenmpt-dev comes from" >&2; exit 1; }
  uri=${origin% *}
  suite=${origin#* }
  suite=${suite%%/*}
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri $suite main" \
    > "$apt_dir/sources.list"
  apt_opts=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=-"
            -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
            -o "APT::Sandbox::User=root" -q)
  apt-get "${apt_opts[@]}" update >/dev/null
  (cd "$out/openmpt" && apt-get "${apt_opts[@]}" source "libopenmpt=$version" >/dev/null)
fi

echo "== emscripten build (build-web/wasm)"
# Debian's emcc needs Debian's acorn module, which a node from elsewhere
# does not find by itself.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S "$top" -B "$out/wasm" -DCMAKE_BUILD_TYPE=Release \
  -DQW_OPENMPT_SOURCE="$src" -DQW_HOST_BUILD="$out/host" >/dev/null
cmake --build "$out/wasm" -j"$jobs"
site="$out/wasm/site"
echo "site: $site"

# Debian's python3, which has Debian's python3-websocket and Pillow, even
# when another python3 comes first on the PATH.
py=/usr/bin/python3
[[ -x $py ]] || py=python3

case "$mode" in
  build) exit 0 ;;
  test) exec "$py" "$top/web/test/browser_test.py" --site "$site" --native "${QW_NATIVE_BUILD:-$top/build}" ;;
  bench) exec "$py" "$top/web/test/benchmark.py" --site "$site" --native "${QW_NATIVE_BUILD:-$top/build}" ;;
esac

# Our own small server: python's http.server alone sends no compressed
# copies and no Content-Encoding.
exec "$py" "$top/web/serve.py" "$site"
