#!/usr/bin/env bash
# Installs the Debian packages the game needs (only those missing), then configures and builds it.
# Usage: scripts/bootstrap.sh [build-dir]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"

mapfile -t wanted < <(grep -v '^\s*#' "$here/scripts/packages.txt" | sed '/^\s*$/d')
missing=()
for p in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    echo "bootstrap: installing ${missing[*]}"
    if [ "$(id -u)" -eq 0 ]; then
        as_root=()
    elif command -v sudo >/dev/null 2>&1; then
        as_root=(sudo)
    else
        echo "bootstrap: these Debian packages are missing and I cannot install them (not root, no sudo):" >&2
        echo "  ${missing[*]}" >&2
        echo "bootstrap: install them with: apt-get install ${missing[*]}" >&2
        exit 1
    fi
    if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq ||
       ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"; then
        echo "bootstrap: apt-get could not install: ${missing[*]}" >&2
        exit 1
    fi
fi

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDS_WERROR=$werror >/dev/null
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
cmake --build "$build" -j "$jobs"
