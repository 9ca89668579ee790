#!/usr/bin/env bash
# Builds one of the ZIP fuzzers (clang-14, libFuzzer, ASan + UBSan) and runs it for the given
# number of seconds (default 60), seeded with the ZIP fixtures of the tests (among them
# tests/unzip/found/, inputs that once showed a fault).
# Usage: scripts/fuzz-unzip.sh reader|action [SECONDS]
#   reader: the archive reader on its own; action: the unzip action on an in-memory file system.
# New inputs stay in build/fuzz/unzip-TARGET-corpus; a finding leaves its input in
# build/fuzz/unzip-TARGET-artifacts and makes the script fail.
set -euo pipefail
target=${1:?usage: $0 reader|action [SECONDS]}
seconds=${2:-60}
[[ $target == reader || $target == action ]] || { echo "unknown fuzz target: $target" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VORMLIFT_FUZZ_BUILD:-$root/build/fuzz}
fuzzer=unzip_${target}_fuzzer

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja \
  -DVORMLIFT_FUZZ=ON -DVORMLIFT_TESTS=OFF >/dev/null
ninja -C "$build" -j2 "$fuzzer" >/dev/null

fixtures=$build/unzip-fixtures
python3 "$root/tests/unzip/make_archives.py" "$fixtures"
seeds=$build/unzip-$target-seeds
mkdir -p "$seeds" "$build/unzip-$target-corpus" "$build/unzip-$target-artifacts"
# Small fixtures only: the largest seed sets the longest input libFuzzer tries.
find "$fixtures" -name '*.zip' -size -70k -exec sh -c 'for f; do cp "$f" "$0/$(basename "$(dirname "$f")")-$(basename "$f")"; done' "$seeds" {} +

"$build/fuzz/$fuzzer" -max_total_time="$seconds" -max_len=70000 -timeout=20 -rss_limit_mb=2048 \
  -print_final_stats=1 -dict="$root/fuzz/unzip_$target.dict" \
  -artifact_prefix="$build/unzip-$target-artifacts/" \
  "$build/unzip-$target-corpus" "$seeds"
