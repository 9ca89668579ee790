#!/usr/bin/env bash
# Builds the unzip action's fuzzer (clang-14, libFuzzer, ASan + UBSan) and runs it for the
# given number of seconds (default 60), seeded with the ZIP fixtures of the tests. New inputs
# stay in build/fuzz/unzip-action-corpus; a finding leaves its input in
# build/fuzz/unzip-action-artifacts and makes the script fail.
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VORMLIFT_FUZZ_BUILD:-$root/build/fuzz}

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja \
  -DVORMLIFT_FUZZ=ON -DVORMLIFT_TESTS=OFF >/dev/null
ninja -C "$build" -j2 unzip_action_fuzzer >/dev/null

fixtures=$build/unzip-fixtures
python3 "$root/tests/unzip/make_archives.py" "$fixtures"
seeds=$build/unzip-action-seeds
mkdir -p "$seeds" "$build/unzip-action-corpus" "$build/unzip-action-artifacts"
# Small fixtures only: the largest seed sets the longest input libFuzzer tries.
find "$fixtures" -name '*.zip' -size -70k -exec sh -c 'for f; do cp "$f" "$0/$(basename "$(dirname "$f")")-$(basename "$f")"; done' "$seeds" {} +

"$build/fuzz/unzip_action_fuzzer" -max_total_time="$seconds" -max_len=70000 -timeout=20 -rss_limit_mb=2048 \
  -print_final_stats=1 -dict="$root/fuzz/unzip_action.dict" \
  -artifact_prefix="$build/unzip-action-artifacts/" \
  "$build/unzip-action-corpus" "$seeds"
