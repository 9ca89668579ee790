#!/usr/bin/env bash
# Prints the time of a silent run of a job file with one empty job beside that of a program that
# does nothing (/bin/true) and of one that does nothing but links what the program links
# (libstdc++, libxml2 with ICU, zlib), and, for scale, the same run with GTK 3 and libnotify
# loaded at start-up as they would be if the program linked them. The program loads them only
# when a dialog or a balloon needs them, so its run costs what its linked libraries cost.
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
nothing=$(type -P true)
linked=
# The same libraries, linked and started, nothing run: what start-up costs before any code of ours.
cat >"$work/linked.cpp" <<'SOURCE'
#include <libxml/parser.h>
#include <zlib.h>
#include <string>
int main(int argc, char**) {
  if (argc > 99) { xmlInitParser(); return zlibVersion()[0]; }
  return static_cast<int>(std::string("x").size()) - 1;
}
SOURCE
if c++ -O2 "$work/linked.cpp" $(xml2-config --cflags --libs 2>/dev/null) -lz -o "$work/linked" 2>/dev/null; then
  linked=$work/linked
fi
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
  commands=("$nothing")
  names=("program that does nothing")
  if [[ -n $linked ]]; then
    commands+=("$linked")
    names+=("program that does nothing, linked like vormlift")
  fi
  commands+=("$work/vormlift /silent")
  names+=("vormlift /silent, one empty job")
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
    printf '%-60s %8.3f ms per run\n' "$name" "$(awk -v t=$((end - start)) -v n="$runs" 'BEGIN { print t / n / 1000000 }')"
  }
  cd "$work"
  measure "program that does nothing" "$nothing"
  if [[ -n $linked ]]; then measure "program that does nothing, linked like vormlift" "$linked"; fi
  measure "vormlift /silent, one empty job" "$work/vormlift" /silent
  if [[ -n $eager ]]; then
    measure "same, with $eager loaded at start-up" env LD_PRELOAD="$eager" "$work/vormlift" /silent
  fi
fi
