#!/usr/bin/env bash
# The manual page describes every option `zephtora --help` lists and every
# exit status the program has.
# Usage: man_page_test.sh PROGRAM MANPAGE [COMMAND_LINE_H]
# (MANPAGE plain or gzipped; COMMAND_LINE_H, where the exit statuses are
# declared, is checked when given). Exit 77 (skipped) without man.
set -euo pipefail
program=$1 page=$2 header=${3:-}
command -v man >/dev/null || { echo "man is not installed: skipped"; exit 77; }

rendered=$(mktemp)
trap 'rm -f "$rendered"' EXIT
# Wide lines, no hyphenation or adjustment: each option's tag stands alone on
# its line, seven columns in, as man renders a .TP tag.
warnings=$(MANWIDTH=250 LC_ALL=C.UTF-8 MAN_KEEP_FORMATTING= man --warnings -E UTF-8 -l "$page" \
    2>&1 >"$rendered" | grep -v '^$' || true)
if [ -n "$warnings" ]; then
    echo "man reports on $page:"; echo "$warnings"; exit 1
fi
sed -i 's/.\x08//g' "$rendered"

failed=0
options=$(env -u LD_LIBRARY_PATH QT_QPA_PLATFORM=offscreen "$program" --help |
          grep -oE '^ +(-[A-Za-z], )?--[a-z][a-z-]*' | grep -oE -- '--[a-z][a-z-]*$')
[ -n "$options" ] || { echo "$program --help listed no options"; exit 1; }
for option in $options; do
    if ! grep -qE -- "^ {7}(-[A-Za-z], )?${option}( |,|\$)" "$rendered"; then
        echo "the manual page does not describe $option"
        failed=1
    fi
done

if [ -n "$header" ]; then
    statuses=$(sed -nE 's/^inline constexpr int kExit[A-Za-z]+ = ([0-9]+);.*/\1/p' "$header")
    [ -n "$statuses" ] || { echo "no exit statuses in $header"; exit 1; }
    section=$(sed -n '/^EXIT STATUS/,/^[A-Z]/p' "$rendered")
    for status in $statuses; do
        if ! grep -qE "^ {7}${status}( |\$)" <<<"$section"; then
            echo "the manual page does not describe exit status $status"
            failed=1
        fi
    done
fi
[ "$failed" -eq 0 ] && echo "manual page: $(wc -w <<<"$options") options, exit statuses described"
exit "$failed"
