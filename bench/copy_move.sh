#!/usr/bin/env bash
# Copies and moves a tree of many small files and a tree of a few large files with Vormlift and
# with cp -a / mv, side by side, and prints the wall times and the ratios (best of 3 runs).
# Usage: bench/copy_move.sh [SMALL_FILES] [LARGE_MB]   (defaults 20000 files, 4 x 250 MB)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
small_files=${1:-20000}
large_mb=${2:-250}
program=$root/build/linux/vormlift
[[ -x $program ]] || "$root/scripts/build.sh" linux vormlift >/dev/null
scratch=$root/build/bench-copy
rm -rf "$scratch"
mkdir -p "$scratch"
trap 'rm -rf "$scratch"' EXIT

echo "Making the trees ..."
python3 - "$scratch" "$small_files" "$large_mb" <<'PY'
import os, random, sys
scratch, count, large_mb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(7)
small = os.path.join(scratch, "small")
for i in range(count):
    folder = os.path.join(small, "d%03d" % (i % 200), "e%02d" % (i % 7))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%05d.txt" % i), "wb") as f:
        f.write((b"line %d of a small file\n" % i) * rng.randint(10, 200))
large = os.path.join(scratch, "large")
os.makedirs(large)
block = rng.randbytes(1 << 20)
for i in range(4):
    with open(os.path.join(large, "big%d.bin" % i), "wb") as f:
        for _ in range(large_mb):
            f.write(block)
PY

seconds() { local start end; start=$(date +%s%N); "$@" >/dev/null; end=$(date +%s%N); echo $(((end - start) / 1000000)); }
best() { local best=; for _ in 1 2 3; do local t; t=$("$@"); [[ -z $best || $t -lt $best ]] && best=$t; done; echo "$best"; }

job() {  # job ACTION SOURCE TARGET -> a job file path
  local file=$scratch/job-$1.xml
  printf '<vormlift><job><name>bench</name><object><source>%s</source><target>%s</target><action>%s</action></object></job></vormlift>' \
    "$2" "$3" "$1" > "$file"
  echo "$file"
}
vormlift_copy() { rm -rf "$scratch/out"; sync; seconds "$program" /silent /jobfile "$(job copy "$1" "$scratch/out")"; }
cp_copy() { rm -rf "$scratch/out"; sync; seconds cp -a "$1" "$scratch/out"; }
vormlift_move() {  # moves a fresh copy, so each run starts alike
  rm -rf "$scratch/out" "$scratch/moving"; cp -a "$1" "$scratch/moving"; sync
  seconds "$program" /silent /jobfile "$(job move "$scratch/moving" "$scratch/out")"
}
mv_move() { rm -rf "$scratch/out" "$scratch/moving"; cp -a "$1" "$scratch/moving"; sync; seconds mv "$scratch/moving" "$scratch/out"; }

printf '%-34s %12s %12s %8s\n' "tree" "Vormlift ms" "other ms" "ratio"
for tree in small large; do
  src=$scratch/$tree
  v=$(best vormlift_copy "$src"); o=$(best cp_copy "$src")
  printf '%-34s %12s %12s %8s\n' "copy $tree (vs cp -a)" "$v" "$o" "$(python3 -c "print(f'{$v/max($o,1):.2f}')")"
  v=$(best vormlift_move "$src"); o=$(best mv_move "$src")
  printf '%-34s %12s %12s %8s\n' "move $tree (vs mv)" "$v" "$o" "$(python3 -c "print(f'{$v/max($o,1):.2f}')")"
done
echo "(file system: $(stat -f -c %T "$scratch"); mv of a whole tree on one file system is a single rename,"
echo " while a move job walks the tree and renames file by file)"
