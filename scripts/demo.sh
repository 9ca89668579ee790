#!/usr/bin/env bash
# Installs what is missing, builds the Linux program and runs the example update:
# a small application folder, a job file beside the program, and a run without arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh linux vormlift >/dev/null

demo=build/demo
rm -rf "$demo"
mkdir -p "$demo"
cp -r examples/. "$demo/"
cp build/linux/vormlift "$demo/"

listing() { (cd "$demo" && find . -path ./vormlift -prune -o -type f -print | sort | while read -r f; do
  printf '%-40s %s\n' "$f" "$(head -c 60 "$f" | tr '\n' ' ')"; done); }

echo "== Before: $demo"
listing > "$demo.before"
cat "$demo.before"
echo
echo "== Running: (cd $demo && ./vormlift)"
(cd "$demo" && ./vormlift) || true
echo
echo "== After"
listing > "$demo.after"
cat "$demo.after"
echo
echo "== What changed"
diff "$demo.before" "$demo.after" || true
