#!/usr/bin/env bash
# The manual page documents exactly the options the program accepts: every long option of
# the option table in src/cli/ui.cpp and every option of the usage text (kestavo --help) has an
# entry of its own in the page's OPTIONS section, and every option named by an entry there
# is one the program accepts.
#
# Usage: man_page_options_test.sh KESTAVO_BINARY MAN_PAGE UI_SOURCE
set -u

if [ $# -ne 3 ]; then
    echo "usage: $0 KESTAVO_BINARY MAN_PAGE UI_SOURCE" >&2
    exit 2
fi
binary=$1 page=$2 ui=$3
failures=0

fail() {
    echo "$*" >&2
    failures=$((failures + 1))
}

# Long options of the parser's table: the quoted names of "const option long_options[]".
table=$(sed -n '/option long_options\[\]/,/};/p' "$ui" | grep -o '{"[a-z][a-z-]*"' | tr -d '{"' | sort -u)
# Short options of the parser: the option string handed to getopt_long.
short_string=$(grep -o 'getopt_long([^"]*"[^"]*"' "$ui" | sed 's/.*"\(.*\)"/\1/')
short=$(printf '%s' "$short_string" | tr -d ':' | grep -o . | sort -u)
# Options of the usage text: the "-x" and "--name" at the start of its option lines.
usage=$("$binary" --help 2>&1 >/dev/null)
usage_long=$(printf '%s\n' "$usage" | grep -o '^  \(-[a-z], \)\?--[a-z][a-z-]*' | grep -o -- '--[a-z-]*' | sed 's/^--//' | sort -u)
usage_short=$(printf '%s\n' "$usage" | grep -o '^  -[a-z],' | cut -c4 | sort -u)

[ -n "$table" ] || fail "no long options found in the option table of $ui"
[ -n "$short" ] || fail "no short option string found in $ui"
[ -n "$usage_long" ] || fail "no options found in the usage text of $binary --help"

# The option headings of the manual page: the line after each .TP in the OPTIONS section,
# with roff's "\-" read as "-".
headings=$(awk '
    /^\.SH/ { in_options = ($0 ~ /^\.SH "?OPTIONS"?$/); next }
    in_options && heading { print; heading = 0; next }
    in_options && /^\.TP/ { heading = 1 }
' "$page" | sed 's/\\-/-/g')
[ -n "$headings" ] || fail "no option entries found in the OPTIONS section of $page"
page_long=$(printf '%s\n' "$headings" | grep -o -- '--[a-z][a-z-]*' | sed 's/^--//' | sort -u)
page_short=$(printf '%s\n' "$headings" | grep -o -- '\(^\|[^-a-z]\)-[a-z]\b' | grep -o '[a-z]$' | sort -u)

for name in $(printf "%s\n" $table $usage_long | sort -u); do
    printf '%s\n' "$page_long" | grep -qx -- "$name" ||
        fail "option --$name is accepted by the program but has no entry in $page"
done
for letter in $(printf "%s\n" $short $usage_short | sort -u); do
    printf '%s\n' "$page_short" | grep -qx -- "$letter" ||
        fail "option -$letter is accepted by the program but has no entry in $page"
done
for name in $page_long; do
    printf '%s\n' "$table" | grep -qx -- "$name" ||
        fail "option --$name has an entry in $page but the program does not accept it"
done
for letter in $page_short; do
    printf '%s\n' "$short" | grep -qx -- "$letter" ||
        fail "option -$letter has an entry in $page but the program does not accept it"
done
for name in $table; do
    printf '%s\n' "$usage_long" | grep -qx -- "$name" ||
        fail "option --$name is accepted by the program but missing from its usage text"
done

echo "$(printf '%s\n' $table | wc -l) long and $(printf '%s\n' $short | wc -l) short options checked, $failures failures"
[ $failures -eq 0 ]
