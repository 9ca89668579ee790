#!/usr/bin/env bash
# Unpacking benchmark: Vormlift's unzip action against Info-ZIP unzip, bsdtar and 7z on five
# archives (20,000 small files; four large files of mixed content, deflated and stored; an
# application update of about 300 files; 70,000 small files in ZIP64), each unpacked into a fresh directory; Vormlift as
# it runs (a worker per core), the same with the archive's sha256 checked ("vormlift-sha256":
# the digest taken through the one open archive before unpacking) and with one worker
# ("vormlift-1"). The tools take turns within each round. Prints the
# median wall time of ROUNDS runs (default 3), its ratio to the fastest of the others and to
# bsdtar, the peak memory (largest resident set), and the all-core floors: the time zlib and
# libdeflate alone need to inflate and CRC-check the same data in memory on every core.
# Usage: bench/unzip.sh [ROUNDS]    (ARCHIVES="app large" picks some of small app large
# large-stored zip64; OUTPUT_DIR as below)
# The archives live in build/unzip-bench (about 1.5 GB, plus up to 0.6 GB unpacked at a time)
# and are deleted at the end; set KEEP_ARCHIVES=1 to keep them for another run.
# A tool that is not installed is named and left out (README, Benchmarks: the packages);
# /usr/bin/time is needed.
set -euo pipefail
rounds=${1:-3}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench
scratch=$root/build/unzip-bench
# Where the tools unpack to; OUTPUT_DIR=/dev/shm/NAME (tmpfs) leaves the disk out, and with it
# the sync that makes Vormlift's files durable before they take their names.
outputs=${OUTPUT_DIR:-$scratch/out}

[[ -x /usr/bin/time ]] || { echo "bench/unzip.sh needs /usr/bin/time (Debian package time)" >&2; exit 1; }
tools=(vormlift vormlift-sha256 vormlift-1)
others=()
for tool in unzip bsdtar 7z; do
  if command -v "$tool" >/dev/null; then
    others+=("$tool")
  else
    echo "$tool is not installed: its rows are left out" >&2
  fi
done
tools+=("${others[@]}")

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORMLIFT_BENCH=ON -DVORMLIFT_TESTS=OFF >/dev/null
ninja -C "$build" -j2 unzip_archive inflate_floor >/dev/null

cleanup() {
  rm -rf "$outputs"
  [[ ${KEEP_ARCHIVES:-0} == 1 ]] || rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch"
if [[ ! -f $scratch/zip64.zip ]]; then
  echo "Writing the archives into $scratch ..."
  python3 "$root/bench/make_unzip_archives.py" "$scratch"
fi

vormlift=$build/bench/unzip_archive
timing=$scratch/time.txt
# Unpacks $2 into the fresh directory $3 with the tool $1; leaves "SECONDS KILOBYTES" in $timing.
unpack() {
  local command
  case $1 in
    vormlift) command=("$vormlift" "$2" "$3") ;;
    vormlift-sha256) command=("$vormlift" --sha256 "$digest" "$2" "$3") ;;
    vormlift-1) command=("$vormlift" "$2" "$3" 1) ;;
    unzip) command=(unzip -qq -o "$2" -d "$3") ;;
    bsdtar) command=(bsdtar -xf "$2" -C "$3") ;;
    7z) command=(7z x -y -bd -bso0 -bsp0 -o"$3" "$2") ;;
  esac
  mkdir -p "$3"  # the target exists for every tool, as the job runner makes it for Vormlift
  /usr/bin/time -f '%e %M' -o "$timing" "${command[@]}" >/dev/null
}

# The median of the numbers given.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

echo "load before: $(uptime)"
printf '%-17s %6s %6s | %-16s %8s %8s %8s %8s\n' archive MB MB-out tool "median s" "x others" "x bsdtar" "peak MB"
for name in ${ARCHIVES:-small app large large-stored zip64}; do
  archive=$scratch/$name.zip
  digest=$(python3 -c "import hashlib, sys; print(hashlib.file_digest(open(sys.argv[1], 'rb'), 'sha256').hexdigest())" "$archive" 2>/dev/null ||
           sha256sum "$archive" | cut -d' ' -f1)
  read -r expected unpacked_mb < <(python3 -c "
import sys, zipfile
entries = zipfile.ZipFile(sys.argv[1]).infolist()
print(sum(not i.is_dir() for i in entries), sum(i.file_size for i in entries) // 1000000)" "$archive")
  archive_mb=$(($(stat -c %s "$archive") / 1000000))
  cat "$archive" >/dev/null  # in the page cache for every tool alike
  declare -A best=() peak=() times=()
  for ((round = 1; round <= rounds; round++)); do
    for tool in "${tools[@]}"; do
      out=$outputs/$tool
      rm -rf "$outputs"
      sync
      unpack "$tool" "$archive" "$out"
      read -r seconds kilobytes <"$timing"
      files=$(find "$out" -type f | wc -l)
      if [[ $files != "$expected" ]]; then
        echo "$tool unpacked $files of $expected files from $name.zip" >&2
        exit 1
      fi
      times[$tool]+=" $seconds"
      if [[ -z ${peak[$tool]:-} ]] || ((kilobytes > peak[$tool])); then peak[$tool]=$kilobytes; fi
    done
  done
  rm -rf "$outputs"
  for tool in "${tools[@]}"; do
    # shellcheck disable=SC2086
    best[$tool]=$(median ${times[$tool]})
  done
  # The fastest of the other tools; without one the ratio column shows "-".
  fastest=
  if ((${#others[@]})); then
    fastest=$(for tool in "${others[@]}"; do echo "${best[$tool]}"; done | sort -g | head -n 1)
  fi
  for tool in "${tools[@]}"; do
    ratio=- bsdtar_ratio=-
    [[ -n $fastest ]] && ratio=$(awk "BEGIN { printf \"%.2f\", ${best[$tool]} / $fastest }")
    [[ -n ${best[bsdtar]:-} ]] && bsdtar_ratio=$(awk "BEGIN { printf \"%.2f\", ${best[$tool]} / ${best[bsdtar]} }")
    printf '%-17s %6s %6s | %-16s %8.2f %8s %8s %8.1f\n' "$name.zip" "$archive_mb" "$unpacked_mb" "$tool" \
      "${best[$tool]}" "$ratio" "$bsdtar_ratio" "$(awk "BEGIN { print ${peak[$tool]} / 1024 }")"
  done
  floors=$("$build/bench/inflate_floor" "$archive" "$rounds")
  for library in zlib libdeflate; do
    floor=$(awk -v name="$library" '$1 == name && $2 == "all-core" { print $4 / 1000 }' <<<"$floors")
    printf '%-17s %6s %6s | %-16s %8.2f   (vormlift: %.2f, vormlift-1: %.2f x the floor)\n' "$name.zip" "" "" \
      "$library floor" "$floor" "$(awk "BEGIN { print ${best[vormlift]} / $floor }")" \
      "$(awk "BEGIN { print ${best[vormlift-1]} / $floor }")"
  done
  printf '%-17s %6s %6s | %-16s %8s   (sha256 checked: %.2f x without)\n' "$name.zip" "" "" "digest" "" \
    "$(awk "BEGIN { print ${best[vormlift-sha256]} / ${best[vormlift]} }")"
  grep crc32 <<<"$floors" | sed "s/^ */$name.zip: /"
  unset best peak times
done
echo "load after: $(uptime)"
