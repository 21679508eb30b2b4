#!/usr/bin/env bash
# Installs what is missing, builds the game and runs the whole test suite. JOBS=N limits the parallel jobs.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/scripts/bootstrap.sh" "$here/build"
cd "$here/build"
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
ctest --output-on-failure -j "$jobs" --timeout 600
