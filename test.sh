#!/usr/bin/env bash
# Runs every test: installs and builds what is missing, then the unit and host tests,
# the unit tests again under AddressSanitizer + UndefinedBehaviorSanitizer (with the
# keyboard view's debug log switched on), the tests that start threads under
# ThreadSanitizer, the benchmarks, a bounded run of every fuzz target, both plug-ins in
# Debian's Ardour 7 (installed here if missing), and last the Debian package (built,
# checked, installed, removed).
#
# The last lines count the suites that passed and failed and name every test that was
# skipped, with its reason. A suite reports a skip by printing a line
# "SKIPPED: <what>: <reason>" (tests/summary/list_skips.py prints them from the
# reports of CTest and GoogleTest). Under CI=true a skip whose reason is not one that
# README's set-up leaves standing fails the run.
set -euo pipefail
cd "$(dirname "$0")"

# A compiler cache, where there is one, is shared between checkouts of the project.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

AURELIN_SKIP_DEMO=1 ./build.sh

LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then
    LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

RESULTS="$PWD/build/test-results"
rm -rf "$RESULTS" && mkdir -p "$RESULTS"
SKIPS="$RESULTS/skips.txt"
: > "$SKIPS"

passed=0
failed=0
suite() {
    local name=$1; shift
    local log="$RESULTS/suite-$((passed + failed + 1)).log"
    echo "== $name"
    set +e
    "$@" 2>&1 | tee "$log"
    local rc=${PIPESTATUS[0]}
    set -e
    if [ "$rc" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "== $name FAILED"; fi
    awk -v suite="$name" 'sub(/^SKIPPED: /, "") { print suite ": " $0 }' "$log" >> "$SKIPS"
}

# Skips that README's set-up leaves standing on purpose: one of each pair of debug-log
# tests, and the tests that need root or a user to give a record to. Any other reason
# (no shared record, no Xvfb, no lv2info, a package in the way) means the machine is
# not set up as README says.
EXPECTED_SKIPS='built with(out)? AURELIN_DEBUG_LOG|needs root|no user .nobody.'

# The reports of the tests a suite ran, read for their skips.
report_skips() {
    python3 tests/summary/list_skips.py "$@"
}

sanitized_tests() {
    local dir=$1 sanitizers=$2 filter=$3; shift 3
    local report="$RESULTS/$(basename "$dir").xml" rc=0
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${LAUNCHER[@]}" \
          -DAURELIN_SANITIZE="$sanitizers" -DAURELIN_BUILD_PLUGIN=OFF -DAURELIN_BUILD_BENCH=OFF "$@" >/dev/null &&
    cmake --build "$dir" --target aurelin_tests &&
    "$dir/tests/aurelin_tests" --gtest_filter="$filter" --gtest_output="xml:$report" || rc=$?
    report_skips "$report"
    return "$rc"
}

unit_and_host_tests() {
    local rc=0
    ctest --test-dir build --output-on-failure --output-junit "$RESULTS/ctest.xml" || rc=$?
    report_skips "$RESULTS/ctest.xml"
    return "$rc"
}

# The tests that start threads of their own beside the message thread: an audio
# thread, a publisher, readers of the held notes.
THREAD_TESTS='HeldNoteSnapshots.*:EditorLifetime.*:EditorRefresh.ListsFollowTheParameters'

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp"

suite "unit and host tests" unit_and_host_tests
suite "unit tests under ASan + UBSan" sanitized_tests build-asan address,undefined '*' -DAURELIN_DEBUG_LOG=ON
suite "tests that start threads, under TSan" sanitized_tests build-tsan thread "$THREAD_TESTS"
suite "benchmarks run" build/bench/aurelin_bench --benchmark_min_time=0.01

# Everything that reaches the plug-ins from outside, fuzzed for a bounded time from the
# committed seeds: saved state, the record, MIDI streams, what the Conductor hears and
# the text a user types (README.md, "Fuzzing"). Built with Debian's clang, installed here.
fuzzing() {
    local missing=()
    for p in clang libclang-rt-14-dev; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "== installing: ${missing[*]}"
        local sudo=""
        if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
        $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null || return 1
    fi
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug "${LAUNCHER[@]}" -DAURELIN_FUZZ=ON \
          -DAURELIN_BUILD_PLUGIN=OFF -DAURELIN_BUILD_TESTS=OFF -DAURELIN_BUILD_BENCH=OFF >/dev/null &&
    cmake --build build-fuzz --target aurelin_fuzz_targets || return 1
    for target in fuzz_state fuzz_record fuzz_engine fuzz_listening fuzz_scale_files; do
        # A fixed seed keeps the suite repeatable: the same mutations on every machine
        # (AURELIN_FUZZ_SEED=0 draws a fresh one, as a long fuzz does).
        fuzz/run.sh build-fuzz "$target" "${AURELIN_FUZZ_SECONDS:-30}" -seed="${AURELIN_FUZZ_SEED:-1}" || return 1
    done
}
suite "fuzzing: saved state, the record, MIDI streams, listening, scale files and command lines" fuzzing

# What a real DAW makes of both plug-ins in both formats: Debian's Ardour 7, headless.
in_ardour() {
    if ! dpkg-query -W -f='${Status}' ardour 2>/dev/null | grep -q "install ok installed"; then
        echo "== installing: ardour"
        local sudo=""
        if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
        $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq ardour >/dev/null || return 1
    fi
    tests/ardour/check_in_ardour.sh build
}
suite "Ardour 7: controls, stepped automation, switching the Conductor off and on, following the playing" in_ardour

# Last of all, since it installs a package on this machine and removes it again.
suite "Debian package: lintian, install, load, remove" tests/package/check_package.sh build

skipped=$(wc -l < "$SKIPS")
unexpected=$(grep -Ev -- "$EXPECTED_SKIPS" "$SKIPS" || true)

echo
if [ "$skipped" -gt 0 ]; then
    echo "skipped:"
    sed 's/^/  /' "$SKIPS"
fi
if [ "${CI:-}" = true ] && [ -n "$unexpected" ]; then
    echo "under CI, README's set-up should have prevented these skips:"
    sed 's/^/  /' <<< "$unexpected"
    failed=$((failed + 1))
fi
echo "suites: $passed passed, $failed failed; tests skipped: $skipped"
[ "$failed" -eq 0 ]
