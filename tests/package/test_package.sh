#!/usr/bin/env bash
# Builds the Debian package from this build folder and checks it as a Debian maintainer would:
#  - lintian finds no error and no warning;
#  - the dependencies: shared libraries from dpkg-shlibdeps, the SQLite driver hard, what the program runs
#    without (codecs, image formats, a font) only recommended, every one a package dpkg knows;
#  - unpacked into a throwaway root: the menu entry and the metainfo validate, the icon is in the hicolor theme,
#    the manual pages pass groff with every warning on, the copyright file is machine-readable, the changelog's
#    latest entry is this version, the bash completion parses, both programs answer --version;
#  - both programs, and a test program of this build, carry Debian's hardening (readelf and hardening-check; Debian
#    12's flags have no control flow protection, so that is not asked);
#  - where the machine allows it (root, apt, unshare): apt installs the package with its dependencies alone, the
#    program starts as a plain user inside a network namespace of its own and makes its program folder, ends on
#    SIGTERM, and apt removes the package leaving none of its files.
#   test_package.sh BUILD_DIR VERSION [TEST_PROGRAM]
set -euo pipefail
build="$1"
version="$2"
test_program="${3:-}"
hardening_probe="${4:-}"
work="$(mktemp -d)"
home=""
cleanup() {
  rm -rf "$work"
  [[ -z "$home" ]] || rm -rf "$home"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

for tool in desktop-file-validate appstreamcli dpkg-deb lintian groff readelf hardening-check; do
  command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/install-deps --test"
done

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb="$work/out/tovalen_${version}_amd64.deb"
[[ -f "$deb" ]] || { ls "$work/out"; fail "no $deb"; }

# lintian: nothing at the levels error and warning. Its informational tags are shown but do not fail the test.
echo "--- lintian"
lintian --display-info --fail-on error,warning "$deb" || fail "lintian found errors or warnings (above)"

echo "--- dependencies"
depends="$(dpkg-deb -f "$deb" Depends)"
recommends="$(dpkg-deb -f "$deb" Recommends)"
echo "Depends: $depends"
echo "Recommends: $recommends"
grep -q 'libqt6core6' <<<"$depends" || fail "no shared library dependencies (dpkg-shlibdeps did not run)"
grep -q 'libqt6sql6-sqlite' <<<"$depends" || fail "the SQLite driver is not a dependency"
for optional in gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav fonts-dejavu-core \
                qt6-image-formats-plugins; do
  grep -q "$optional" <<<"$recommends" || fail "$optional is not recommended"
  ! grep -q "$optional" <<<"$depends" || fail "$optional is a hard dependency, but the program runs without it"
done
# Every relation names a package the archive knows (installed here, as the build needs them).
for dep in $(tr ',' '\n' <<<"$depends, $recommends" | sed 's/(.*)//; s/|.*//; s/ //g'); do
  dpkg-query -W "$dep" >/dev/null 2>&1 || fail "dependency $dep is unknown here"
done

echo "--- contents"
root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/org.tovalen.Tovalen.desktop"
appstreamcli validate --no-net --explain "$root/usr/share/metainfo/org.tovalen.Tovalen.metainfo.xml"
grep -q '<project_license>Apache-2.0</project_license>' "$root/usr/share/metainfo/org.tovalen.Tovalen.metainfo.xml" \
  || fail "the metainfo does not name the licence"
for icon in scalable/apps/org.tovalen.Tovalen.svg 48x48/apps/org.tovalen.Tovalen.png \
            256x256/apps/org.tovalen.Tovalen.png; do
  [[ -s "$root/usr/share/icons/hicolor/$icon" ]] || fail "icon $icon missing"
done

for page in tovalen tovalen-cli; do
  gz="$root/usr/share/man/man1/$page.1.gz"
  [[ -s "$gz" ]] || fail "no manual page $page(1)"
  # -ww: every warning; -z: no output, only the diagnostics. Any diagnostic is a fault of the page.
  zcat "$gz" | LC_ALL=C.UTF-8 groff -man -ww -z -t 2>"$work/groff.log" || fail "groff failed on $page(1)"
  [[ ! -s "$work/groff.log" ]] || { cat "$work/groff.log"; fail "groff warns about $page(1)"; }
  zcat "$gz" | grep -q "^$(sed 's/-/\\\\-/g' <<<"$page") \\\\- " || fail "$page(1) has no NAME line for whatis"
done

doc="$root/usr/share/doc/tovalen"
head -1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "the copyright file is not in the machine-readable format"
grep -qx 'License: Apache-2.0' "$doc/copyright" || fail "the copyright file does not name the licence"
zcat "$doc/changelog.gz" | head -1 | grep -q "^tovalen ($version) " || fail "the changelog does not start at $version"

completion="$root/usr/share/bash-completion/completions/tovalen-cli"
[[ -s "$completion" ]] || fail "no bash completion for tovalen-cli"
bash -n "$completion" || fail "the bash completion does not parse"
grep -q 'complete .*tovalen-cli' "$completion" || fail "the completion file registers nothing for tovalen-cli"

grep -qx 'Exec=tovalen --send %F' "$root/usr/share/applications/org.tovalen.Tovalen.desktop" \
  || fail "the menu entry does not start tovalen with the files it is given"

answer="$("$root/usr/bin/tovalen" --version)"
[[ "$answer" == "Tovalen $version" ]] || fail "--version said: $answer"
answer="$("$root/usr/bin/tovalen-cli" --version)"
[[ "$answer" == "tovalen-cli $version" ]] || fail "tovalen-cli --version said: $answer"

echo "--- hardening"
# Each check reads readelf's whole answer first: grep -q ending early would fail the pipe (pipefail).
# _FORTIFY_SOURCE replaces a libc call only where the compiler knows the buffer's size. Tovalen's programs leave
# strings and buffers to Qt and may make no such call, where hardening-check would read "only unprotected
# functions" as a failure; the probe, built with the same flags as every target, makes such calls, so there the
# checked versions must be found.
check_hardening() {
  local binary="$1" name="${1#"$root"}" header segments dynamic symbols
  header="$(readelf -hW "$binary")"
  segments="$(readelf -lW "$binary")"
  dynamic="$(readelf -dW "$binary")"
  symbols="$(readelf --dyn-syms -W "$binary")"
  grep -q 'Type:.*DYN' <<<"$header" || fail "$name is not position-independent"
  grep -q 'GNU_RELRO' <<<"$segments" || fail "$name has no RELRO segment"
  grep -Eq 'BIND_NOW|FLAGS.*[[:space:]]NOW' <<<"$dynamic" || fail "$name is not bound at start (BIND_NOW)"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$name has no stack protector"
  if [[ "${2:-}" == fortified ]]; then
    grep -Eq '__[a-z_]+_chk@' <<<"$symbols" || fail "$name calls no fortified function"
    hardening-check --nocfprotection "$binary" || fail "hardening-check refuses $name"
  else
    hardening-check --nocfprotection --nofortify "$binary" || fail "hardening-check refuses $name"
  fi
}
check_hardening "$root/usr/bin/tovalen-cli"
check_hardening "$root/usr/bin/tovalen"
[[ -n "$hardening_probe" ]] || fail "no hardening probe given"
check_hardening "$hardening_probe" fortified
# The tests run the code built as it is shipped.
[[ -z "$test_program" ]] || check_hardening "$test_program"

echo "--- apt install, start, remove"
skip() { echo "SKIP: $* (the checks above passed)"; echo "package $deb is sound"; exit 0; }
[[ $(id -u) -eq 0 ]] || skip "apt install not tried: it needs root"
command -v apt-get >/dev/null && command -v unshare >/dev/null && command -v runuser >/dev/null \
  || skip "apt install not tried: apt-get, unshare or runuser is missing"
# A Tovalen the machine's owner installed is not this test's to remove.
if dpkg-query -W -f='${db:Status-Status}' tovalen 2>/dev/null | grep -qv '^not-installed$'; then
  skip "apt install not tried: a tovalen package is already installed on this machine"
fi
unshare -n true 2>/dev/null || skip "apt install not tried: no network namespace can be made here"

apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -q "$@"; }
# With its dependencies alone: the recommended codecs, image formats and font are not needed to start.
apt_get install --no-install-recommends "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt install"; }
removed=0
remove() {
  ((removed)) || apt_get remove tovalen >"$work/apt-remove.log" 2>&1 || { cat "$work/apt-remove.log"; return 1; }
  removed=1
}
trap 'remove || true; cleanup' EXIT
[[ -x /usr/bin/tovalen && -f /usr/share/man/man1/tovalen.1.gz ]] || fail "apt install did not install the program"

home="$(mktemp -d)"
chown nobody: "$home"
# The installed program as a plain user with nothing but loopback, on the offscreen platform: it makes its
# program folder in the default place ($XDG_DATA_HOME/Tovalen) and its tables, and ends cleanly on SIGTERM.
# unshare, sh, setpriv and env each exec the next, so $program is the program's own process.
unshare -n sh -c '
  ip link set lo up 2>/dev/null || true
  exec setpriv --reuid=nobody --regid=nogroup --clear-groups -- env -i HOME="$1" PATH=/usr/bin:/bin \
    QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$1" /usr/bin/tovalen' start "$home" >"$work/run.log" 2>&1 &
program=$!
tables="$home/.local/share/Tovalen/Options.cds"
for _ in $(seq 1 120); do
  [[ -s "$tables" ]] && break
  kill -0 "$program" 2>/dev/null || { cat "$work/run.log"; fail "the installed program ended at start"; }
  sleep 0.5
done
[[ -s "$tables" ]] || { kill -KILL "$program"; cat "$work/run.log"; fail "no program folder after 60 s"; }
sleep 2
kill -0 "$program" 2>/dev/null || { cat "$work/run.log"; fail "the installed program ended on its own"; }
[[ "$(stat -c %U "$tables")" == nobody ]] || fail "the tables do not belong to the user who started the program"
kill -TERM "$program"
for _ in $(seq 1 60); do
  kill -0 "$program" 2>/dev/null || break
  sleep 0.5
done
if kill -0 "$program" 2>/dev/null; then
  kill -KILL "$program"
  fail "the installed program did not end within 30 s of SIGTERM"
fi
status=0
wait "$program" || status=$?
((status == 0)) || { cat "$work/run.log"; fail "the installed program ended with status $status on SIGTERM"; }
echo "the installed program started as nobody in a private network and ended on SIGTERM"

remove || fail "apt remove"
for f in $(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }'); do
  [[ ! -e "$f" ]] || fail "$f is still there after apt remove"
done
echo "apt installed and removed the package cleanly"
echo "package $deb is sound"
