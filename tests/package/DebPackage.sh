#!/usr/bin/env bash
# The Debian package: built by cpack from a built release folder, unpacked with dpkg-deb;
# the program in it must answer --version without a display, its control fields must name
# what it needs, and its desktop entry, metainfo and icons must pass the desktop's checks.
#   DebPackage.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
id=de.zelvano.Motivo

(cd "$build" && cpack -G DEB -B "$work/cpack" >"$work/cpack.log" 2>&1) ||
    fail "cpack: $(cat "$work/cpack.log")"
deb=$(echo "$work"/cpack/motivo_*_amd64.deb)
[ -f "$deb" ] || fail "no package: $(ls "$work/cpack")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = motivo ] || fail "Package: $(field Package)"
[ "$(field Version)" = 1.0 ] || fail "Version: $(field Version)"
[ "$(field Section)" = graphics ] || fail "Section: $(field Section)"
[ "$(field Maintainer)" = Zelvano ] || fail "Maintainer: $(field Maintainer)"
# The libraries come from dpkg-shlibdeps; the image format plugins are loaded at run time.
depends=", $(field Depends),"
for p in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 \
    qt6-image-formats-plugins; do
    [[ $depends == *", $p"[\ ,]* ]] || fail "Depends lacks $p: $depends"
done
[[ $(field Recommends) == *qt6-translations-l10n* ]] || fail "Recommends: $(field Recommends)"

# Exactly the program and its desktop files, nothing from the build or the tests.
expected="./usr/bin/motivo
./usr/share/applications/$id.desktop
./usr/share/icons/hicolor/scalable/apps/$id.svg
./usr/share/metainfo/$id.metainfo.xml"
for size in 16 32 48 64 128 256; do
    expected+=$'\n'"./usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
done
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
[ "$files" = "$(sort <<<"$expected")" ] || fail "package files differ:
$(diff <(sort <<<"$expected") - <<<"$files")"

root=$work/root
dpkg-deb -x "$deb" "$root"

# The unpacked program against the system's Qt, with no display at all.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/motivo" --version) ||
    fail "motivo --version ended with $?"
[ "$version" = "Zelvano Motivo 1.0" ] || fail "motivo --version printed: $version"

for size in 16 32 48 64 128 256; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png
    [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "$png is not $size pixels"
done

desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" || fail "metainfo"
# The metainfo, its desktop entry and its icon as the software centre finds them together.
appstreamcli validate-tree --no-net "$root" || fail "installed tree"
echo "Debian package: passed"
