#!/usr/bin/env bash
# The trace's benchmark: instructions per word of "--trace -l L" against plain "-l L" on an
# 8K-word Mid-Range image and on a full 2 MB PIC18 image, and the peak memory of a traced
# run on images of 1, 8K and 1M words and on two records 2^31 bytes apart. Builds as
# bench/run.sh does; needs python3 and valgrind, and GNU time for the memory.
set -euo pipefail

bench=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/common.sh
source "$bench/common.sh" trace.sh trace-images

python3 "$bench/trace_images.py" midrange 1 >"$images/mid-1.hex"
python3 "$bench/trace_images.py" midrange 8192 >"$images/mid-8k.hex"
python3 "$bench/trace_images.py" midrange 1000000 >"$images/mid-1m.hex"
python3 "$bench/trace_images.py" pic18 1 >"$images/pic18-1.hex"
python3 "$bench/trace_images.py" pic18 1048576 >"$images/pic18-2mb.hex"
python3 "$bench/trace_images.py" code 2048 >"$images/code-2k.hex"
python3 "$bench/trace_images.py" sparse >"$images/sparse.hex"

echo "Instructions per word, --trace -l L against -l L:"
plain=$(perWord mid-8k.hex mid-1.hex 8192 -l L)
traced=$(perWord mid-8k.hex mid-1.hex 8192 --trace -l L)
echo "  Mid-Range, 8192 words:   $traced against $plain  (target: at most twice)"
plain=$(perWord code-2k.hex mid-1.hex 2048 -l L)
traced=$(perWord code-2k.hex mid-1.hex 2048 --trace -l L)
echo "  Mid-Range code, 2048 words: $traced against $plain  (most words reached)"
plain=$(perWord pic18-2mb.hex pic18-1.hex 1048576 -a pic18 -l L)
traced=$(perWord pic18-2mb.hex pic18-1.hex 1048576 -a pic18 --trace -l L)
echo "  PIC18, 2 MB:             $traced against $plain  (target: at most twice)"

if [ -x /usr/bin/time ]; then
    echo "Peak resident memory of --trace -l L (KiB):"
    for image in mid-1.hex mid-8k.hex code-2k.hex mid-1m.hex sparse.hex; do
        printf '  %-12s %s\n' "$image" \
            "$(/usr/bin/time -f %M "$kestavo" --trace -l L "$images/$image" 2>&1 >/dev/null | tail -1)"
    done
fi
