#!/usr/bin/env bash
# Configures and builds one target into build/NAME: linux, win64, win32 or asan.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: build.sh linux|win64|win32|asan [ninja targets...]}
shift
case $target in
  linux) options=() ;;
  asan) options=(-DVORMLIFT_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug) ;;
  win64) triplet=x86_64-w64-mingw32 ;;
  win32) triplet=i686-w64-mingw32 ;;
  *) echo "unknown target: $target" >&2; exit 2 ;;
esac
if [[ $target == win* ]]; then
  # libdeflate for MinGW, built once from Debian's source package and then taken from the cache.
  libdeflate=$(scripts/build-libdeflate.sh "$triplet")
  options=(-DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$triplet.cmake" -DVORMLIFT_LIBDEFLATE_ROOT="$libdeflate")
fi
# VORMLIFT_DEBUG_INFO=lines compiles with line tables only (-g1): a third less compile time,
# and stack traces still name files and lines. Read when a build directory is first configured.
if [[ ${VORMLIFT_DEBUG_INFO:-full} == lines ]]; then
  options+=("-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
            "-DCMAKE_C_FLAGS_DEBUG=-g1" "-DCMAKE_CXX_FLAGS_DEBUG=-g1")
fi
# A compiler cache, where one is installed, lets several checkouts of the tree share their builds.
if command -v ccache >/dev/null; then
  options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Debug information names the build directory; it may name another checkout's.
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
fi
# A build directory configured before libdeflate was built here learns where it is.
if [[ ! -f build/$target/build.ninja ]] ||
   { [[ -n ${libdeflate:-} ]] && ! grep -qxF "VORMLIFT_LIBDEFLATE_ROOT:PATH=$libdeflate" "build/$target/CMakeCache.txt"; }; then
  cmake -S . -B "build/$target" -G Ninja "${options[@]}" >/dev/null
fi
ninja -C "build/$target" "$@"
