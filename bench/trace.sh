#!/usr/bin/env bash
# The trace's benchmark: instructions per word of "--trace -l L" against plain "-l L" on an
# 8K-word Mid-Range image and on a full 2 MB PIC18 image, and the peak memory of a traced
# run on images of 1, 8K and 1M words and on two records 2^31 bytes apart. Builds as
# bench/run.sh does; needs python3 and valgrind, and GNU time for the memory.
set -euo pipefail

bench=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$bench")
build=${KESTAVO_BENCH_BUILD:-$root/build-bench}
images=$build/trace-images

for tool in python3 valgrind; do
    command -v "$tool" >/dev/null || { echo "bench/trace.sh needs $tool" >&2; exit 1; }
done
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTAVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"${KESTAVO_BENCH_JOBS:-$(nproc)}" >/dev/null
kestavo=$build/kestavo

mkdir -p "$images"
python3 "$bench/trace_images.py" midrange 1 >"$images/mid-1.hex"
python3 "$bench/trace_images.py" midrange 8192 >"$images/mid-8k.hex"
python3 "$bench/trace_images.py" midrange 1000000 >"$images/mid-1m.hex"
python3 "$bench/trace_images.py" pic18 1 >"$images/pic18-1.hex"
python3 "$bench/trace_images.py" pic18 1048576 >"$images/pic18-2mb.hex"
python3 "$bench/trace_images.py" sparse >"$images/sparse.hex"

# Instructions of one whole run: instructions FILE [OPTION...]
instructions() {
    local file=$1
    shift
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$kestavo" "$@" "$images/$file" \
        2>&1 >/dev/null | awk '/Collected/ { print $NF }'
}

# (large - one-word image) / (words - 1): perWord LARGE SMALL WORDS [OPTION...]
perWord() {
    local large small
    large=$(instructions "$1" "${@:4}")
    small=$(instructions "$2" "${@:4}")
    awk -v l="$large" -v s="$small" -v w="$3" 'BEGIN { printf "%.1f", (l - s) / (w - 1) }'
}

echo "Instructions per word, --trace -l L against -l L:"
plain=$(perWord mid-8k.hex mid-1.hex 8192 -l L)
traced=$(perWord mid-8k.hex mid-1.hex 8192 --trace -l L)
echo "  Mid-Range, 8192 words:   $traced against $plain  (target: at most twice)"
plain=$(perWord pic18-2mb.hex pic18-1.hex 1048576 -a pic18 -l L)
traced=$(perWord pic18-2mb.hex pic18-1.hex 1048576 -a pic18 --trace -l L)
echo "  PIC18, 2 MB:             $traced against $plain  (target: at most twice)"

if [ -x /usr/bin/time ]; then
    echo "Peak resident memory of --trace -l L (KiB):"
    for image in mid-1.hex mid-8k.hex mid-1m.hex sparse.hex; do
        printf '  %-12s %s\n' "$image" \
            "$(/usr/bin/time -f %M "$kestavo" --trace -l L "$images/$image" 2>&1 >/dev/null | tail -1)"
    done
fi
