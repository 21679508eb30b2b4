#!/usr/bin/env bash
# Builds the test programs with a sanitizer in their own folder and runs the tests chosen for it (the
# address build also holds the fuzz targets; FUZZ_BUILD=build-asan FUZZ_PREBUILT=1 tools/fuzz/run.sh runs them).
#
#   .ci/sanitize.sh address   AddressSanitizer + UndefinedBehaviorSanitizer in build-asan/
#   .ci/sanitize.sh thread    ThreadSanitizer in build-tsan/, the tests of the parts that run threads
#
# JOBS=N limits the parallel build and test jobs (default: the machine's cores).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode="${1:?usage: .ci/sanitize.sh address|thread}"
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

case "$mode" in
address)
    build="$root/build-asan"
    # Every test folder but:
    #   install  packs and installs the normal build; it checks files and paths, not memory.
    # The tests with no label (the layering check reads symbols with nm) run only in the normal suite.
    # The sweeps that drive every shipped level run only there too: they repeat the same code level after
    # level for minutes; the drives broken on purpose and the test course keep the driver under ASan.
    skip='^level_sweep_(city|jungle|desert|lesson)$'
    labels=(ads_manager app content course crosspromo driver frontend gameplay menus platform platform_ads
            platform_media platform_physics platform_prefs platform_roads platform_script platform_services
            vehicle vehicle_spawn)
    # The programs the tests start (the game, the level runner, the content generator) and the places
    # the build generates are part of what is tested, so they are built instrumented too.
    targets=(drivingschool level_runner gen_content worlds)
    # These open windows (the game under a virtual display, drawn by Mesa's software renderer). At exit
    # SDL unloads the GL driver before LeakSanitizer looks, so the driver's own allocations are reported
    # with no library to suppress them by: here leaks are not checked; memory errors and undefined
    # behaviour still stop the test.
    no_leak_labels=(frontend app)
    # clang, as for the fuzz targets: under gcc 12's ASan + UBSan three tests that pass everywhere else
    # report a `this` clobbered right after a call through a member-function pointer into code that
    # runs routines, which would bury real reports.
    compiler=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
    # The fuzz targets share this build (their coverage hooks cost the tests little), which spares CI a
    # third instrumented build of the whole game: .ci/run runs them from here.
    extra=(-DDS_FUZZ=ON)
    targets+=(fuzz_targets)
    ;;
thread)
    build="$root/build-tsan"
    # The parts that run threads and the tests that drive them:
    #   platform_prefs     the store's writer thread
    #   platform_services  analytics upload thread, web requests, the log from many threads
    #   platform_ads       the bridge and its watchdog
    #   crosspromo         feed and picture requests answered on the main queue
    #   platform           background scene loads
    # The rest of the game runs on the main thread only; building it under TSan would cost CI time
    # and find nothing.
    labels=(platform_prefs platform_services platform_ads crosspromo platform)
    # The ten-mebibyte answer is sent by the test's own server (built without TSan) slower than the 0.5 s
    # transfer limit that case sets, so it times out before the size limit it checks can cut in; it
    # runs in the normal suite and under ASan.
    skip='^Answers/BadServer.NoCrashNoHangOneLine/ten_mebibytes$'
    targets=(worlds)
    no_leak_labels=()
    compiler=() # the normal build's gcc, whose ThreadSanitizer finds nothing amiss with the routines
    extra=()
    ;;
*)
    echo "sanitize: unknown mode '$mode' (address or thread)" >&2
    exit 2
    ;;
esac
for l in "${labels[@]}"; do targets+=("test_$l"); done

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$root/.ci/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/.ci/tsan.supp"

# A compiler cache (when installed) makes a second run on the same machine rebuild little; the build
# sets it up itself (cmake/ccache.cmake), for a fresh clone in any folder.
# -O1 with line tables: a report names the file and line, and the build stays quick on two cores.
# Warnings are not errors here: the sanitizers and clang warn about code the normal gcc build (with
# CI=true) already holds to its warnings line.
cmake -S "$root" -B "$build" -G Ninja "${compiler[@]}" -DCMAKE_BUILD_TYPE=None -DCMAKE_C_FLAGS="-O1 -g1" \
    -DCMAKE_CXX_FLAGS="-O1 -g1" -DDS_SANITIZE="$mode" -DDS_WERROR=OFF -DDS_BUILD_BENCH=OFF \
    "${extra[@]}" >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

label_regex() { local IFS='|'; echo "^($*)\$"; }
leak_labels=()
for l in "${labels[@]}"; do
    [[ " ${no_leak_labels[*]} " == *" $l "* ]] || leak_labels+=("$l")
done
cd "$build"
status=0
ctest -L "$(label_regex "${leak_labels[@]}")" -E "$skip" --output-on-failure -j "$jobs" --timeout 900 || status=1
if ((${#no_leak_labels[@]})); then
    ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" \
        ctest -L "$(label_regex "${no_leak_labels[@]}")" -E "$skip" --output-on-failure -j "$jobs" --timeout 900 ||
        status=1
fi
exit $status
