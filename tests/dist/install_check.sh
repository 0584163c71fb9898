#!/usr/bin/env bash
# What `cmake --install` puts in place, staged under a temporary folder: the program, which runs
# from there; a desktop entry and metainfo that the desktop's own validators accept; the icon at
# every size the entry's Icon= names; the manual page.
set -euo pipefail
build=$1
stage=$(mktemp -d /tmp/glimra-install.XXXXXX)
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
usr="$stage/usr"

# The program, and the version that the metainfo's newest release names.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$usr/bin/glimra" --version) ||
    fail "the installed program does not answer --version"
metainfo=$(echo "$usr"/share/metainfo/*.metainfo.xml)
[ -f "$metainfo" ] || fail "no metainfo file"
release=$(grep -o '<release version="[^"]*"' "$metainfo" | head -1 | cut -d'"' -f2)
[ "$version" = "glimra $release" ] || fail "the program says '$version', the metainfo's release is $release"

# The desktop entry: valid, found by the metainfo, starting the installed program.
desktop=$(echo "$usr"/share/applications/*.desktop)
[ -f "$desktop" ] || fail "no desktop entry"
desktop-file-validate "$desktop" || fail "desktop-file-validate refuses $(basename "$desktop")"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli refuses $(basename "$metainfo")"
grep -q "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $(basename "$desktop")"
# By its full path, which KWin needs to give the program its screenshot interface.
exec_line=$(grep '^Exec=' "$desktop" | cut -d= -f2 | cut -d' ' -f1)
[ "$exec_line" = /usr/bin/glimra ] && [ -x "$stage$exec_line" ] ||
    fail "Exec=$exec_line is not the installed program's path"
grep -qx 'StartupNotify=false' "$desktop" || fail "the entry asks for startup notification"

# The icon: a PNG of each size in the hicolor theme, and a scalable one.
icon=$(grep '^Icon=' "$desktop" | cut -d= -f2)
png_size() { # width x height from the PNG header
    local header
    header=$(od -An -tx1 -j12 -N12 "$1" | tr -d ' \n')
    [ "${header:0:8}" = 49484452 ] || return 1 # IHDR
    echo "$((16#${header:8:8}))x$((16#${header:16:8}))"
}
for size in 16 22 24 32 48 64 128 256; do
    file="$usr/share/icons/hicolor/${size}x${size}/apps/$icon.png"
    [ "$(png_size "$file" 2>/dev/null)" = "${size}x${size}" ] || fail "no ${size}x${size} PNG icon $icon"
done
grep -q '<svg' "$usr/share/icons/hicolor/scalable/apps/$icon.svg" || fail "no scalable icon"

# The manual page, compressed, for this version.
gzip -dc "$usr/share/man/man1/glimra.1.gz" | grep -q "^\.TH GLIMRA 1 .*${version#glimra }" ||
    fail "no manual page for this version"

echo "install check: $(cd "$stage" && find . -type f | wc -l) files staged; entry, metainfo and icons valid"
