#!/usr/bin/env bash
# Runs the PE version-resource fuzzer for SECONDS seconds (default 60), seeded with the PE
# fixtures of the tests. Builds in build/fuzz with clang-14 (libFuzzer, ASan, UBSan); the
# corpus grows in build/fuzz/corpus/pe_version, crashes land in build/fuzz/artifacts/.
# Exits non-zero when the fuzzer finds a crash, a leak or a timeout.
set -euo pipefail
seconds=${1:-60}
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build/fuzz

if [[ ! -f $build/build.ninja ]]; then
  CC=clang-14 CXX=clang++-14 cmake -S "$top" -B "$build" -G Ninja -DVORMLIFT_FUZZ=ON -DVORMLIFT_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j2 --target pe_version_fuzzer pe_version_seeds >/dev/null

corpus=$build/corpus/pe_version
artifacts=$build/artifacts/
mkdir -p "$corpus" "$artifacts"
exec "$build/fuzz/pe_version_fuzzer" "$corpus" "$build/fuzz/pe_version_seeds" \
  -dict="$top/fuzz/pe_version.dict" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=65536 -artifact_prefix="$artifacts" -print_final_stats=1
