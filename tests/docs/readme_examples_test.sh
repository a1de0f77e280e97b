#!/usr/bin/env bash
# Runs every command of the README's console blocks (lines starting with "$ ") and compares
# what it prints, standard output and standard error together, with the lines pasted below
# it. Each command must also end with status 0.
#
# Usage: readme_examples_test.sh [--update] KESTAVO_BINARY SOURCE_DIR
# With --update, the README's pasted output is rewritten from what the commands print.
#
# The commands run in a scratch folder holding a copy of examples/, with the built program
# first on PATH under the name kestavo. A block whose commands need gpasm or srec_cat is
# skipped when that tool is missing.
set -u

update=0
if [ "${1:-}" = --update ]; then
    update=1
    shift
fi
if [ $# -ne 2 ]; then
    echo "usage: $0 [--update] KESTAVO_BINARY SOURCE_DIR" >&2
    exit 2
fi
binary=$(realpath "$1")
source=$(realpath "$2")
readme="$source/README.md"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestavo-readme-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin" "$scratch/work"
ln -s "$binary" "$scratch/bin/kestavo"
cp -R "$source/examples" "$scratch/work/examples"
export PATH="$scratch/bin:$PATH"
export LC_ALL=C

failures=0
commands=0
skipped=0
rewritten=()

# Runs one command; sets "actual" to what it printed (trailing newlines dropped).
run() {
    local status
    actual=$(cd "$scratch/work" && bash -c "$1" 2>&1 </dev/null)
    status=$?
    commands=$((commands + 1))
    if [ $status -ne 0 ]; then
        echo "README command ended with status $status: $1" >&2
        failures=$((failures + 1))
    fi
}

# Checks (or, with --update, rewrites) one console block given as its lines.
block() {
    local lines=("$@") text tool i=0 n=$# command expected
    text=$(printf '%s\n' "${lines[@]}")
    for tool in gpasm srec_cat; do
        if [[ $text == *"$tool "* ]] && ! command -v "$tool" >/dev/null; then
            echo "skipped (no $tool): ${lines[0]}"
            skipped=$((skipped + 1))
            rewritten+=("${lines[@]}")
            return
        fi
    done
    while [ $i -lt $n ]; do
        command=${lines[$i]}
        i=$((i + 1))
        if [[ $command != '$ '* ]]; then
            echo "README console block line is neither a command nor its output: $command" >&2
            failures=$((failures + 1))
            continue
        fi
        command=${command#'$ '}
        local pasted=()
        while [ $i -lt $n ] && [[ ${lines[$i]} != '$ '* ]]; do
            pasted+=("${lines[$i]}")
            i=$((i + 1))
        done
        run "$command"
        rewritten+=("\$ $command")
        if [ -n "$actual" ]; then
            mapfile -t output <<<"$actual"
            rewritten+=("${output[@]}")
        fi
        expected=$(printf '%s\n' "${pasted[@]+"${pasted[@]}"}")
        if [ $update -eq 0 ] && [ "$actual" != "$expected" ]; then
            echo "README output differs for: $command" >&2
            diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") | cat -A >&2
            failures=$((failures + 1))
        fi
    done
}

in_block=0
body=()
new_readme=()
while IFS= read -r line || [ -n "$line" ]; do
    if [ $in_block -eq 0 ]; then
        new_readme+=("$line")
        [ "$line" = '```console' ] && in_block=1 && body=()
    elif [ "$line" = '```' ]; then
        rewritten=()
        block "${body[@]}"
        new_readme+=("${rewritten[@]}" "$line")
        in_block=0
    else
        body+=("$line")
    fi
done <"$readme"

if [ $update -eq 1 ]; then
    printf '%s\n' "${new_readme[@]}" >"$readme"
    echo "rewrote the pasted output of $commands commands in $readme"
fi
if [ $commands -eq 0 ] && [ $skipped -eq 0 ]; then
    echo "no console blocks found in $readme" >&2
    exit 1
fi
echo "$commands README commands run, $skipped blocks skipped, $failures failures"
[ $failures -eq 0 ]
