# What the benchmarks share, sourced by run.sh, trace.sh and banks.sh once they have set
# bench (this folder): source "$bench/common.sh" SCRIPT FOLDER. Builds kestavo in its own
# build directory as the README builds it (Release, with link-time optimisation), in
# $KESTAVO_BENCH_BUILD or build-bench/, with at most $KESTAVO_BENCH_JOBS parallel jobs; makes
# the folder of the script's images, $build/FOLDER; needs python3 and valgrind. Sets root,
# build, images and kestavo.
root=$(dirname "$bench")
build=${KESTAVO_BENCH_BUILD:-$root/build-bench}
images=$build/$2

for tool in python3 valgrind; do
    command -v "$tool" >/dev/null || { echo "bench/$1 needs $tool" >&2; exit 1; }
done
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTAVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"${KESTAVO_BENCH_JOBS:-$(nproc)}" >/dev/null
kestavo=$build/kestavo
mkdir -p "$images"

# Instructions of one whole run, as callgrind counts them: instructions FILE [OPTION...]
instructions() {
    local file=$1
    shift
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$kestavo" "$@" "$images/$file" \
        2>&1 >/dev/null | awk '/Collected/ { print $NF }'
}

# (large - one-word image) / (words - 1): perWord LARGE SMALL WORDS [OPTION...]. run.sh
# keeps a perWord of its own, over its fixed number of words.
perWord() {
    local large small
    large=$(instructions "$1" "${@:4}")
    small=$(instructions "$2" "${@:4}")
    awk -v l="$large" -v s="$small" -v w="$3" 'BEGIN { printf "%.1f", (l - s) / (w - 1) }'
}
