#!/usr/bin/env bash
# Unpacks the Debian package of build/packages/linux into a scratch root (dpkg -x, nothing is
# installed on this machine) and runs the demo job with the program from there, started
# through a link in the demo folder (the link's folder is the program's folder). Fails when
# the job did not do what the demo shows, or the package misses a file.
set -euo pipefail
cd "$(dirname "$0")/.."
package=$(ls build/packages/linux/vormlift_*_amd64.deb)
scratch=build/package-check
rm -rf "$scratch"
mkdir -p "$scratch/root" "$scratch/bin"
dpkg -x "$package" "$scratch/root"
for file in usr/bin/vormlift usr/share/man/man1/vormlift.1.gz usr/share/doc/vormlift/Vormlift.Help.html \
            usr/share/doc/vormlift/README.md; do
  [[ -f $scratch/root/$file ]] || { echo "missing in the package: /$file"; exit 1; }
done

demo=$scratch/demo
cp -r examples/. "$demo/"
python3 - "$demo/Erweiterungen.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    archive.writestr("erweiterungen/", "")
    archive.writestr("erweiterungen/bericht.txt", "Berichts-Modul 2.0\n")
PY
ln -s "$PWD/$scratch/root/usr/bin/vormlift" "$demo/vormlift"
# The release notes are opened at the end: a stand-in notes what it was given.
printf '#!/bin/sh\nprintf "%%s" "$1" > "%s/opened.txt"\n' "$PWD/$scratch" > "$scratch/bin/xdg-open"
chmod +x "$scratch/bin/xdg-open"

version=$("$demo/vormlift" --version)
status=0
(cd "$demo" && env -u DISPLAY PATH="$PWD/../bin:$PATH" ./vormlift /silent /log ./demo.log </dev/null) || status=$?
fail() { echo "package check: $1"; cat "$demo/demo.log"; exit 1; }
((status == 0)) || fail "exit code $status"
[[ -f $demo/MeineApp/Versionshinweise.txt && -f $demo/MeineApp/erweiterungen/bericht.txt ]] || fail "not updated"
[[ ! -e $demo/Temp && ! -e $demo/Erweiterungen.zip && ! -e $demo/MeineApp/einstellungen.alt.ini ]] ||
  fail "left over what the job deletes"
for _ in $(seq 50); do [[ -f $scratch/opened.txt ]] && break; sleep 0.1; done
[[ $(cat "$scratch/opened.txt" 2>/dev/null) == "$PWD/$demo/MeineApp/Versionshinweise.txt" ]] ||
  fail "the release notes were not opened"
grep -q "Ende: Exit-Code 0" "$demo/demo.log" || fail "the log has no end line"
echo "The package runs the demo: $version, $(dpkg-deb -f "$package" Depends)"
