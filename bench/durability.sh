#!/usr/bin/env bash
# What durability costs: every file's data reach the disk before it takes its name, and each
# object's volume is synced before the job ends. Compares the copy of a tree of many small files
# with `cp -a` followed by `sync` (the same data on the disk), the same job with <rollback> and
# without, and an unzip of the application-like app.zip of bench/make_unzip_archives.py with and
# without <rollback> (new folder and over an unpacked copy: an update). Each figure is the
# median of five runs, the sides alternating, so that a machine shared with others slows both
# alike; `sync` runs before each, outside the timing.
# Usage: bench/durability.sh [SMALL_FILES]   (default 20000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
small_files=${1:-20000}
program=$root/build/linux/vormlift
[[ -x $program ]] || "$root/scripts/build.sh" linux vormlift >/dev/null
scratch=$root/build/bench-durability
rm -rf "$scratch"
mkdir -p "$scratch/state"
trap 'rm -rf "$scratch"' EXIT
export XDG_STATE_HOME=$scratch/state

echo "Making the tree and the archive ..."
python3 - "$scratch" "$small_files" "$root/bench" <<'PY'
import os, sys, zipfile
scratch, count, bench = sys.argv[1], int(sys.argv[2]), sys.argv[3]
sys.path.insert(0, bench)
import make_unzip_archives as archives
import small_tree
small_tree.write(os.path.join(scratch, "small"), count)
content = archives.Content(2024)
archives.write(os.path.join(scratch, "app.zip"), archives.app_files(content), zipfile.ZIP_DEFLATED, 11)
PY

milliseconds() { local start end; start=$(date +%s%N); "$@" >/dev/null 2>&1 || true; end=$(date +%s%N); echo $(((end - start) / 1000000)); }

job() {  # job NAME ACTION SOURCE TARGET ROLLBACK -> a job file path
  printf '<vormlift><job><name>bench</name><rollback>%s</rollback><object><source>%s</source><target>%s</target><action>%s</action></object></job></vormlift>' \
    "$5" "$3" "$4" "$2" > "$scratch/job-$1.xml"
  echo "$scratch/job-$1.xml"
}
# fresh PREPARED: $scratch/out holds a copy of PREPARED (or nothing), and nothing waits to be written.
fresh() { rm -rf "$scratch/out"; [[ -z $1 ]] || cp -a "$1" "$scratch/out"; sync; }
cp_sync() { fresh ""; milliseconds sh -c 'cp -a "$0" "$1" && sync' "$1" "$scratch/out"; }
copy_plain() { fresh ""; milliseconds "$program" /silent /jobfile "$(job copy copy "$1" "$scratch/out" no)"; }
copy_rollback() { fresh ""; milliseconds "$program" /silent /jobfile "$(job copy copy "$1" "$scratch/out" yes)"; }
unzip_plain() { fresh "$2"; milliseconds "$program" /silent /jobfile "$(job unzip unzip "$1" "$scratch/out" no)"; }
unzip_rollback() { fresh "$2"; milliseconds "$program" /silent /jobfile "$(job unzip unzip "$1" "$scratch/out" yes)"; }

"$program" /silent /jobfile "$(job unpack unzip "$scratch/app.zip" "$scratch/unpacked-app" no)" >/dev/null 2>&1 || true

# shellcheck source=compare.sh
source "$root/bench/compare.sh"

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
compare_header
compare "copy $small_files files: durable job vs cp -a && sync" "<= 1.0" copy_plain cp_sync "$scratch/small"
compare "copy $small_files files: rollback vs plain job" "<= 1.15" copy_rollback copy_plain "$scratch/small"
compare "unzip app.zip, new folder: rollback vs plain" "<= 1.15" unzip_rollback unzip_plain "$scratch/app.zip" ""
compare "unzip app.zip over it (update): rollback vs plain" "<= 1.15" unzip_rollback unzip_plain "$scratch/app.zip" "$scratch/unpacked-app"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg); file system: $(stat -f -c %T "$scratch")"
