#!/usr/bin/env bash
# Installs what is missing, builds Linux, Linux with sanitizers, Windows x64 and Windows x86,
# and runs every test: Linux natively, Windows x64 under Wine; Windows x86 is compiled only.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

export VORMLIFT_WINEPREFIX=${VORMLIFT_WINEPREFIX:-$PWD/build/wineprefix}
jobs=${VORMLIFT_JOBS:-2}

for target in linux asan win64 win32; do
  echo "== Building $target"
  scripts/build.sh "$target" -j"$jobs" | tail -n 1
done

# Start Wine once, so the tests do not each pay for it.
scripts/wine-run.sh cmd /c exit >/dev/null 2>&1 || true
/usr/lib/wine/wineserver -p 120 >/dev/null 2>&1 || true

status=0
for target in linux asan win64; do
  echo "== Testing $target"
  (cd "build/$target" && ctest -j"$jobs" --output-on-failure --timeout 600) || status=1
done
echo "== Windows x86: built, not run (this machine cannot run 32-bit programs)"
ls -l build/linux/vormlift build/win64/Vormlift.exe build/win32/Vormlift.exe
exit $status
