#!/usr/bin/env bash
# Prints how long each phase of a test run took, from the run's log (the
# output of ./test.sh or .ci/run: a file, or standard input), so that a run
# that grows shows which phase grew. test.sh marks each phase's start with a
# line "ci-phase: <name> <seconds since the epoch>" and the run's end with
# "ci-phase: end <seconds>". Beside each phase that ran tests it prints ctest's
# own summary (how many ran, how many failed). A run cut short shows its last
# phase as "unfinished".
#
#   scripts/ci-phases.sh ci.log
#   .ci/run 2>&1 | tee ci.log; scripts/ci-phases.sh ci.log
set -euo pipefail
if [ $# -gt 1 ]; then
  echo "usage: $0 [log file]" >&2
  exit 2
fi
awk '
  function clock(s) { return sprintf("%d:%02d", int(s / 60), s % 60) }
  function close_phase(at) {
    if (name == "") return
    printf "%-12s %6d s  %8s  %s\n", name, at - start, clock(at - start), summary
    total += at - start
  }
  /^ci-phase: [^ ]+ [0-9]+$/ {
    close_phase($3)
    if ($2 == "end") { name = ""; ended = 1; next }
    if (first == "") first = $3
    name = $2; start = $3; summary = ""; last = $3
    next
  }
  # ctest: "100% tests passed, 0 tests failed out of 203"
  name != "" && /tests passed, [0-9]+ tests? failed out of [0-9]+/ {
    summary = $0
  }
  END {
    if (first == "") { print "no phase lines (ci-phase: ...) in this log" > "/dev/stderr"; exit 1 }
    if (name != "") printf "%-12s %6s    %8s  %s\n", name, "?", "unfinished", summary
    printf "%-12s %6d s  %8s\n", "whole", total, clock(total)
  }
' "${1:-/dev/stdin}"
