#!/usr/bin/env bash
# Builds the packages from the build directories, building there only what is missing:
#   build/packages/linux/vormlift_VERSION-1_amd64.deb and vormlift.debug
#   build/packages/win64/Vormlift-VERSION-win64.zip   and Vormlift.exe.debug (one folder inside)
#   build/packages/win32/Vormlift-VERSION-win32.zip   and Vormlift.exe.debug
# The programs in the packages are stripped; each debug file is the one their debug link names.
# Then prints what each package holds and the size of each stripped program.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${VORMLIFT_JOBS:-2}
targets=("$@")
((${#targets[@]})) || targets=(linux win64 win32)

for target in "${targets[@]}"; do
  build=build/$target
  scripts/build.sh "$target" -j"$jobs" vormlift_stripped $([[ $target == linux ]] && echo vormlift_man_page vormlift_debian_files) \
    > "build/package-$target.log" 2>&1 || { tail -n 40 "build/package-$target.log"; exit 1; }
  rm -f "build/package-$target.log"
  rm -rf "$build/packages"
  (cd "$build" && cpack > cpack.log 2>&1) || { cat "$build/cpack.log"; exit 1; }
  out=build/packages/$target
  rm -rf "$out"
  mkdir -p "$out"
  cp "$build"/packages/*.deb "$build"/packages/*.zip "$out/" 2>/dev/null || true
  cp "$build"/*.debug "$out/"
  echo "== $target: $(cd "$out" && ls | tr "\n" " ")"
  for package in "$out"/*.deb "$out"/*.zip; do
    [[ -f $package ]] || continue
    case $package in
      *.deb) dpkg-deb -c "$package" | awk '{print "  " $3 "\t" $6}' ;;
      *.zip) unzip -l "$package" | awk 'NR > 3 && $4 != "" {print "  " $1 "\t" $4}' ;;
    esac
  done
  for program in "$build"/stripped/*; do
    echo "  stripped $(basename "$program"): $(stat -c %s "$program") bytes (unstripped $(stat -c %s "$build/$(basename "$program")"))"
  done
done
