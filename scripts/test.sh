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
jobs=${VORMLIFT_JOBS:-2}

echo "== Checking the layers of src/"
scripts/check-layers.sh
end_phase "check layers"

for target in linux asan win64 win32; do
  echo "== Building $target"
  # The x86 program cannot run here: its tests are not built.
  ninja_targets=()
  [[ $target == win32 ]] && ninja_targets=(vormlift)
  scripts/build.sh "$target" -j"$jobs" "${ninja_targets[@]}" > "build-$target.log" 2>&1 ||
    { tail -n 50 "build-$target.log"; exit 1; }
  tail -n 1 "build-$target.log"
  rm -f "build-$target.log"
  end_phase "build $target"
done

passed=0
failed=0
status=0
for target in linux asan win64; do
  echo "== Testing $target"
  log=build/$target/ctest.log
  # Desktop tests on a loaded machine can miss a window or a bus message once: a test that
  # fails is run a second time, and both results stay in the log.
  (cd "build/$target" && ctest -j"$jobs" --output-on-failure --timeout 900 --repeat until-pass:2) 2>&1 |
    tee "$log" || status=1
  summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [[ $summary =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$((failed + BASH_REMATCH[1]))
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
  else
    status=1
  fi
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

for fuzzer in unzip-reader unzip-action pe; do
  echo "== Replaying the inputs of the fuzzer $fuzzer"
  mkdir -p build/fuzz
  if scripts/fuzz.sh "$fuzzer" replay > "build/fuzz/$fuzzer.log" 2>&1; then
    grep -E '^stat::number_of_executed_units' "build/fuzz/$fuzzer.log" | tail -n 1
    passed=$((passed + 1))
  else
    tail -n 40 "build/fuzz/$fuzzer.log"
    failed=$((failed + 1))
    status=1
  fi
  end_phase "fuzz $fuzzer"
done

echo "== Time by phase"
printf '%s\n' "${phases[@]}"
echo "$(printf '%-22s %4d s' total "$SECONDS")"

echo "Total: $passed passed, $failed failed"
exit $status
