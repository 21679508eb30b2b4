#!/usr/bin/env bash
# Installs the built game into a temporary prefix and plays it from there, far from the source tree:
# the installed binary must find its installed content, and the desktop entry and metainfo must validate.
# Usage: install_test.sh <build-dir>
set -euo pipefail
build="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/drivingschool share/drivingschool/scenes share/drivingschool/input.json \
         share/applications/com.drivingschool.game.desktop share/metainfo/com.drivingschool.game.metainfo.xml \
         share/icons/hicolor/64x64/apps/com.drivingschool.game.png \
         share/icons/hicolor/128x128/apps/com.drivingschool.game.png \
         share/icons/hicolor/256x256/apps/com.drivingschool.game.png \
         share/icons/hicolor/scalable/apps/com.drivingschool.game.svg share/man/man6/drivingschool.6 \
         share/drivingschool/worlds/city.glb share/drivingschool/worlds/city.world.json \
         share/drivingschool/worlds/city.colliders; do
    [ -e "$prefix/$f" ] || fail "missing $f"
done

desktop-file-validate "$prefix/share/applications/com.drivingschool.game.desktop" || fail "desktop entry invalid"
appstreamcli validate --no-net "$prefix/share/metainfo/com.drivingschool.game.metainfo.xml" >/dev/null ||
    fail "metainfo invalid"

# From an unrelated folder, with no content override, the installed copy is the one used.
mkdir -p "$tmp/elsewhere"
cd "$tmp/elsewhere"
out="$(env -u DRIVINGSCHOOL_CONTENT SDL_AUDIODRIVER=dummy "$prefix/bin/drivingschool" --headless --seconds 0.5 \
    --data-dir "$tmp/data" 2>&1)" || fail "installed game did not run: $out"
grep -q "content: $prefix/share/drivingschool" <<<"$out" || fail "installed game did not use its content: $out"
# A city level from the installed copy switches its place on from the installed files, colliders made ahead.
out="$(env -u DRIVINGSCHOOL_CONTENT SDL_AUDIODRIVER=dummy "$prefix/bin/drivingschool" --headless --seconds 0.5 \
    --run career:city:1 --data-dir "$tmp/data" 2>&1)" || fail "installed game did not play a city level: $out"
if grep -E "^world: .*(no generated|not a world file|built from the meshes)" <<<"$out"; then
    fail "installed game did not find its places: $out"
fi

# The two overrides: the flag, then the environment variable, each reported when it holds no content.
if out="$("$prefix/bin/drivingschool" --headless --seconds 0.1 --content "$tmp/nothing" --data-dir "$tmp/data" 2>&1)"; then
    fail "--content without content was accepted"
fi
grep -q "no game content in $tmp/nothing" <<<"$out" || fail "--content error unclear: $out"
if out="$(DRIVINGSCHOOL_CONTENT="$tmp/void" "$prefix/bin/drivingschool" --headless --seconds 0.1 --data-dir "$tmp/data" 2>&1)"; then
    fail "DRIVINGSCHOOL_CONTENT without content was accepted"
fi
grep -q "DRIVINGSCHOOL_CONTENT" <<<"$out" || fail "environment error unclear: $out"
out="$(DRIVINGSCHOOL_CONTENT="$prefix/share/drivingschool" "$prefix/bin/drivingschool" --headless --seconds 0.1 \
    --data-dir "$tmp/data" 2>&1)" || fail "DRIVINGSCHOOL_CONTENT with content refused: $out"

# The manual page carries the --help text.
grep -q "\\\\-\\\\-headless" "$prefix/share/man/man6/drivingschool.6" || fail "manual page lacks the options"
echo "install test: ok"
