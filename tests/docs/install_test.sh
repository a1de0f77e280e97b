#!/usr/bin/env bash
# cmake --install puts the program into bin/, the compressed manual page into
# share/man/man1/, the bash completion into share/bash-completion/completions/ and the
# licence and the changelog into share/doc/kestavo/ of the prefix, and the installed program
# runs.
#
# Usage: install_test.sh BUILD_DIR
set -u

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
prefix=$(mktemp -d "${TMPDIR:-/tmp}/kestavo-prefix-XXXXXX")
trap 'rm -rf "$prefix"' EXIT

if ! log=$(cmake --install "$1" --prefix "$prefix" 2>&1); then
    printf '%s\n' "$log" >&2
    exit 1
fi
status=0
if [ ! -x "$prefix/bin/kestavo" ]; then
    echo "not installed: $prefix/bin/kestavo" >&2
    status=1
elif ! "$prefix/bin/kestavo" --version 2>&1 | grep -q '^Kestavo version '; then
    echo "the installed kestavo does not run" >&2
    status=1
fi
for file in share/man/man1/kestavo.1.gz share/bash-completion/completions/kestavo \
    share/doc/kestavo/copyright share/doc/kestavo/changelog.gz; do
    if [ ! -f "$prefix/$file" ]; then
        echo "not installed: $prefix/$file" >&2
        status=1
    fi
done
if [ -f "$prefix/share/man/man1/kestavo.1.gz" ] && ! gzip -t "$prefix/share/man/man1/kestavo.1.gz"; then
    echo "not a gzip file: $prefix/share/man/man1/kestavo.1.gz" >&2
    status=1
fi
[ $status -eq 0 ] && echo "installed into bin/, share/man/man1/, share/bash-completion/ and share/doc/"
exit $status
