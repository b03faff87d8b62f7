#!/usr/bin/env bash
# Builds the Debian package of the show from the play command's build:
# build-play/quimblewortian_VERSION_ARCH.deb (QW_PLAY_BUILD_DIR), from
# `cmake --install` as cpack lays it out, its dependencies computed by
# dpkg-shlibdeps. With --check it
# then holds the package to what Debian and desktops expect: the menu
# entry, the AppStream metainfo and the manual pages as their own
# validators read them, and lintian (errors and warnings fail). With
# --install it installs the package with apt as root, or prints the line
# that does.
#
# usage: scripts/package.sh [--check | --install]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
check=0 install=0
case "${1:-}" in
  "") ;;
  --check) check=1 ;;
  --install) install=1 ;;
  *) echo "usage: scripts/package.sh [--check | --install]" >&2; exit 2 ;;
esac
"$top/scripts/ensure-packages.sh" play package
# The play command's quiet Release build, up to the launcher's version.
bash "$top/scripts/play.sh" --version >/dev/null
build=${QW_PLAY_BUILD_DIR:-$top/build-play}
cd "$build"
cpack -G DEB >cpack.log 2>&1 || { tail -n 30 cpack.log >&2; exit 1; }
deb=$(sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' cpack.log)
[[ -f "$deb" ]] || { echo "package.sh: cpack made no package (see $build/cpack.log)" >&2; exit 1; }
echo "$deb"
if [[ $install -eq 1 ]]; then
  if [[ $(id -u) -eq 0 ]]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb"
  else
    echo "Install it with:" >&2
    echo "  sudo apt install $deb" >&2
    exit 1
  fi
fi
[[ $check -eq 1 ]] || exit 0

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
failed=0
say() { echo "package.sh: $*" >&2; failed=1; }

for f in "$tree"/usr/share/applications/*.desktop; do
  out=$(desktop-file-validate "$f" 2>&1) || say "desktop-file-validate failed on ${f#"$tree"}"
  [[ -z "$out" ]] || { echo "$out" >&2; say "desktop-file-validate complains"; }
done
for f in "$tree"/usr/share/metainfo/*.xml; do
  appstreamcli validate --no-net --pedantic "$f" >"$tree/as.log" 2>&1 ||
    { cat "$tree/as.log" >&2; say "appstreamcli complains about ${f#"$tree"}"; }
done
for f in "$tree"/usr/share/man/man*/*; do
  out=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$f" 2>&1 >/dev/null) || say "man cannot read ${f#"$tree"}"
  [[ -z "$out" ]] || { echo "$out" >&2; say "man complains about ${f#"$tree"}"; }
done
for icon in "$tree"/usr/share/icons/hicolor/*/apps/*.png; do
  side=$(basename "$(dirname "$(dirname "$icon")")")
  file "$icon" | grep -q "PNG image data, ${side/x/ x }," || say "${icon#"$tree"} is not a $side PNG"
done
depends=$(dpkg-deb -f "$deb" Depends)
[[ "$depends" == *libsdl2* ]] || say "the package's dependencies lack SDL2: $depends"
lintian --fail-on error,warning "$deb" || say "lintian complains"
[[ $failed -eq 0 ]] || exit 1
echo "package.sh: $(basename "$deb"): $(stat -c %s "$deb") bytes; Depends: $depends"
