#!/usr/bin/env bash
# Runs a Windows x64 program under Wine with a private prefix and no Wine chatter.
# The prefix lives in VORMLIFT_WINEPREFIX (default: ~/.cache/vormlift/wineprefix).
set -euo pipefail
export WINEPREFIX=${VORMLIFT_WINEPREFIX:-$HOME/.cache/vormlift/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  mkdir -p "$WINEPREFIX"
  /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
fi
exec /usr/lib/wine/wine64 "$@"
