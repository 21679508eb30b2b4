#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan + UBSan) in build-fuzz/ and runs them.
#
#   tools/fuzz/run.sh [SECONDS] [TARGET...]
#
# First every target runs once over its found inputs (tools/fuzz/regressions/<target>/: inputs that
# once crashed, hung or misread; they must all pass), then each fuzzes for SECONDS (default 20; 0 runs
# only the found inputs) over its corpus, build-fuzz/corpus/<target>/, seeded from the shipped content.
# Targets run side by side, FUZZ_JOBS at a time (default 4). A crash leaves its input in
# build-fuzz/crashes/; copy it into regressions/<target>/ once the fault is mended. The last line of
# each target's log (build-fuzz/logs/<target>.log) gives its executions.
# FUZZ_NICE (default 10) is the niceness the fuzzers run at; FUZZ_RUNS=N ends a target after N
# executions when that comes before SECONDS; FUZZ_SEED=N fixes libFuzzer's seed; FUZZ_BUILD is the build folder; FUZZ_PREBUILT=1 runs the
# programs already in it without building (a long run goes on while the sources change); FUZZ_TIMEOUT
# (default 25) is the seconds one input may take before it counts as a hang (raise it for runs at a
# low priority on a busy machine, where a big scene can wait that long for the processor).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${FUZZ_BUILD:-$root/build-fuzz}"
seconds="${1:-20}"
[ $# -gt 0 ] && shift
jobs="${FUZZ_JOBS:-4}"
nice_level="${FUZZ_NICE:-10}"
all=(picture wav script road_network glb model materials input ads analytics scene template level feed colliders)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")
for t in "${targets[@]}"; do
    [[ " ${all[*]} " == *" $t "* ]] || { echo "fuzz: unknown target '$t' (targets: ${all[*]})" >&2; exit 2; }
done
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "fuzz: SECONDS must be a whole number, got '$seconds'" >&2; exit 2; }

if ! command -v clang++ >/dev/null; then
    echo "fuzz: clang++ is missing (scripts/bootstrap.sh installs it)" >&2
    exit 1
fi
if [ "${FUZZ_PREBUILT:-}" != 1 ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
        -DCMAKE_CXX_COMPILER=clang++ -DDS_FUZZ=ON -DDS_BUILD_TESTS=OFF -DDS_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build" -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}" --target fuzz_targets
fi

# Where each target's seeds come from: the shipped files it reads, and a few of our own.
seeds_of() {
    local c="$root/content" s="$here/seeds"
    case "$1" in
    picture) echo "$c/sprites $c/textures $c/icons $c/crosspromo/banners" ;;
    wav) echo "$c/sounds" ;;
    script) echo "$c/scripts" ;;
    road_network) echo "$c/worlds" ;;
    glb) echo "$s/glb" ;;
    colliders) echo "$s/colliders" ;;
    model) echo "$c/models" ;;
    materials) echo "$c/materials.json" ;;
    input) echo "$c/input.json" ;;
    ads) echo "$s/ads" ;;
    analytics) echo "$s/analytics" ;;
    scene) echo "$c/scenes" ;;
    template) echo "$c/prefabs" ;;
    level) echo "$c/levels/city $c/levels/desert $c/levels/jungle $c/levels/learning" ;;
    feed) echo "$c/crosspromo/ad $c/crosspromo/settings.json" ;;
    esac
}

mkdir -p "$build/corpus" "$build/crashes" "$build/logs"
# Under the fuzzer a leak is a fault of ours like any other; only the system libraries' own are let be.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/.ci/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

run_one() {
    local t="$1" bin="$build/tools/fuzz/fuzz_$1" log="$build/logs/$1.log" corpus="$build/corpus/$1"
    local regress="$here/regressions/$t"
    mkdir -p "$corpus"
    # The regression inputs, each once: a failure here is a fault that came back.
    if compgen -G "$regress/*" >/dev/null; then
        if ! nice -n "$nice_level" "$bin" -rss_limit_mb=4096 -timeout=60 "$regress"/* >"$log.regress" 2>&1; then
            echo "fuzz: $t: a found input fails again (see $log.regress)"
            tail -n 30 "$log.regress"
            return 1
        fi
    fi
    [ "$seconds" -eq 0 ] && { echo "fuzz: $t: found inputs pass"; return 0; }
    for src in $(seeds_of "$t"); do
        if [ -d "$src" ]; then
            find "$src" -maxdepth 1 -type f ! -name '*.md' -exec cp -n -t "$corpus" {} +
        elif [ -f "$src" ]; then
            cp -n "$src" "$corpus/"
        fi
    done
    local runs=()
    [ -n "${FUZZ_RUNS:-}" ] && runs=(-runs="$FUZZ_RUNS")
    # A fixed FUZZ_SEED makes a short run walk the same inputs every time, so CI tells a change from luck.
    [ -n "${FUZZ_SEED:-}" ] && runs+=(-seed="$FUZZ_SEED")
    if nice -n "$nice_level" "$bin" -max_total_time="$seconds" "${runs[@]}" -timeout="${FUZZ_TIMEOUT:-25}" -rss_limit_mb=4096 -max_len=262144 \
        -print_final_stats=1 -close_fd_mask=1 -artifact_prefix="$build/crashes/$t-" "$corpus" >"$log" 2>&1; then
        echo "fuzz: $t: clean, $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') executions in $(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | grep -o '[0-9]* second' | grep -o '[0-9]*') s"
    else
        echo "fuzz: $t: FAILED (see $log; the input is in $build/crashes/)"
        grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -n 10
        return 1
    fi
}
export -f run_one seeds_of
export build here root seconds nice_level

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {}
