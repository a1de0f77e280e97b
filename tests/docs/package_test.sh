#!/usr/bin/env bash
# cpack -G DEB makes a package that holds the stripped program, the compressed manual page,
# the bash completion, the licence and the changelog where Debian has them, with the
# project's version and the metadata a package needs; the program it holds runs, is linked
# dynamically and depends on the packages of its libraries. Where lintian is installed, it
# finds no error and no warning in the package. Exits with 77 (skipped) where cpack or
# dpkg-deb is not installed.
#
# Usage: package_test.sh BUILD_DIR SOURCE_DIR VERSION
set -u

if [ $# -ne 3 ]; then
    echo "usage: $0 BUILD_DIR SOURCE_DIR VERSION" >&2
    exit 2
fi
build=$1 source=$2 version=$3
for tool in cpack dpkg-deb; do
    if ! command -v $tool >/dev/null; then
        echo "$tool is not installed: skipped"
        exit 77
    fi
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestavo-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
    echo "$*" >&2
    failures=$((failures + 1))
}

if ! log=$(cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" 2>&1); then
    printf '%s\n' "$log" >&2
    exit 1
fi
debs=("$scratch"/out/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    printf '%s\n' "$log" >&2
    echo "cpack made no single .deb in $scratch/out" >&2
    exit 1
fi
deb=${debs[0]}
if command -v dpkg >/dev/null; then
    name="kestavo_${version}_$(dpkg --print-architecture).deb"
    [ "$(basename "$deb")" = "$name" ] || fail "package file is $(basename "$deb"), not $name"
fi

# The file list: each file with its mode and owner, as dpkg-deb -c shows it.
contents=$(dpkg-deb -c "$deb")
expect_file() {
    local mode=$1 path=$2
    printf '%s\n' "$contents" | grep -Eq "^$mode root/root +[0-9]+ [0-9-]+ [0-9:]+ \\./$path\$" ||
        fail "the package holds no $mode root/root ./$path"
}
expect_file -rwxr-xr-x usr/bin/kestavo
expect_file -rw-r--r-- usr/share/man/man1/kestavo.1.gz
expect_file -rw-r--r-- usr/share/bash-completion/completions/kestavo
expect_file -rw-r--r-- usr/share/doc/kestavo/copyright
expect_file -rw-r--r-- usr/share/doc/kestavo/changelog.gz
files=$(printf '%s\n' "$contents" | grep -v '^d' | grep -o '\./.*$' | sort)
[ "$(printf '%s\n' "$files" | wc -l)" -eq 5 ] ||
    fail "the package holds other files than these five:" $'\n'"$files"

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kestavo ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Section)" = electronics ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
description=$(field Description)
summary=$(printf '%s\n' "$description" | head -1)
[ -n "$summary" ] || fail "the description has no first line"
[ "$(printf '%s\n' "$description" | wc -l)" -ge 2 ] || fail "the description has no long part"
printf '%s\n' "$description" | awk 'length > 80' | grep -q . && fail "the description has lines longer than 80 characters"

dpkg-deb -x "$deb" "$scratch/root" || exit 1
root=$scratch/root
program=$root/usr/bin/kestavo

# The program runs, lists the example as the source folder has it, and is stripped.
if ! listing=$("$program" "$source/examples/blink.hex" 2>&1); then
    fail "the packaged kestavo failed on examples/blink.hex"
elif [ "$listing" != "$(cat "$source/examples/blink.dis")" ]; then
    fail "the packaged kestavo lists examples/blink.hex otherwise than examples/blink.dis"
fi
first=$("$program" -v 2>&1 | head -1)
[[ $first == "Kestavo version $version - "* ]] || fail "kestavo -v prints '$first', not version $version"
if command -v readelf >/dev/null; then
    sections=$(readelf -S "$program")
    printf '%s\n' "$sections" | grep -q '\.symtab' && fail "the packaged kestavo is not stripped"
    printf '%s\n' "$sections" | grep -q '\.comment' && fail "the packaged kestavo has a .comment section"
    # Linked dynamically, whatever the build's own kestavo is, and Depends names the
    # packages of the C and C++ libraries it loads.
    depends=$(field Depends)
    needed=$(readelf -d "$program" | grep NEEDED)
    if [ -z "$needed" ]; then
        fail "the packaged kestavo is linked statically"
    else
        [[ $depends == *libc6* ]] || fail "kestavo loads the C library, but Depends: $depends"
        if printf '%s\n' "$needed" | grep -q 'libstdc++'; then
            [[ $depends == *libstdc++6* ]] || fail "kestavo loads libstdc++, but Depends: $depends"
        fi
    fi
fi

# The manual page is the page of the source folder, of the same version.
if ! page=$(gzip -dc "$root/usr/share/man/man1/kestavo.1.gz"); then
    fail "usr/share/man/man1/kestavo.1.gz is not a gzip file"
elif [ "$page" != "$(cat "$source/man/kestavo.1")" ]; then
    fail "usr/share/man/man1/kestavo.1.gz is not man/kestavo.1"
fi
grep -q "^\\.TH KESTAVO 1 .* \"Kestavo $version\"" "$source/man/kestavo.1" ||
    fail "the manual page's .TH line does not name Kestavo $version"
cmp -s "$root/usr/share/bash-completion/completions/kestavo" "$source/completion/kestavo.bash" ||
    fail "usr/share/bash-completion/completions/kestavo is not completion/kestavo.bash"
cmp -s "$root/usr/share/doc/kestavo/copyright" "$source/LICENSE" ||
    fail "usr/share/doc/kestavo/copyright is not LICENSE"
# The changelog is packaging/changelog, and its latest entry is this version's.
if ! changelog=$(gzip -dc "$root/usr/share/doc/kestavo/changelog.gz"); then
    fail "usr/share/doc/kestavo/changelog.gz is not a gzip file"
elif [ "$changelog" != "$(cat "$source/packaging/changelog")" ]; then
    fail "usr/share/doc/kestavo/changelog.gz is not packaging/changelog"
fi
latest=$(head -1 "$source/packaging/changelog")
[[ $latest == "kestavo ($version) "* ]] ||
    fail "the latest entry of packaging/changelog is '$latest', not version $version"

# Debian's checks of a package: no error and no warning (information is shown, not failed).
if command -v lintian >/dev/null; then
    if ! report=$(lintian --fail-on error,warning -E -I --pedantic "$deb" 2>&1); then
        fail "lintian finds errors or warnings in the package:"$'\n'"$report"
    elif [ -n "$report" ]; then
        printf 'lintian:\n%s\n' "$report"
    fi
else
    echo "lintian is not installed: the package is not checked by it"
fi

if [ $failures -eq 0 ]; then
    echo "$(basename "$deb"):"
    printf '%s\n' "$contents"
fi
[ $failures -eq 0 ]
