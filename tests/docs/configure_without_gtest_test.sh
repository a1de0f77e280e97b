#!/usr/bin/env bash
# The README's build on a machine without GoogleTest: with no build type given, CMake
# configures an optimised build (link-time optimisation with GCC), says that the unit tests
# are left out, keeps the tests that run the program, builds, and the program lists the
# example.
#
# Usage: configure_without_gtest_test.sh WORK_DIR SOURCE_DIR [CMAKE_ARGUMENT...]
# WORK_DIR is emptied first; the arguments (generator, compiler, flags) go to cmake.
set -u

if [ $# -lt 2 ]; then
    echo "usage: $0 WORK_DIR SOURCE_DIR [CMAKE_ARGUMENT...]" >&2
    exit 2
fi
work=$1 source=$2
shift 2
failures=0

fail() {
    echo "$*" >&2
    failures=$((failures + 1))
}

rm -rf "$work"
if ! log=$(cmake -S "$source" -B "$work" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON "$@" 2>&1); then
    printf '%s\n' "$log" >&2
    echo "configuring without GoogleTest failed" >&2
    exit 1
fi
printf '%s\n' "$log" | grep -q 'GoogleTest not found: the unit tests are left out' ||
    fail "the configure step does not say that the unit tests are left out"
grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$work/CMakeCache.txt" ||
    fail "no build type given, but the build type is not Release: $(grep '^CMAKE_BUILD_TYPE:' "$work/CMakeCache.txt")"

if ! log=$(cmake --build "$work" -j2 2>&1); then
    printf '%s\n' "$log" >&2
    echo "building without GoogleTest failed" >&2
    exit 1
fi
if grep -qs 'CMAKE_CXX_COMPILER_ID "GNU"' "$work"/CMakeFiles/*/CMakeCXXCompiler.cmake; then
    # The compile flags of the library, as the Makefile or the Ninja generator keeps them.
    cat "$work/CMakeFiles/kestavo_core.dir/flags.make" "$work/build.ninja" 2>/dev/null | grep -q -- '-flto' ||
        fail "the library is not compiled with link-time optimisation"
fi

if ! listing=$("$work/kestavo" "$source/examples/blink.hex" 2>&1); then
    fail "kestavo failed on examples/blink.hex: $listing"
elif [ "$listing" != "$(cat "$source/examples/blink.dis")" ]; then
    fail "kestavo lists examples/blink.hex otherwise than examples/blink.dis"
fi

tests=$(ctest --test-dir "$work" -N)
printf '%s\n' "$tests" | grep -q 'docs\.readme_examples$' || fail "the README test is left out:"$'\n'"$tests"
built=$(find "$work" -name '*_test' -type f)
[ -z "$built" ] || fail "unit tests were built without GoogleTest: $built"

[ $failures -eq 0 ] && echo "configured, built and ran without GoogleTest: $(printf '%s\n' "$tests" | tail -1)"
[ $failures -eq 0 ]
