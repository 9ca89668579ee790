#!/usr/bin/env bash
# Prints the time to read a version string from PE files of 1 MB and 200 MB (resource behind
# the data) and of 200 MB with the resource first and an overlay after it. The reader touches
# only headers, resource tree and the version resource, so the figures must not grow with the
# file size. Builds in build/bench (Release).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build/bench
if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORMLIFT_TESTS=OFF -DVORMLIFT_BENCH=ON >/dev/null
fi
cmake --build "$build" -j2 --target condition_cost bench_files >/dev/null
"$build/bench/condition_cost" "$build/bench/padded_1mb.exe" "$build/bench/padded_200mb.exe" "$build/bench/overlay_200mb.exe"
