#!/usr/bin/env bash
# The Debian package of the built tree: its control fields, its files (unpacked with dpkg-deb,
# not installed), and the unpacked program drawing its first frame.
# Usage: package.sh BUILD_DIR VERSION APP_ID
set -u
. "$(dirname "$0")/installed_tree.sh"
build=$1 version=$2 id=$3

must "cpack fails" "${CPACK:-cpack}" --config "$build/CPackConfig.cmake" -B "$work/out"
deb=$work/out/demo-gl_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
    ls "$work/out"
    fail "no package $(basename "$deb")"
    exit 1
fi
echo "      $(basename "$deb"): $(stat -c %s "$deb") bytes"

[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
[ "$(dpkg-deb -f "$deb" Section)" = graphics ] || fail "package section is not graphics"
# dpkg-shlibdeps found the libraries the program links; the X11 plugin and the toolkit's Russian
# translation are named by hand.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6openglwidgets6 libxcb1 qt6-qpa-plugins qt6-translations-l10n; do
    grep -qw "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
outside=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -vE '^\./(usr/)?$|^\./usr/' || true)
if [ -n "$outside" ]; then fail "files outside /usr: $outside"; fi

dpkg-deb -x "$deb" "$work/root"
check_installed_tree "$work/root/usr" "$version" "$id"
finish "$(basename "$deb")"
