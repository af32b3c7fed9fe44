#!/usr/bin/env bash
# Runs every fuzz target for a while, a few at a time, and prints a table:
#
#   fuzz/campaign.sh SECONDS [PARALLEL] [TARGET...]
#
# Builds the named targets (default: all) once into build-fuzz/ (fuzz/run.sh's
# build; VT_JOBS jobs; VT_FUZZ_NO_BUILD=1 runs what is built), then runs each
# named target (default: every target of the build) for SECONDS
# through fuzz/run.sh, PARALLEL (default 3) at a time, one core each. Targets
# named in VT_FUZZ_LONG run VT_FUZZ_LONG_SECONDS (default twice SECONDS).
# Each run's output is kept in build-fuzz/campaign/TARGET.log; the table gives
# per target its seconds, executions per second, coverage (edges and
# features at the end), corpus size and findings (files the run wrote to
# build-fuzz/crash/). The exit status is 1 when anything was found.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: fuzz/campaign.sh SECONDS [PARALLEL] [TARGET...]"
seconds=${1:?$usage}
parallel=${2:-3}
shift $(( $# >= 2 ? 2 : 1 ))
build=${VT_FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${VT_JOBS:-3}
long=" ${VT_FUZZ_LONG:-} "
long_seconds=${VT_FUZZ_LONG_SECONDS:-$((seconds * 2))}

if [ "${VT_FUZZ_NO_BUILD:-0}" != 1 ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVT_LIBFUZZER=ON >/dev/null
  build_targets=(--target fuzz_targets)
  if [ $# -gt 0 ]; then
    build_targets=()
    for t in "$@"; do build_targets+=(--target "$t"); done
  fi
  cmake --build "$build" -j "$jobs" "${build_targets[@]}" >/dev/null
fi

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(ls "$build/fuzz-corpora" | sort)
fi
logs="$build/campaign"
mkdir -p "$logs" "$build/crash"
start=$(date +%s)

run_one() {
  local target=$1 secs=$seconds
  [[ "$long" == *" $target "* ]] && secs=$long_seconds
  local before
  before=$(ls "$build/crash" | grep -c "^$target-" || true)
  VT_FUZZ_NO_BUILD=1 VT_FUZZ_BUILD_DIR="$build" "$root/fuzz/run.sh" "$target" "$secs" \
    >"$logs/$target.log" 2>&1 || true
  local after
  after=$(ls "$build/crash" | grep -c "^$target-" || true)
  echo "$secs $((after - before))" >"$logs/$target.result"
}

running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

found=0
printf '| %-44s | %7s | %9s | %8s | %8s | %7s | %8s |\n' target seconds "execs/s" edges features corpus findings
printf '|%s|%s|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..46})" "---------" "-----------" "----------" \
  "----------" "---------" "----------"
for t in "${targets[@]}"; do
  log="$logs/$t.log"
  read -r secs finds <"$logs/$t.result"
  rate=$(grep -o 'stat::average_exec_per_sec:[[:space:]]*[0-9]*' "$log" | grep -o '[0-9]*$' || echo "-")
  last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -n 1 || true)
  edges=$(grep -o 'cov: [0-9]*' <<<"$last" | grep -o '[0-9]*' || echo "-")
  features=$(grep -o 'ft: [0-9]*' <<<"$last" | grep -o '[0-9]*' || echo "-")
  corpus=$(grep -o 'corp: [0-9]*' <<<"$last" | grep -o '[0-9]*' || echo "-")
  if grep -qE '^==[0-9]+==ERROR|runtime error:|^SUMMARY: (Address|Undefined|libFuzzer)' "$log"; then
    finds=$((finds > 0 ? finds : 1))
  fi
  [ "$finds" -gt 0 ] && found=1
  printf '| %-44s | %7s | %9s | %8s | %8s | %7s | %8s |\n' "$t" "$secs" "${rate:--}" "${edges:--}" \
    "${features:--}" "${corpus:--}" "$finds"
done
echo "${#targets[@]} targets, $parallel at a time, $(( ($(date +%s) - start) / 60 )) minutes"
exit "$found"
