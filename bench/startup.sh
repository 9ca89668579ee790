#!/usr/bin/env bash
# Prints the time of a silent run of a job file with one empty job beside that of a program that
# does nothing (/bin/true), and, for scale, the same run with GTK 3 and libnotify loaded at
# start-up as they would be if the program linked them. The program loads them only when a
# dialog or a balloon needs them, so the first two figures stay within a few milliseconds.
# Uses hyperfine when installed (scripts/install-deps.sh installs it), else a timing loop.
# Builds the Linux program in build/bench (Release).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build/bench
if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORMLIFT_TESTS=OFF -DVORMLIFT_BENCH=ON >/dev/null
fi
cmake --build "$build" -j2 --target vormlift >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/vormlift" "$work/vormlift"
printf '<vormlift><job><name>empty</name></job></vormlift>\n' >"$work/Vormlift.xml"
nothing=$(command -v true)
# Without a display and a session bus, as a silent run started by an application in the
# background may be; the run loads no desktop library either way.
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

eager=
known=$(ldconfig -p)
for library in libgtk-3.so.0 libnotify.so.4; do
  if grep -qF "$library" <<<"$known"; then eager=${eager:+$eager:}$library; fi
done

runs=${VORMLIFT_BENCH_RUNS:-300}
if command -v hyperfine >/dev/null; then
  commands=("$nothing" "$work/vormlift /silent")
  names=("program that does nothing" "vormlift /silent, one empty job")
  if [[ -n $eager ]]; then
    # hyperfine passes no environment per command; env adds its own exec to that row.
    commands+=("env LD_PRELOAD=$eager $work/vormlift /silent")
    names+=("same, with $eager loaded at start-up")
  fi
  args=()
  for i in "${!commands[@]}"; do args+=(--command-name "${names[$i]}" "${commands[$i]}"); done
  (cd "$work" && hyperfine -N --warmup 20 --runs "$runs" --style basic "${args[@]}")
else
  echo "hyperfine is not installed; timing $runs runs of each with date" >&2
  measure() {
    local name=$1
    shift
    local start end
    start=$(date +%s%N)
    for ((i = 0; i < runs; i++)); do "$@" >/dev/null 2>&1; done
    end=$(date +%s%N)
    printf '%-60s %8.3f ms per run\n' "$name" "$(echo "($end - $start) / $runs / 1000000" | bc -l)"
  }
  cd "$work"
  measure "program that does nothing" "$nothing"
  measure "vormlift /silent, one empty job" "$work/vormlift" /silent
  if [[ -n $eager ]]; then
    measure "same, with $eager loaded at start-up" env LD_PRELOAD="$eager" "$work/vormlift" /silent
  fi
fi
