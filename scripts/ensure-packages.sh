#!/usr/bin/env bash
# Installs the Debian packages a step needs: `ensure-packages.sh play` or
# `ensure-packages.sh play test`. As root it runs apt-get; otherwise it
# prints the exact command to run and fails.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
wanted=()
for group in "$@"; do
  while read -r g pkg; do
    [[ "$g" == "$group" ]] && wanted+=("$pkg")
  done < <(grep -v '^#' "$here/debian-packages.txt")
done
missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0
if [[ $(id -u) -eq 0 ]]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "These Debian packages are missing: ${missing[*]}" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
