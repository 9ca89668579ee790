#!/usr/bin/env bash
# Runs a command ROUNDS times while BUSY processes keep every core busy, and counts the rounds
# that fail: tests that wait for other processes must hold on a loaded machine, not only on an
# idle one. Each round's output goes to build/under-load/round-N.log.
# Usage: scripts/under-load.sh [-b BUSY] ROUNDS COMMAND [ARGUMENTS...]
#   e.g. scripts/under-load.sh 10 ctest --test-dir build/linux -L e2e -j2
#        scripts/under-load.sh 3 scripts/test.sh
set -uo pipefail
busy=8
if [[ ${1:-} == -b ]]; then
  busy=$2
  shift 2
fi
rounds=${1:?usage: scripts/under-load.sh [-b BUSY] ROUNDS COMMAND [ARGUMENTS...]}
shift
(($# > 0)) || { echo "usage: scripts/under-load.sh [-b BUSY] ROUNDS COMMAND [ARGUMENTS...]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
logs=$root/build/under-load
mkdir -p "$logs"

pids=()
stop_load() { ((${#pids[@]})) && kill "${pids[@]}" 2>/dev/null; wait "${pids[@]}" 2>/dev/null; pids=(); }
trap stop_load EXIT
for _ in $(seq "$busy"); do
  # A shell loop that never sleeps: one busy process each, at the tests' own priority.
  bash -c 'while :; do :; done' &
  pids+=($!)
done

failed=0
for round in $(seq "$rounds"); do
  start=$(date +%s)
  if "$@" > "$logs/round-$round.log" 2>&1; then
    result=passed
  else
    result=FAILED
    failed=$((failed + 1))
  fi
  echo "round $round of $rounds: $result in $(($(date +%s) - start)) s, load $(cut -d' ' -f1 /proc/loadavg) ($logs/round-$round.log)"
done
stop_load
echo "$failed of $rounds rounds failed under $busy busy processes"
((failed == 0))
