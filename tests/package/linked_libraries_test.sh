#!/usr/bin/env bash
# What the program maps at start: the libraries only a plugin of ours needs
# (Qt Charts and Qt's OpenGL modules for the trend plot, the protocol
# decoders and their Python) are not among the program's, so a run that never
# plots a trend or decodes neither loads them nor pays for them. Each plugin
# given finds every library it needs, and the trend plugin does link Qt
# Charts (so this reads what it means to).
# Usage: linked_libraries_test.sh PROGRAM [PLUGIN...]
set -euo pipefail
program=$1; shift
failed=0
fail() { echo "FAIL: $*"; failed=1; }

later='libQt6Charts|libQt6OpenGL|libsigrokdecode|libpython'
linked=$(env -u LD_LIBRARY_PATH ldd "$program")
on_start=$(grep -E "$later" <<<"$linked" || true)
[ -z "$on_start" ] || fail "$(basename "$program") links what only a plugin needs: $on_start"

for plugin in "$@"; do
    needs=$(env -u LD_LIBRARY_PATH ldd "$plugin")
    missing=$(grep "not found" <<<"$needs" || true)
    [ -z "$missing" ] || fail "$(basename "$plugin") lacks: $missing"
    case $(basename "$plugin") in
    libzt_trend_plugin.so)
        grep -q libQt6Charts <<<"$needs" || fail "the trend plugin does not link Qt Charts" ;;
    esac
done
[ "$failed" -eq 0 ] && echo "linked libraries: $(basename "$program") maps no plugin's libraries"
exit "$failed"
