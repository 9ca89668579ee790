#!/usr/bin/env bash
# Builds the ZIP reader's fuzzer (clang-14, libFuzzer, ASan + UBSan) and runs it for the
# given number of seconds (default 60), seeded with the test fixtures. New inputs stay in
# build/fuzz/unzip-corpus; a crash leaves its input in build/fuzz/unzip-artifacts and
# makes the script fail.
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VORMLIFT_FUZZ_BUILD:-$root/build/fuzz}

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja \
  -DVORMLIFT_FUZZ=ON -DVORMLIFT_TESTS=OFF >/dev/null
ninja -C "$build" -j2 unzip_reader_fuzzer >/dev/null

fixtures=$build/unzip-fixtures
python3 "$root/tests/unzip/make_archives.py" "$fixtures"
mkdir -p "$build/unzip-seeds" "$build/unzip-corpus" "$build/unzip-artifacts"
# Small fixtures only: the largest seed sets the longest input libFuzzer tries.
find "$fixtures" -name '*.zip' -size -70k -exec sh -c 'for f; do cp "$f" "$0/$(basename "$(dirname "$f")")-$(basename "$f")"; done' "$build/unzip-seeds" {} +

"$build/fuzz/unzip_reader_fuzzer" -max_total_time="$seconds" -max_len=70000 -timeout=20 -rss_limit_mb=2048 \
  -print_final_stats=1 -dict="$root/fuzz/unzip_reader.dict" \
  -artifact_prefix="$build/unzip-artifacts/" \
  "$build/unzip-corpus" "$build/unzip-seeds"
