#!/usr/bin/env bash
# Installs what is missing, builds the Linux program and runs the example update:
# a small application folder, a job file beside the program, and a run without arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
mkdir -p build
scripts/build.sh linux vormlift > build/demo-build.log 2>&1 || { cat build/demo-build.log; exit 1; }

demo=build/demo
rm -rf "$demo"
mkdir -p "$demo"
cp -r examples/. "$demo/"
cp build/linux/vormlift "$demo/"
# The update comes with an archive of plug-ins (directory entries first, as unpacking needs them).
python3 - "$demo/Erweiterungen.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    archive.writestr("erweiterungen/", "")
    archive.writestr("erweiterungen/bericht.txt", "Berichts-Modul 2.0\n")
    archive.writestr("erweiterungen/diagramm.txt", "Diagramm-Modul 2.0\n")
PY

listing() { (cd "$demo" && find . -path ./vormlift -prune -o -type f -print | sort | while read -r f; do
  printf '%-44s %s\n' "$f" "$(head -c 60 "$f" | tr -c '[:print:]' ' ')"; done); }

echo "== Before: $demo"
listing > "$demo.before"
cat "$demo.before"
echo
echo "== Running: (cd $demo && ./vormlift)   (its messages, if any, follow)"
(cd "$demo" && ./vormlift </dev/null) || true
echo
echo "== After"
listing > "$demo.after"
cat "$demo.after"
echo
echo "== What changed"
diff "$demo.before" "$demo.after" || true
