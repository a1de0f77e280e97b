#!/usr/bin/env bash
# The manual page renders without a single warning from groff, and man -l shows it.
# Exits with 77 (skipped) when groff is not installed.
#
# Usage: man_page_render_test.sh MAN_PAGE
set -u

if [ $# -ne 1 ]; then
    echo "usage: $0 MAN_PAGE" >&2
    exit 2
fi
page=$1

if ! command -v groff >/dev/null; then
    echo "groff is not installed: skipped"
    exit 77
fi

warnings=$(groff -ww -z -man "$page" 2>&1)
if [ -n "$warnings" ]; then
    echo "groff -ww -z -man $page reports:" >&2
    printf '%s\n' "$warnings" >&2
    exit 1
fi
# The same at a narrow terminal width, where long words and lines must still be set.
warnings=$(groff -ww -z -man -rLL=60n "$page" 2>&1)
if [ -n "$warnings" ]; then
    echo "groff -ww -z -man -rLL=60n $page reports:" >&2
    printf '%s\n' "$warnings" >&2
    exit 1
fi

if command -v man >/dev/null; then
    shown=$(MANPAGER=cat PAGER=cat MANWIDTH=80 man -l "$page" 2>&1) || {
        echo "man -l $page failed:" >&2
        printf '%s\n' "$shown" >&2
        exit 1
    }
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES; do
        if ! printf '%s\n' "$shown" | grep -qx "$section"; then
            echo "man -l $page shows no $section section" >&2
            exit 1
        fi
    done
fi
echo "$page renders cleanly"
