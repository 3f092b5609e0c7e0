#!/usr/bin/env bash
# Builds the Debian package from this build folder, unpacks it into a throwaway
# root and checks what an installation would hold: the menu entry and the
# metainfo validate, the icon is in the hicolor theme, the dependencies are
# known to dpkg and the installed program answers --version.
#   test_package.sh BUILD_DIR VERSION
set -euo pipefail
build="$1"
version="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for tool in desktop-file-validate appstreamcli dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps --test"; exit 1; }
done

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb="$work/out/tovalen_${version}_amd64.deb"
[[ -f "$deb" ]] || { echo "no $deb"; ls "$work/out"; exit 1; }

depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
# dpkg-shlibdeps ran: the Qt libraries are among the dependencies.
grep -q 'libqt6core6' <<<"$depends" || { echo "no shared library dependencies"; exit 1; }
# Every dependency is a package the archive knows (installed here, as the build needs them).
for dep in $(tr ',' '\n' <<<"$depends" | sed 's/(.*)//; s/|.*//; s/ //g'); do
  dpkg-query -W "$dep" >/dev/null 2>&1 || { echo "dependency $dep is unknown here"; exit 1; }
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/org.tovalen.Tovalen.desktop"
appstreamcli validate --no-net --explain "$root/usr/share/metainfo/org.tovalen.Tovalen.metainfo.xml"
for icon in scalable/apps/org.tovalen.Tovalen.svg 48x48/apps/org.tovalen.Tovalen.png \
            256x256/apps/org.tovalen.Tovalen.png; do
  [[ -s "$root/usr/share/icons/hicolor/$icon" ]] || { echo "icon $icon missing"; exit 1; }
done
grep -qx 'Exec=tovalen --send %F' "$root/usr/share/applications/org.tovalen.Tovalen.desktop"

answer="$("$root/usr/bin/tovalen" --version)"
[[ "$answer" == "Tovalen $version" ]] || { echo "--version said: $answer"; exit 1; }
answer="$("$root/usr/bin/tovalen-cli" --version)"
[[ "$answer" == "tovalen-cli $version" ]] || { echo "tovalen-cli --version said: $answer"; exit 1; }
echo "package $deb is sound"
