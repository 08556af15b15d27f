#!/usr/bin/env bash
# Unpacks the Debian package into a scratch root and checks what a user gets:
# the files where the desktop and man look for them, validators content, and
# the program starting from there with the system's libraries alone.
# Usage: installed_package_test.sh PACKAGE.deb
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
deb=$(realpath "$1")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
version=$(dpkg-deb -f "$deb" Version)
failed=0
fail() { echo "FAIL: $*"; failed=1; }

metainfo=usr/share/metainfo/org.example.zephtora.Zephtora.metainfo.xml
for path in usr/bin/zephtora usr/share/applications/zephtora.desktop \
            usr/share/icons/hicolor/scalable/apps/zephtora.svg usr/share/man/man1/zephtora.1.gz \
            "$metainfo" usr/share/doc/zephtora/copyright usr/share/doc/zephtora/changelog.gz; do
    [ -f "$root/$path" ] || fail "the package lacks /$path"
done
# The trend plot's plugin, where the program looks for it: the install's
# library folder (lib/<multiarch>/zephtora), loaded on first use.
plugins=("$root"/usr/lib/*/zephtora/lib*.so "$root"/usr/lib/zephtora/lib*.so)
trend=$(printf '%s\n' "${plugins[@]}" | grep '/libzt_trend_plugin\.so$' || true)
[ -n "$trend" ] && [ -f "$trend" ] ||
    fail "the package lacks the trend plugin lib/zephtora/libzt_trend_plugin.so"
[ "$failed" -eq 0 ] || exit 1

# Dependencies come from dpkg-shlibdeps: the Qt and FFTW the program links,
# and Qt Charts for the trend plugin.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6network6 libfftw3-double3 libzip4 libqt6charts6; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done

desktop-file-validate "$root/usr/share/applications/zephtora.desktop" ||
    fail "desktop-file-validate refused the entry"
appstreamcli validate --no-net "$root/$metainfo" || fail "appstreamcli refused the metainfo"
grep -q "<release version=\"$version\"" "$root/$metainfo" ||
    fail "the metainfo's release is not $version"
grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    "$root/usr/share/doc/zephtora/copyright" || fail "copyright is not machine-readable"
grep -q "^License: GPL-3.0-or-later" "$root/usr/share/doc/zephtora/copyright" ||
    fail "copyright does not name GPL-3.0-or-later"

# The program as installed: no library path of a build tree, no display.
run() { env -u LD_LIBRARY_PATH -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen \
            XDG_RUNTIME_DIR="$root" "$root/usr/bin/zephtora" "$@"; }
missing=$(env -u LD_LIBRARY_PATH ldd "$root/usr/bin/zephtora" | grep "not found" || true)
[ -z "$missing" ] || fail "libraries not found: $missing"
existing=()
for plugin in "${plugins[@]}"; do [ -f "$plugin" ] && existing+=("$plugin"); done
"$here/linked_libraries_test.sh" "$root/usr/bin/zephtora" "${existing[@]}" ||
    fail "the installed program's libraries"
shown=$(run --version) || fail "zephtora --version exited with $?"
[ "$shown" = "zephtora $version" ] || fail "zephtora --version said \"$shown\", not \"zephtora $version\""
ports=$(run --list-ports) || fail "zephtora --list-ports exited with $?"
grep -q "simulated converter" <<<"$ports" || fail "--list-ports did not list the simulated converter: $ports"

"$here/man_page_test.sh" "$root/usr/bin/zephtora" "$root/usr/share/man/man1/zephtora.1.gz" ||
    fail "the installed manual page"

[ "$failed" -eq 0 ] && echo "installed package: $(basename "$deb") unpacks, validates and runs"
exit "$failed"
