#!/usr/bin/env bash
# The cost of names from the bank: instructions per word of "--trace -n -l L" against
# "--trace -l L" (target: at most 1.5 times), on programs that the trace follows from end
# to end, switching banks all along (bench/bank_images.py): 8K words as a 16F877A program
# and 32K words as an 18F46K22 program, their whole program memories. Builds as
# bench/run.sh does; needs python3, valgrind and gputils' device includes.
set -euo pipefail

bench=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/common.sh
source "$bench/common.sh" banks.sh bank-images

python3 "$bench/bank_images.py" midrange 1 >"$images/mid-1.hex"
python3 "$bench/bank_images.py" midrange 8192 >"$images/mid-8k.hex"
python3 "$bench/bank_images.py" pic18 1 >"$images/pic18-1.hex"
python3 "$bench/bank_images.py" pic18 32768 >"$images/pic18-32k.hex"

echo "Instructions per word, --trace -n -l L against --trace -l L:"
traced=$(perWord mid-8k.hex mid-1.hex 8192 -p 16f877a --trace -l L)
named=$(perWord mid-8k.hex mid-1.hex 8192 -p 16f877a --trace -n -l L)
echo "  Mid-Range (16F877A), 8192 words: $named against $traced  (target: at most 1.5 times)"
traced=$(perWord pic18-32k.hex pic18-1.hex 32768 -p 18f46k22 --trace -l L)
named=$(perWord pic18-32k.hex pic18-1.hex 32768 -p 18f46k22 --trace -n -l L)
echo "  PIC18 (18F46K22), 32768 words:   $named against $traced  (target: at most 1.5 times)"
