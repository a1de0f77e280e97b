#!/usr/bin/env bash
# The bash completion offers every option of the program (its option table and its usage
# text), the architecture and file type names of the usage text after -a and -t, the
# device names the program lists after -p, and file names elsewhere. The architectures are
# asked from the program that is completed: the built one here.
#
# Usage: completion_test.sh COMPLETION_FILE KESTAVO_BINARY UI_SOURCE
set -u

if [ $# -ne 3 ]; then
    echo "usage: $0 COMPLETION_FILE KESTAVO_BINARY UI_SOURCE" >&2
    exit 2
fi
completion=$1 binary=$2 ui=$3
failures=0

fail() {
    echo "$*" >&2
    failures=$((failures + 1))
}

# shellcheck source=/dev/null
source "$completion" || exit 1
function=$(complete -p kestavo 2>/dev/null | grep -o -- '-F [^ ]*' | cut -c4-)
if [ -z "$function" ]; then
    echo "$completion registers no completion function for kestavo" >&2
    exit 1
fi

# The candidates, one a line and sorted, for a command line given as its words; the last
# word is the one being completed. The command is the first word.
complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    local prev=
    [ $# -gt 1 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}
    "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "$prev" 2>/dev/null
    [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort
}

# expect LABEL EXPECTED WORD...: the candidates are exactly the lines of EXPECTED.
expect() {
    local label=$1 expected=$2 actual
    shift 2
    actual=$(complete_words "$@")
    if [ "$actual" != "$(printf '%s' "$expected" | sort)" ]; then
        fail "$label: completing '$*' offers"$'\n'"$actual"$'\n'"instead of"$'\n'"$expected"
    fi
}

# Every option the program accepts.
offered=$(complete_words kestavo -)
table=$(sed -n '/option long_options\[\]/,/};/p' "$ui" | grep -o '{"[a-z][a-z-]*"' | tr -d '{"' | sed 's/^/--/')
short=$(grep -o 'getopt_long([^"]*"[^"]*"' "$ui" | sed 's/.*"\(.*\)"/\1/' | tr -d ':' | grep -o . | sed 's/^/-/')
usage=$("$binary" --help 2>&1 >/dev/null)
usage_options=$(printf '%s\n' "$usage" | grep -o '^  \(-[a-z], \)\?--[a-z][a-z-]*' | grep -o -- '-[a-z-]*')
[ -n "$table" ] && [ -n "$short" ] && [ -n "$usage_options" ] ||
    fail "no options found in $ui or in the usage text"
options=0
for option in $(printf '%s\n' $table $short $usage_options | sort -u); do
    options=$((options + 1))
    printf '%s\n' "$offered" | grep -qx -- "$option" || fail "option $option is not completed"
done
expect "long options" "$(printf '%s\n' "$offered" | grep -- '^--literal-')" kestavo --literal-

# The names of the usage text's lists: the last word of each line of a list, "(default)"
# left out.
names_of() {
    printf '%s\n' "$usage" | sed -n "/^$1/,/^\$/p" | sed 1d | sed 's/ *(default)//' | awk 'NF { print $NF }'
}
architectures=$(names_of 'Supported 8-bit PIC Architectures:')
file_types=$(names_of 'Supported file types:')
[ -n "$architectures" ] && [ -n "$file_types" ] ||
    fail "no architecture or file type names found in the usage text"
for word in -a --arch; do
    offered=$(complete_words "$binary" "$word" '')
    for name in $architectures; do
        printf '%s\n' "$offered" | grep -qx -- "$name" || fail "architecture $name is not completed after $word"
    done
    printf '%s\n' "$offered" | grep -q '^-' && fail "options are offered as architectures after $word"
    [ "$(printf '%s\n' "$offered" | wc -l)" -eq "$(printf '%s\n' $architectures | wc -l)" ] ||
        fail "more than the usage text's architectures are offered after $word"
done
expect "architectures from a prefix" "$(printf '%s\n' "$architectures" | grep '^mid')" "$binary" -a mid
expect "architectures after --arch=" "$(printf '%s\n' "$architectures" | grep '^mid')" "$binary" --arch = mid
expect "architectures from a prefix with two" $'baseline\nbaseline-extended' "$binary" -a base
for word in -t --file-type; do
    expect "file types after $word" "$file_types" kestavo "$word" ''
done

# -p: the names the program itself lists, whatever it is called; none when it fails.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestavo-completion-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cat >"$scratch/lister" <<'EOF'
#!/bin/sh
[ "$1" = --list-processors ] && printf '10f200\n16f84a\n16f877a\n18f452\n' && exit 0
exit 1
EOF
printf '#!/bin/sh\necho "unknown option" >&2\nexit 1\n' >"$scratch/failing"
chmod +x "$scratch/lister" "$scratch/failing"
expect "devices" $'16f84a\n16f877a' "$scratch/lister" -p 16f8
expect "devices after --processor" $'10f200\n16f84a\n16f877a\n18f452' "$scratch/lister" --processor ''
expect "devices when the program cannot list them" "" "$scratch/failing" -p ''
expect "architectures when the program cannot give them" "" "$scratch/failing" -a ''

# A label prefix is free text; a program file or an output file is a file name.
expect "label prefix" "" kestavo -l ''
mkdir "$scratch/files"
touch "$scratch/files/blink.hex" "$scratch/files/blink.s19" "$scratch/files/other"
hex_files="$scratch/files/blink.hex"$'\n'"$scratch/files/blink.s19"
expect "program file" "$hex_files" kestavo --original "$scratch/files/bl"
expect "output file" "$scratch/files/other" kestavo -o "$scratch/files/o"
expect "program file after an architecture" "$hex_files" kestavo -a enhanced "$scratch/files/bl"

echo "$options options, $(printf '%s\n' $architectures | wc -l) architectures and" \
    "$(printf '%s\n' $file_types | wc -l) file types checked, $failures failures"
[ $failures -eq 0 ]
