#!/usr/bin/env bash
# The cost of <rollback>: the same job with and without it, on the small-file tree of
# bench/copy_move.sh (copied into a new folder, and over a copy of itself, which replaces every
# file) and on small.zip and app.zip of bench/make_unzip_archives.py (unpacked into a new folder,
# and over an unpacked copy: an update). Prints the best wall time and the best processor time
# (user and system) of ROUNDS runs of each, taken in turns, and the extra time of the job that
# rolls back; the goal is at most 10 %. Wall times include the flush of the journal at the
# commit, which on most file systems waits for the job's new data to reach the disk.
# Usage: bench/rollback.sh [ROUNDS] [SMALL_FILES]   (defaults 3 rounds, 20000 files)
set -euo pipefail
rounds=${1:-3}
small_files=${2:-20000}
root=$(cd "$(dirname "$0")/.." && pwd)
program=$root/build/linux/vormlift
"$root/scripts/build.sh" linux vormlift >/dev/null
scratch=$root/build/bench-rollback
rm -rf "$scratch"
mkdir -p "$scratch/state"
trap 'rm -rf "$scratch"' EXIT
export XDG_STATE_HOME=$scratch/state
[[ -x /usr/bin/time ]] || { echo "bench/rollback.sh needs /usr/bin/time (Debian package time)" >&2; exit 1; }

echo "Making the tree and the archives ..."
python3 - "$scratch" "$small_files" "$root/bench" <<'PY'
import os, sys, zipfile
scratch, count, bench = sys.argv[1], int(sys.argv[2]), sys.argv[3]
sys.path.insert(0, bench)
import make_unzip_archives as archives
import small_tree
small_tree.write(os.path.join(scratch, "small"), count)
content = archives.Content(2024)  # as make_unzip_archives.py writes them, in its order
archives.write(os.path.join(scratch, "small.zip"), archives.small_files(content), zipfile.ZIP_DEFLATED, 10)
archives.write(os.path.join(scratch, "app.zip"), archives.app_files(content), zipfile.ZIP_DEFLATED, 11)
PY
job() {  # job ACTION SOURCE TARGET ROLLBACK -> a job file path
  local file=$scratch/job.xml
  printf '<vormlift><job><name>bench</name><rollback>%s</rollback><object><source>%s</source><target>%s</target><action>%s</action></object></job></vormlift>' \
    "$4" "$2" "$3" "$1" > "$file"
  echo "$file"
}
# run ACTION SOURCE PREPARED ROLLBACK: the job into $scratch/out, which holds a copy of PREPARED
# (or nothing) when it starts; prints "WALL_MS CPU_MS" (CPU: user and system time together).
run() {
  rm -rf "$scratch/out"
  [[ -n $3 ]] && cp -a "$3" "$scratch/out"
  local file
  file=$(job "$1" "$2" "$scratch/out" "$4")
  sync
  /usr/bin/time -f '%e %U %S' -o "$scratch/time.txt" "$program" /silent /jobfile "$file" >/dev/null 2>&1 || true
  python3 -c "e, u, s = map(float, open('$scratch/time.txt').read().split()[-3:]); print(round(e * 1000), round((u + s) * 1000))"
}

for archive in small app; do  # the folders that a replacing unzip starts from
  "$program" /silent /jobfile "$(job unzip "$scratch/$archive.zip" "$scratch/unpacked-$archive" no)" >/dev/null 2>&1 || true
done

printf '%-40s %9s %9s %8s %9s %9s %8s\n' "job (best of $rounds)" "plain ms" "rollb. ms" "extra" "plain cpu" "rollb. cpu" "extra"
percent() { python3 -c "print(f'{($2-$1)*100/max($1,1):+.1f} %')"; }
row() {  # row NAME ACTION SOURCE PREPARED: plain and rollback runs taken in turns, best of each
  local pw= pc= rw= rc= w c
  for _ in $(seq "$rounds"); do
    read -r w c < <(run "$2" "$3" "$4" no)
    [[ -z $pw || $w -lt $pw ]] && pw=$w; [[ -z $pc || $c -lt $pc ]] && pc=$c
    read -r w c < <(run "$2" "$3" "$4" yes)
    [[ -z $rw || $w -lt $rw ]] && rw=$w; [[ -z $rc || $c -lt $rc ]] && rc=$c
  done
  printf '%-40s %9s %9s %8s %9s %9s %8s\n' "$1" "$pw" "$rw" "$(percent "$pw" "$rw")" "$pc" "$rc" "$(percent "$pc" "$rc")"
}
row "copy $small_files small files, new" copy "$scratch/small" ""
row "copy $small_files small files, replacing" copy "$scratch/small" "$scratch/small"
row "unzip small.zip, new" unzip "$scratch/small.zip" ""
row "unzip small.zip, replacing" unzip "$scratch/small.zip" "$scratch/unpacked-small"
row "unzip app.zip, new" unzip "$scratch/app.zip" ""
row "unzip app.zip, replacing (an update)" unzip "$scratch/app.zip" "$scratch/unpacked-app"
echo "(file system: $(stat -f -c %T "$scratch"); the copy made for a replacing run is not timed)"
