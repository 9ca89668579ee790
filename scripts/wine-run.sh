#!/usr/bin/env bash
# Runs a Windows x64 program under Wine with a private prefix and no Wine chatter.
# The prefix lives in VORMLIFT_WINEPREFIX (default: ~/.cache/vormlift/wineprefix).
set -euo pipefail
export WINEPREFIX=${VORMLIFT_WINEPREFIX:-$HOME/.cache/vormlift/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine=/usr/lib/wine/wine64
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  mkdir -p "$WINEPREFIX"
  "$wine" wineboot -i </dev/null >/dev/null 2>&1 || true
fi
# Keep one server with its helper processes running for the prefix, started apart from the
# caller's pipes: a helper that inherited them would keep a test runner waiting for their end.
# A running server works in a folder named after the prefix's device and inode.
server=server-$(stat -c %D "$WINEPREFIX")-$(printf '%x' "$(stat -c %i "$WINEPREFIX")")
running=
for pid in $(pgrep -x wineserver64 || true); do
  [[ $(readlink "/proc/$pid/cwd" 2>/dev/null) == */"$server" ]] && running=yes
done
# The server's desktop stays on the X display it was started with: a program on another
# display (each test with a screen has an Xvfb of its own) could make no window there.
display_record=$WINEPREFIX/.display-of-server
if [[ -n $running && $(cat "$display_record" 2>/dev/null) != "${DISPLAY:-}" ]]; then
  /usr/lib/wine/wineserver -k </dev/null >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -w </dev/null >/dev/null 2>&1 || true
  running=
fi
if [[ -z $running ]]; then
  printf '%s' "${DISPLAY:-}" > "$display_record"
  /usr/lib/wine/wineserver -p 600 </dev/null >/dev/null 2>&1 || true
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
fi
exec "$wine" "$@"
