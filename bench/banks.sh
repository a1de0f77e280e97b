#!/usr/bin/env bash
# The cost of names from the bank: instructions per word of "--trace -n -l L" against
# "--trace -l L" (target: at most 1.5 times), on programs that the trace follows from end
# to end, switching banks all along (bench/bank_images.py): 8K words as a 16F877A program
# and 32K words as an 18F46K22 program, their whole program memories. Builds as
# bench/run.sh does; needs python3, valgrind and gputils' device includes.
set -euo pipefail

bench=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$bench")
build=${KESTAVO_BENCH_BUILD:-$root/build-bench}
images=$build/bank-images

for tool in python3 valgrind; do
    command -v "$tool" >/dev/null || { echo "bench/banks.sh needs $tool" >&2; exit 1; }
done
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTAVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"${KESTAVO_BENCH_JOBS:-$(nproc)}" >/dev/null
kestavo=$build/kestavo

mkdir -p "$images"
python3 "$bench/bank_images.py" midrange 1 >"$images/mid-1.hex"
python3 "$bench/bank_images.py" midrange 8192 >"$images/mid-8k.hex"
python3 "$bench/bank_images.py" pic18 1 >"$images/pic18-1.hex"
python3 "$bench/bank_images.py" pic18 32768 >"$images/pic18-32k.hex"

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

echo "Instructions per word, --trace -n -l L against --trace -l L:"
traced=$(perWord mid-8k.hex mid-1.hex 8192 -p 16f877a --trace -l L)
named=$(perWord mid-8k.hex mid-1.hex 8192 -p 16f877a --trace -n -l L)
echo "  Mid-Range (16F877A), 8192 words: $named against $traced  (target: at most 1.5 times)"
traced=$(perWord pic18-32k.hex pic18-1.hex 32768 -p 18f46k22 --trace -l L)
named=$(perWord pic18-32k.hex pic18-1.hex 32768 -p 18f46k22 --trace -n -l L)
echo "  PIC18 (18F46K22), 32768 words:   $named against $traced  (target: at most 1.5 times)"
