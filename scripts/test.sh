#!/usr/bin/env bash
# Installs what is missing, builds Linux, Linux with sanitizers, Windows x64 and Windows x86,
# and runs every test: Linux natively, Windows x64 under Wine; Windows x86 is compiled only.
# Then it makes the packages and runs the demo job with the program of the Debian package.
# Then each fuzzer replays its seeds and its corpus once (scripts/fuzz.sh TARGET replay);
# fuzzing for a while is a command of its own (scripts/fuzz.sh TARGET SECONDS).
set -euo pipefail
cd "$(dirname "$0")/.."

# The time of each phase, printed at the end.
phases=()
phase_start=$SECONDS
end_phase() {
  phases+=("$(printf '%-22s %4d s' "$1" $((SECONDS - phase_start)))")
  phase_start=$SECONDS
}

scripts/install-deps.sh
end_phase "install"

export VORMLIFT_WINEPREFIX=${VORMLIFT_WINEPREFIX:-$PWD/build/wineprefix}
# Line tables are all the tests need; the packages made below carry them as their debug files.
export VORMLIFT_DEBUG_INFO=${VORMLIFT_DEBUG_INFO:-lines}
jobs=${VORMLIFT_JOBS:-2}

echo "== Checking the layers of src/"
scripts/check-layers.sh
end_phase "check layers"

build() {
  echo "== Building $1"
  # The x86 program cannot run here: its tests are not built.
  local ninja_targets=()
  [[ $1 == win32 ]] && ninja_targets=(vormlift)
  scripts/build.sh "$1" -j"$jobs" "${ninja_targets[@]}" > "build-$1.log" 2>&1 ||
    { tail -n 50 "build-$1.log"; exit 1; }
  tail -n 1 "build-$1.log"
  rm -f "build-$1.log"
  end_phase "build $1"
}

for target in linux win64; do build "$target"; done

passed=0
failed=0
status=0
# Runs the tests of one build into build/TARGET/ctest.log; a test that fails once fails the run
# (no second try: a test that fails now and then is a fault to find, not to hide).
run_tests() {
  (cd "build/$1" && ctest -j"$jobs" --output-on-failure --timeout 900) > "build/$1/ctest.log" 2>&1
}
# Counts the results of one build's log; a log without a summary is a failure.
count_results() {
  local summary
  summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "build/$1/ctest.log" | tail -n 1 || true)
  if [[ $summary =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$((failed + BASH_REMATCH[1]))
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
    ((BASH_REMATCH[1] == 0)) || status=1
  else
    status=1
  fi
}

# Wine runs its tests one at a time and mostly waits for windows: the other builds, the Linux
# tests, the packages and the fuzzers' replays run beside it.
echo "== Testing win64 (beside the other phases; its log follows at the end)"
win64_start=$SECONDS
run_tests win64 &
win64_pid=$!
build win32
build asan
# The fuzzers' replays (a clang build and a short run each) go beside the tests, which spend
# much of their time waiting for windows and processes.
echo "== Replaying the fuzzers' inputs (beside the tests; their results follow at the end)"
mkdir -p build/fuzz
rm -f build/fuzz/*.passed
fuzz_start=$SECONDS
(
  for fuzzer in unzip-reader unzip-action pe signed; do
    scripts/fuzz.sh "$fuzzer" replay > "build/fuzz/$fuzzer.log" 2>&1 && touch "build/fuzz/$fuzzer.passed"
  done
  echo $((SECONDS - fuzz_start)) > build/fuzz/seconds
) &
fuzz_pid=$!
for target in linux asan; do
  echo "== Testing $target"
  run_tests "$target" || true
  cat "build/$target/ctest.log"
  count_results "$target"
  end_phase "test $target"
done
echo "== Windows x86: built, not run (this machine cannot run 32-bit programs)"
ls -l build/linux/vormlift build/win64/Vormlift.exe build/win32/Vormlift.exe

# The packages come from the build directories above; the Debian one is unpacked into a
# scratch root and runs the demo job.
echo "== Packages"
if scripts/package.sh && scripts/check-package.sh; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  status=1
fi
end_phase "packages"

echo "== Fuzzers: waiting for the replays"
wait "$fuzz_pid" || true
for fuzzer in unzip-reader unzip-action pe signed; do
  echo "== Replaying the inputs of the fuzzer $fuzzer"
  if [[ -f build/fuzz/$fuzzer.passed ]]; then
    grep -E '^stat::number_of_executed_units' "build/fuzz/$fuzzer.log" | tail -n 1
    passed=$((passed + 1))
  else
    tail -n 40 "build/fuzz/$fuzzer.log"
    failed=$((failed + 1))
    status=1
  fi
done
phases+=("$(printf '%-22s %4s s' "fuzz replays (beside)" "$(cat build/fuzz/seconds 2>/dev/null || echo ?)")")
end_phase "waiting for fuzzers"

echo "== Testing win64: waiting for its end"
wait "$win64_pid" || true
cat build/win64/ctest.log
count_results win64
phases+=("$(printf '%-22s %4d s' "test win64 (beside)" $((SECONDS - win64_start)))")
end_phase "waiting for win64"

echo "== Time by phase"
printf '%s\n' "${phases[@]}"
echo "$(printf '%-22s %4d s' total "$SECONDS")"

echo "Total: $passed passed, $failed failed"
exit $status
