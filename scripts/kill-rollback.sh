#!/usr/bin/env bash
# Kills a job that rolls back at random moments and checks the application folder after each
# next start: scripts/kill-rollback.sh linux|win64 [MOMENTS] [--seed N]. Builds what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
platform=${1:-linux}
shift || true
scripts/build.sh "$platform" vormlift -j2 >/dev/null
export PYTHONDONTWRITEBYTECODE=1
if [[ $platform == win64 ]]; then
  export VORMLIFT_PROGRAM=$PWD/build/win64/Vormlift.exe VORMLIFT_WINE_RUN=$PWD/scripts/wine-run.sh
  export VORMLIFT_WINEPREFIX=${VORMLIFT_WINEPREFIX:-$PWD/build/wineprefix}
else
  export VORMLIFT_PROGRAM=$PWD/build/linux/vormlift
fi
cd tests/e2e
exec python3 kill_rollback.py "$@"
