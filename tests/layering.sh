#!/usr/bin/env bash
# The layers hold: the engine library refers to no symbol that only the game defines, the engine's
# sources include no game header, its base floor includes nothing else of ours, and the car
# rules and the course rules share their helpers from below instead of including each other.
# Usage: layering.sh NM PLATFORM_LIB GAME_LIB COMPOSITION_LIB SOURCE_DIR
set -euo pipefail
nm_tool="$1" platform="$2" game="$3" composition="$4" src="$5/src"
fail=0

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
"$nm_tool" --defined-only "$platform" 2>/dev/null | awk 'NF == 3 {print $3}' | sort -u >"$tmp/platform_defined"
"$nm_tool" --undefined-only "$platform" 2>/dev/null | awk '$1 == "U" {print $2}' | sort -u |
    comm -23 - "$tmp/platform_defined" >"$tmp/platform_needs"
cat <("$nm_tool" --defined-only "$game" 2>/dev/null) <("$nm_tool" --defined-only "$composition" 2>/dev/null) |
    awk 'NF == 3 && $2 ~ /^[TDBR]$/ {print $3}' | sort -u >"$tmp/game_defined"
if comm -12 "$tmp/platform_needs" "$tmp/game_defined" | grep -q .; then
    echo "the engine library calls into the game:"
    comm -12 "$tmp/platform_needs" "$tmp/game_defined" | c++filt | sed 's/^/  /'
    fail=1
fi

game_dirs='data|gameplay|vehicle|course|menus|ads|crosspromo|app|rules'
if grep -rnE "#include \"($game_dirs)/" "$src/platform"; then
    echo "the engine includes game headers (above)"
    fail=1
fi
if grep -rnE '#include "' "$src/platform/base" | grep -v '#include "platform/base/'; then
    echo "the base floor includes something above it (above)"
    fail=1
fi
if grep -rnE '#include "course/' "$src/vehicle"; then
    echo "the car rules include course headers (above)"
    fail=1
fi
# The dashboard's switches are the car's state the course zones judge; nothing else of the car's.
if grep -rnE '#include "vehicle/' "$src/course" | grep -v '#include "vehicle/dashboard.h"'; then
    echo "the course rules include car headers (above)"
    fail=1
fi
exit $fail
