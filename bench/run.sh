#!/usr/bin/env bash
# The benchmark: builds kestavo in its own build directory as the README builds it (Release,
# with link-time optimisation), makes the images and prints instructions per word, start-up
# instructions, peak memory and the wall time against gpdasm. Needs python3 and valgrind;
# hyperfine and gpdasm (package gputils) when present. KESTAVO_BENCH_JOBS limits the
# parallel jobs of the build.
set -euo pipefail

bench=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/common.sh
source "$bench/common.sh" run.sh images
words=1000000

# Random 14-bit words (a Mid-Range program word holds 14 bits), the same on every run.
python3 "$bench/make_image.py" ihex 1 >"$images/one.hex"
python3 "$bench/make_image.py" srecord 1 >"$images/one.s19"
python3 "$bench/make_image.py" ihex 8192 >"$images/full.hex"
python3 "$bench/make_image.py" ihex $words >"$images/stream.hex"
python3 "$bench/make_image.py" srecord $words >"$images/stream.s19"
# Random 16-bit words for PIC18, whose program words use every bit.
python3 "$bench/make_image.py" ihex $words 1 16 >"$images/pic18.hex"

# Instructions of one whole run spent in a function and what it calls, as callgrind counts
# them: inFunction FUNCTION FILE [OPTION...]
inFunction() {
    local function=$1 file=$2
    shift 2
    valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect="$function" \
        "$kestavo" "$@" "$images/$file" 2>&1 >/dev/null | awk '/Collected/ { print $NF }'
}

# (large image - one-word image) / (words - 1): perWord LARGE SMALL [OPTION...]
perWord() {
    local large small
    large=$(instructions "$1" "${@:3}")
    small=$(instructions "$2" "${@:3}")
    awk -v l="$large" -v s="$small" -v w=$words 'BEGIN { printf "%.1f", (l - s) / (w - 1) }'
}

# Peak resident memory of one run in KiB, by GNU time: peakMemory FILE
peakMemory() {
    /usr/bin/time -f %M "$kestavo" "$images/$1" 2>&1 >/dev/null
}

echo "Instructions per program word ($words-word image less the one-word image):"
echo "  Intel HEX, default options:                    $(perWord stream.hex one.hex)  (target <= 300)"
echo "  Intel HEX, -l L --literal-ascii --original:    $(perWord stream.hex one.hex -l L --literal-ascii --original)  (target <= 400)"
echo "  S-Records, default options:                    $(perWord stream.s19 one.s19)  (target <= 320)"
echo "Start-up, the whole run on a one-word image:"
echo "  Intel HEX: $(instructions one.hex) instructions  (target <= 60000)"
echo "  S-Records: $(instructions one.s19) instructions"
# With -n the device's include is read from gputils' header folder before the first word.
header=/usr/share/gputils/header
if [ -f "$header/p16f877a.inc" ] && [ -f "$header/p18f4550.inc" ]; then
    echo "Start-up with names, the whole run on the one-word image, and the include reader's part:"
    for part in "16f877a 200000" "18f4550 700000"; do
        set -- $part
        echo "  -p $1 -n: $(instructions one.hex -p "$1" -n) instructions, of which reading p$1.inc $(inFunction 'loadDeviceNames*' one.hex -p "$1" -n)  (target <= $2)"
    done
else
    echo "gputils' includes not installed in $header (package gputils): no start-up with names"
fi

# The device names and label mode: their cost per word, and label mode's end on one word.
echo "Instructions per program word with the device's names:"
echo "  -p 16f877a -n:                                 $(perWord stream.hex one.hex -p 16f877a -n)  (target <= 330)"
echo "  -p 18f4550 -n, random 16-bit words:            $(perWord pic18.hex one.hex -p 18f4550 -n)  (target <= 400)"
echo "Start-up of label mode, the whole run on a one-word image:"
echo "  -l L:          $(instructions one.hex -l L) instructions  (target <= 100000)"
echo "  -a pic18 -l L: $(instructions one.hex -a pic18 -l L) instructions  (target <= 600000)"

if [ -x /usr/bin/time ]; then
    one=$(peakMemory one.hex)
    echo "Peak resident memory, one-word image $one KiB:"
    # The peak follows the pages of the program and of its buffers that a run touches: a
    # one-word image reaches fewer of them than an image whose words take every path, so the
    # 8192-word image is the one to compare the 1,000,000-word images with.
    for file in full.hex stream.hex stream.s19; do
        peak=$(peakMemory $file)
        awk -v p="$peak" -v o="$one" -v f=$file 'BEGIN {
            printf "  %s: %d KiB, %+.1f%%  (target: the same)\n", f, p, 100 * (p - o) / o }'
    done
else
    echo "GNU time not installed (package time): no peak memory"
fi

if ! command -v gpdasm >/dev/null; then
    echo "gpdasm not installed (package gputils): no wall-time comparison"
    exit 0
fi
echo "Wall time of the whole process on the full 8192-word Mid-Range image, median of repeated runs:"
timing=$build/timing.json
if command -v hyperfine >/dev/null; then
    hyperfine -N --warmup 10 --runs 200 --export-json "$timing" \
        "$kestavo $images/full.hex" "gpdasm -p16f877a $images/full.hex" >"$build/hyperfine.log" 2>&1 ||
        { cat "$build/hyperfine.log" >&2; exit 1; }
else
    python3 - "$timing" "$kestavo" "$images/full.hex" <<'EOF'
import json, subprocess, sys, time
def times(command):
    runs = []
    for i in range(210):
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
        runs.append(time.perf_counter() - start)
    return sorted(runs[10:])
out, kestavo, image = sys.argv[1:]
medians = [{"median": times(c)[100]} for c in ([kestavo, image], ["gpdasm", "-p16f877a", image])]
json.dump({"results": medians}, open(out, "w"))
EOF
fi
python3 - "$timing" <<'EOF'
import json, sys
kestavo, gpdasm = (r["median"] for r in json.load(open(sys.argv[1]))["results"])
print("  kestavo %.2f ms, gpdasm -p16f877a %.2f ms: %.1f times less  (target >= 10)"
      % (kestavo * 1e3, gpdasm * 1e3, gpdasm / kestavo))
EOF
