#!/usr/bin/env bash
# Fuzzes one target for a while:   fuzz/run.sh TARGET SECONDS [libFuzzer flags...]
#
# Builds the target with clang and libFuzzer into build-fuzz/ (or
# $VT_FUZZ_BUILD_DIR), with every library it links instrumented for coverage,
# AddressSanitizer and UndefinedBehaviorSanitizer. The run starts from the
# target's seed corpus and keeps what it learns in build-fuzz/corpus/TARGET; a
# finding is written to build-fuzz/crash/TARGET-* (add it to the seed corpus once
# mended, so that CI replays it). The last lines give executions per second and
# coverage. Names of the targets: `ls build-fuzz/fuzz-corpora` after one run.
# VT_FUZZ_NO_BUILD=1 runs what is built (fuzz/campaign.sh builds once for all).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: fuzz/run.sh TARGET SECONDS [libFuzzer flags...]"
target=${1:?$usage}
seconds=${2:?$usage}
shift 2
build=${VT_FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${VT_JOBS:-4}

if [ "${VT_FUZZ_NO_BUILD:-0}" != 1 ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVT_LIBFUZZER=ON >/dev/null
  cmake --build "$build" -j "$jobs" --target "$target"
fi

seeds=$(cat "$build/fuzz-corpora/$target")
exe=$(find "$build" -type f -name "$target" -perm -u+x | head -n 1)
work="$build/corpus/$target"
mkdir -p "$work" "$build/crash"
# A sanitizer's report names where it happened: UBSan prints no stack unless
# asked (a signed overflow once came with none).
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/fuzz/lsan.supp}
# A stack-hungry or slow input counts as a finding too (10 s per input).
# A target's fuzz.dict beside its seed corpus gives the pieces its reader
# treats apart (references, quotes, node starts), so that the mutations
# combine them.
dict=()
if [ -f "$(dirname "$seeds")/fuzz.dict" ]; then dict=(-dict="$(dirname "$seeds")/fuzz.dict"); fi
exec "$exe" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=4096 \
  -artifact_prefix="$build/crash/$target-" "${dict[@]}" "$@" "$work" "$seeds"
