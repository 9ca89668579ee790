#!/usr/bin/env bash
# Copies and moves a tree of many small files with Vormlift and with cp -a / mv, side by side,
# and the same copy with the progress window on a screen against /silent. Each figure is the
# median of five runs, the two sides alternating, so that a machine shared with others slows
# both alike; the load average before and after is printed with them.
# Usage: bench/copy_move.sh [SMALL_FILES] [LARGE_MB]
#   SMALL_FILES  files in the small tree (default 20000)
#   LARGE_MB     when given, also a tree of 4 files of this many MB (copy and move), and the
#                copy of those 4 files as 4 objects with their sha256 against the same without
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
small_files=${1:-20000}
large_mb=${2:-0}
program=$root/build/linux/vormlift
[[ -x $program ]] || "$root/scripts/build.sh" linux vormlift >/dev/null
scratch=$root/build/bench-copy
rm -rf "$scratch"
mkdir -p "$scratch"
xvfb_pid=
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

echo "Making the trees ..."
python3 - "$scratch" "$small_files" "$large_mb" "$root/bench" <<'PY'
import os, sys
scratch, count, large_mb, bench = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
sys.path.insert(0, bench)
import small_tree
rng = small_tree.write(os.path.join(scratch, "small"), count)
if large_mb:
    large = os.path.join(scratch, "large")
    os.makedirs(large)
    block = rng.randbytes(1 << 20)
    for i in range(4):
        with open(os.path.join(large, "big%d.bin" % i), "wb") as f:
            for _ in range(large_mb):
                f.write(block)
PY

# A screen for the progress window, where Xvfb is installed.
display=
if command -v Xvfb >/dev/null; then
  Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp 9> "$scratch/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [[ -s $scratch/display ]] && break; sleep 0.1; done
  [[ -s $scratch/display ]] && display=:$(tr -d '\n' < "$scratch/display")
fi

milliseconds() { local start end; start=$(date +%s%N); "$@" >/dev/null 2>&1 || true; end=$(date +%s%N); echo $(((end - start) / 1000000)); }

job() {  # job NAME ACTION SOURCE TARGET... -> a job file path (one object per target)
  local name=$1 action=$2 source=$3 objects= target
  shift 3
  for target in "$@"; do
    objects+="<object><source>$source</source><target>$target</target><action>$action</action></object>"
  done
  printf '<vormlift><job><name>bench</name>%s</job></vormlift>' "$objects" > "$scratch/job-$name.xml"
  echo "$scratch/job-$name.xml"
}

# digest_job NAME WITH_DIGEST DIRECTORY -> a job file copying each file of DIRECTORY as one
# object into $scratch/out, with its sha256 when WITH_DIGEST is "yes".
digest_job() {
  local name=$1 with=$2 directory=$3 objects= file digest
  for file in "$directory"/*; do
    digest=
    [[ $with == yes ]] && digest="<sha256>$(sha256sum "$file" | cut -d' ' -f1)</sha256>"
    objects+="<object><source>$file</source><target>$scratch/out/$(basename "$file")</target>$digest</object>"
  done
  printf '<vormlift><job><name>bench</name>%s</job></vormlift>' "$objects" > "$scratch/job-$name.xml"
  echo "$scratch/job-$name.xml"
}

# Each side prepares outside the timing and prints its milliseconds.
vormlift_copy() { rm -rf "$scratch/out"; sync; milliseconds "$program" /silent /jobfile "$(job copy copy "$1" "$scratch/out")"; }
cp_copy() { rm -rf "$scratch/out"; sync; milliseconds cp -a "$1" "$scratch/out"; }
# The digest jobs are written once, outside the timing (sha256sum reads every file).
digest_copy() { rm -rf "$scratch/out"; sync; milliseconds "$program" /silent /jobfile "$scratch/job-digest-yes.xml"; }
plain_copy() { rm -rf "$scratch/out"; sync; milliseconds "$program" /silent /jobfile "$scratch/job-digest-no.xml"; }
fresh_moving() { rm -rf "$scratch/out" "$scratch/moving"; cp -a "$1" "$scratch/moving"; sync; }
vormlift_move() { fresh_moving "$1"; milliseconds "$program" /silent /jobfile "$(job move move "$scratch/moving" "$scratch/out")"; }
mv_move() { fresh_moving "$1"; milliseconds mv "$scratch/moving" "$scratch/out"; }
# Twelve objects, so that the job runs for seconds past the second after which the window appears (and
# loading GTK for it, a cost paid once, weighs as in a long job).
shown_targets=(); for i in $(seq 12); do shown_targets+=("$scratch/out$i"); done
shown_copy() {
  rm -rf "${shown_targets[@]}"; sync
  DISPLAY=$display milliseconds "$program" /jobfile "$(job shown copy "$1" "${shown_targets[@]}")"
}
silent_copy() {
  rm -rf "${shown_targets[@]}"; sync
  milliseconds "$program" /silent /jobfile "$(job shown copy "$1" "${shown_targets[@]}")"
}

compare_width=44
# shellcheck source=compare.sh
source "$root/bench/compare.sh"

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
compare_header
compare "copy $small_files files: Vormlift vs cp -a" "<= 0.83" vormlift_copy cp_copy "$scratch/small"
compare "move $small_files files, new target: vs mv" "<= 1.5" vormlift_move mv_move "$scratch/small"
if [[ -n $display ]]; then
  compare "copy 12 x $small_files: progress window vs /silent" "<= 1.03" shown_copy silent_copy "$scratch/small"
else
  echo "(no Xvfb: the progress window is not measured)"
fi
if [[ $large_mb != 0 ]]; then
  compare "copy 4 x $large_mb MB: Vormlift vs cp -a" "" vormlift_copy cp_copy "$scratch/large"
  compare "move 4 x $large_mb MB: Vormlift vs mv" "" vormlift_move mv_move "$scratch/large"
  digest_job digest-yes yes "$scratch/large" >/dev/null
  digest_job digest-no no "$scratch/large" >/dev/null
  compare "copy 4 x $large_mb MB: with sha256 vs without" "<= 1.1" digest_copy plain_copy
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "(file system: $(stat -f -c %T "$scratch"))"
