#!/usr/bin/env bash
# Unpacks the Debian package of build/packages/linux into a scratch root (dpkg -x, nothing is
# installed on this machine) and runs the demo job with the program from there, started
# through a link in the demo folder (the link's folder is the program's folder). Fails when
# the job did not do what the demo shows, or the package misses a file. Then checks the package
# with lintian (no error, no warning), the manual page's German hyphenation, the help question
# of the unpacked program (its installed document, nothing written beside it) and the layout
# of the Windows archives that build/packages holds.
set -euo pipefail
cd "$(dirname "$0")/.."
package=$(ls build/packages/linux/vormlift_*_amd64.deb)
scratch=build/package-check
rm -rf "$scratch"
mkdir -p "$scratch/root" "$scratch/bin"
dpkg -x "$package" "$scratch/root"
for file in usr/bin/vormlift usr/share/man/man1/vormlift.1.gz usr/share/doc/vormlift/Vormlift.Help.html \
            usr/share/doc/vormlift/README.md usr/share/doc/vormlift/copyright \
            usr/share/doc/vormlift/changelog.Debian.gz usr/share/lintian/overrides/vormlift; do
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

# lintian: every error and warning fails; what the overrides pass over has its reason there.
lintian --fail-on error,warning --display-level ">=warning" "$package" || { echo "package check: lintian"; exit 1; }

# The manual page hyphenates German words by German rules: rendered at every width from 12 to
# 40 columns, each of these words breaks only where German allows (English patterns broke
# "Programmverze-ichnis"), and breaks at least once, so the check sees hyphenation at work.
python3 - "$scratch/root/usr/share/man/man1/vormlift.1.gz" <<'PY'
import gzip, os, re, subprocess, sys, tempfile
page = gzip.open(sys.argv[1]).read().decode()
preamble = page[:page.index(".SH ")]
allowed = {
    "Programmverzeichnis": {"Pro", "Programm", "Programmver", "Programmverzeich"},
    "Standardfehlerausgabe": {"Stan", "Standard", "Standardfeh", "Standardfehler", "Standardfehleraus",
                              "Standardfehlerausga"},
    "Versionsressourcen": {"Ver", "Versi", "Versions", "Versionsres", "Versionsressour"},
}
with tempfile.NamedTemporaryFile("w", suffix=".1", delete=False) as probe:
    probe.write(preamble + ".SH PROBE\n" + "".join(".PP\n%s\n" % word for word in allowed))
broken = {word: set() for word in allowed}
for width in range(12, 41):
    env = dict(os.environ, MANWIDTH=str(width), LANG="C.UTF-8")
    text = subprocess.run(["man", "-l", probe.name], env=env, capture_output=True, check=True).stdout.decode()
    for first in re.findall(r"(\w+)\u2010\n", text):
        for word in allowed:
            if word.startswith(first):
                broken[word].add(first)
os.unlink(probe.name)
for word, places in broken.items():
    wrong = places - allowed[word]
    if wrong or not places:
        sys.exit("package check: the manual page hyphenates %s as %s" % (word, sorted(places)))
PY

# The help question of the program as the package installs it: the installed document opens,
# nothing is written beside the program; with nothing to open it, a message says where it lies.
python3 - "$scratch" <<'PY'
import os, pty, select, sys, time
scratch = os.path.abspath(sys.argv[1])
program = os.path.join(scratch, "root/usr/bin/vormlift")
document = os.path.realpath(os.path.join(scratch, "root/usr/share/doc/vormlift/Vormlift.Help.html"))
def ask(path, typed):
    """Runs the program without a job file on a terminal of its own, types `typed` once it
    asks, and returns its exit code and standard error."""
    errors = os.path.join(scratch, "help-stderr.txt")
    pid, terminal = pty.fork()
    if pid == 0:
        os.dup2(os.open(errors, os.O_WRONLY | os.O_CREAT | os.O_TRUNC), 2)
        os.chdir(scratch)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        os.execve(program, [program], dict(env, PATH=path))
    shown = b""
    while b"[J]a" not in shown:
        ready, _, _ = select.select([terminal], [], [], 30)
        if not ready:
            sys.exit("package check: no help question: %r" % shown)
        shown += os.read(terminal, 1024)
    os.write(terminal, typed)
    # The program's end, for at most a minute; the terminal is read meanwhile so it never blocks.
    deadline = time.monotonic() + 60
    open_terminal = True
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            break
        if open_terminal and select.select([terminal], [], [], 0.1)[0]:
            try:
                open_terminal = bool(os.read(terminal, 1024))
            except OSError:
                open_terminal = False  # its last holder has gone
        elif not open_terminal:
            time.sleep(0.1)
    else:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        sys.exit("package check: the program did not end after the help question")
    os.close(terminal)
    return os.waitstatus_to_exitcode(status), open(errors).read()
opened = os.path.join(scratch, "opened.txt")
if os.path.exists(opened):
    os.unlink(opened)
code, _ = ask(os.path.join(scratch, "bin"), b"j\n")
for _ in range(100):
    if os.path.exists(opened) and os.path.getsize(opened):
        break
    select.select([], [], [], 0.1)
if code != 1 or open(opened).read() != document:
    sys.exit("package check: the help question did not open the installed document (%d)" % code)
if os.path.exists(os.path.join(scratch, "root/usr/bin/Vormlift.Help.html")):
    sys.exit("package check: the help question wrote beside the program")
empty = os.path.join(scratch, "no-programs")
os.makedirs(empty, exist_ok=True)
code, errors = ask(empty, b"j\n\n")
if code != 1 or "xdg-open" not in errors or document not in errors:
    sys.exit("package check: nothing said that the help could not be opened: %r" % errors)
PY

# The Windows archives: everything in one folder named like the archive, the licence with it.
for archive in build/packages/win*/Vormlift-*.zip; do
  [[ -f $archive ]] || continue
  top=$(basename "$archive" .zip)
  entries=$(zipinfo -1 "$archive")
  if grep -v "^$top/" <<<"$entries"; then echo "package check: $archive has entries outside $top/"; exit 1; fi
  for file in Vormlift.exe Vormlift.Help.html LICENSE.txt; do
    grep -qx "$top/$file" <<<"$entries" || { echo "package check: $archive misses $top/$file"; exit 1; }
  done
done
echo "The packages pass lintian, the manual page's hyphenation and the help question checks"
