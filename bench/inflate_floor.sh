#!/usr/bin/env bash
# Prints how fast the ZIP reader delivers entries in 512-byte reads, next to zlib alone
# inflating the same data in memory. Usage: bench/inflate_floor.sh [ARCHIVE...]
# Without arguments it measures the archives of bench/unzip.sh (build/unzip-bench), written
# first when they are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORMLIFT_BENCH=ON -DVORMLIFT_TESTS=OFF >/dev/null
ninja -C "$build" -j2 inflate_floor >/dev/null
archives=("$@")
if ((${#archives[@]} == 0)); then
  data=$root/build/unzip-bench
  [[ -f $data/large-stored.zip ]] || python3 "$root/bench/make_unzip_archives.py" "$data"
  archives=("$data"/{small,app,large,large-stored}.zip)
fi
for archive in "${archives[@]}"; do
  "$build/bench/inflate_floor" "$archive" 5
done
