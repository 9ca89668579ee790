#!/usr/bin/env bash
# Builds one libFuzzer target (clang-14, AddressSanitizer, UndefinedBehaviorSanitizer) in
# build/fuzz and runs it on the tests' fixtures as seeds (among them tests/unzip/found/,
# archives that once showed a fault, and the ZIP64 archives: end records, extra fields, the
# marker sizes of a streamed zip, damaged ZIP64 records).
# Usage: scripts/fuzz.sh TARGET [SECONDS]
#   TARGET   unzip-reader (the ZIP reader on its own, each deflated entry also inflated whole),
#            unzip-action (the unzip action on the tests' in-memory file system, one worker
#            against three, entries inflated whole against every entry streamed) or pe (the PE version
#            reader and the version block parser) or signed (the key, signature, expiry and
#            sequence readers of signed job files)
#   SECONDS  how long to fuzz (default 60); new inputs stay in build/fuzz/TARGET-corpus.
#            0 or "replay": run every seed and every input of that corpus once and stop, as
#            the test command does.
# A finding leaves its input in build/fuzz/TARGET-artifacts/ and makes the script fail.
set -euo pipefail
usage="usage: $0 unzip-reader|unzip-action|pe|signed [SECONDS|replay]"
target=${1:?$usage}
seconds=${2:-60}
[[ $seconds == replay ]] && seconds=0
[[ $seconds =~ ^[0-9]+$ ]] || { echo "$usage" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VORMLIFT_FUZZ_BUILD:-$root/build/fuzz}

case $target in
  unzip-reader | unzip-action)
    fuzzer=unzip_${target#unzip-}_fuzzer
    dictionary=$root/fuzz/unzip_${target#unzip-}.dict
    seeds=$build/$target-seeds
    # Small fixtures only: the largest seed sets the longest input libFuzzer tries.
    options=(-max_len=70000 -timeout=20)
    ;;
  signed)
    fuzzer=signed_job_file_fuzzer
    dictionary=$root/fuzz/signed_job_file.dict
    seeds=$root/fuzz/signed_job_file_seeds
    options=(-max_len=4096 -timeout=10)
    ;;
  pe)
    fuzzer=pe_version_fuzzer
    dictionary=$root/fuzz/pe_version.dict
    seeds=$build/fuzz/pe_version_seeds
    options=(-max_len=65536 -timeout=10)
    ;;
  *) echo "unknown fuzz target: $target" >&2; echo "$usage" >&2; exit 2 ;;
esac

if [[ ! -f $build/build.ninja ]]; then
  CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DVORMLIFT_FUZZ=ON >/dev/null
fi
if [[ $target == pe ]]; then
  ninja -C "$build" -j2 "$fuzzer" pe_version_seeds >/dev/null
elif [[ $target == signed ]]; then
  ninja -C "$build" -j2 "$fuzzer" >/dev/null
else
  ninja -C "$build" -j2 "$fuzzer" >/dev/null
  fixtures=$build/unzip-fixtures
  python3 "$root/tests/unzip/make_archives.py" "$fixtures"
  rm -rf "$seeds"
  mkdir -p "$seeds"
  find "$fixtures" -name '*.zip' -size -70k \
    -exec sh -c 'for f; do cp "$f" "$0/$(basename "$(dirname "$f")")-$(basename "$f")"; done' "$seeds" {} +
fi

corpus=$build/$target-corpus
artifacts=$build/$target-artifacts
mkdir -p "$corpus" "$artifacts"
if ((seconds == 0)); then
  options+=(-runs=0)
else
  options+=(-max_total_time="$seconds")
fi
exec "$build/fuzz/$fuzzer" "${options[@]}" -rss_limit_mb=2048 -print_final_stats=1 -dict="$dictionary" \
  -artifact_prefix="$artifacts/" "$corpus" "$seeds"
