#!/usr/bin/env bash
# Builds libdeflate as a static library for one MinGW target from Debian's source package and
# keeps it in a cache; prints the folder it was installed into (include/, lib/libdeflate.a).
# Usage: scripts/build-libdeflate.sh x86_64-w64-mingw32|i686-w64-mingw32
# The cache is VORMLIFT_DEPS_CACHE (default: ~/.cache/vormlift/deps); a finished build there is
# used as it is. The source comes through apt from the system's own Debian archive, with a
# source list of its own in the cache: the system's apt configuration stays as it is.
set -euo pipefail
triplet=${1:?usage: build-libdeflate.sh x86_64-w64-mingw32|i686-w64-mingw32}
case $triplet in
  x86_64-w64-mingw32 | i686-w64-mingw32) ;;
  *) echo "unknown target: $triplet" >&2; exit 2 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${VORMLIFT_DEPS_CACHE:-$HOME/.cache/vormlift/deps}
# The version the Linux build links (libdeflate-dev), so both platforms inflate alike.
version=$(dpkg-query -W -f='${Version}' libdeflate-dev 2>/dev/null || true)
[[ -n $version ]] || { echo "libdeflate-dev is not installed (scripts/install-deps.sh)" >&2; exit 1; }
upstream=${version%-*}
upstream=${upstream#*:}
prefix=$cache/libdeflate-$version-$triplet
if [[ -f $prefix/lib/libdeflate.a && -f $prefix/include/libdeflate.h ]]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache"
exec 9>"$cache/libdeflate.lock"
flock 9  # several builds may start at once
if [[ -f $prefix/lib/libdeflate.a && -f $prefix/include/libdeflate.h ]]; then
  echo "$prefix"
  exit 0
fi

source_dir=$cache/libdeflate-$upstream
if [[ ! -f $source_dir/CMakeLists.txt ]]; then
  # deb-src lines for the suites the system installs its packages from, read from its own
  # sources (one-line and deb822 form), into a source list used for this fetch alone.
  apt_dir=$cache/apt
  mkdir -p "$apt_dir/lists/partial"
  python3 - "$apt_dir/sources.list" <<'EOF'
import glob, re, sys
lines = []
def add(uri, suite, components, signed):
    option = f"[signed-by={signed}] " if signed else ""
    line = f"deb-src {option}{uri} {suite} {' '.join(components)}"
    if line not in lines:
        lines.append(line)
for path in glob.glob("/etc/apt/sources.list") + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    for raw in open(path, encoding="utf-8"):
        match = re.match(r"\s*deb\s+(\[[^\]]*\]\s+)?(\S+)\s+(\S+)\s+(.+)", raw)
        if match:
            signed = re.search(r"signed-by=(\S+?)[\s\]]", match.group(1) or "")
            add(match.group(2), match.group(3), match.group(4).split(), signed.group(1) if signed else None)
for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    for stanza in open(path, encoding="utf-8").read().split("\n\n"):
        fields = {}
        for raw in stanza.splitlines():
            if ":" in raw and not raw.startswith("#") and not raw.startswith(" "):
                key, value = raw.split(":", 1)
                fields[key.strip().lower()] = value.strip()
        if "deb" not in fields.get("types", "").split() or fields.get("enabled", "yes") == "no":
            continue
        for uri in fields.get("uris", "").split():
            for suite in fields.get("suites", "").split():
                add(uri, suite, fields.get("components", "").split(), fields.get("signed-by"))
open(sys.argv[1], "w", encoding="utf-8").write("\n".join(lines) + "\n")
EOF
  apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
               -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=")
  apt-get "${apt_options[@]}" -qq update >&2
  fetch=$(mktemp -d "$cache/fetch.XXXXXX")
  # apt checks the files against the archive's signed lists; dpkg-source unpacks them.
  (cd "$fetch" && apt-get "${apt_options[@]}" -qq source --only-source "libdeflate=$version" >&2)
  rm -rf "$source_dir"
  mv "$fetch/libdeflate-$upstream" "$source_dir"
  rm -rf "$fetch"
fi

# Debian's version has a Makefile alone; built out of a copy, as it puts its objects beside the
# sources. For a MinGW compiler it names the static library libdeflatestatic.lib.
build_dir=$cache/build-libdeflate-$version-$triplet
rm -rf "$build_dir"
cp -r "$source_dir" "$build_dir"
make -C "$build_dir" -j"${VORMLIFT_JOBS:-2}" CC="$triplet-gcc-posix" AR="$triplet-ar" libdeflatestatic.lib >&2
rm -rf "$prefix"
mkdir -p "$prefix/lib" "$prefix/include"
cp "$build_dir/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
cp "$build_dir/libdeflate.h" "$prefix/include/"
rm -rf "$build_dir"
echo "$prefix"
