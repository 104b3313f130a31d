#!/usr/bin/env bash
# Runs one fuzz target from its seeds for a while and prints libFuzzer's final figures
# (executions per second, cov and ft):
#
#   fuzz/run.sh BUILD_DIR NAME SECONDS [more libFuzzer flags]
#   fuzz/run.sh build-fuzz fuzz_engine 600 -jobs=2
#
# The committed seeds (fuzz/corpus/<NAME without fuzz_>) are only read: what the run
# learns goes to BUILD_DIR/fuzz-corpus/<same>, and an input that fails a check or
# crashes to BUILD_DIR/fuzz-findings/<same>/, which the run then names.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=$1 name=$2 seconds=$3
shift 3
short=${name#fuzz_}

work="$build_dir/fuzz-corpus/$short"
findings="$build_dir/fuzz-findings/$short"
mkdir -p "$work" "$findings"

flags=(-max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048
       -artifact_prefix="$findings/")
if [ -f "fuzz/dictionaries/$short.dict" ]; then flags+=(-dict="fuzz/dictionaries/$short.dict"); fi

export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

"$build_dir/fuzz/$name" "${flags[@]}" "$@" "$work" "fuzz/corpus/$short"
