#!/usr/bin/env bash
# Installs the Debian packages that building and testing need; skips what is there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config dpkg-dev
  libxml2-dev libicu-dev zlib1g-dev libssl-dev libgtest-dev googletest libx11-dev libxres-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 libz-mingw-w64-dev
  wine64 xvfb xdotool imagemagick xauth
  python3 zip unzip libarchive-tools clang-14 libclang-rt-14-dev
  libgtk-3-0 libnotify4 dbus-daemon dbus-bin notification-daemon hyperfine
  e2fsprogs xfsprogs lintian
  libdeflate-dev make
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
