#!/usr/bin/env bash
# Rebuilds the seed corpus in fuzz/corpus/ from the test fixtures: the example and the
# programs of tests/programs, as Intel HEX and as S-Records (srec_cat), a few broken
# records, and for the whole-run target the same files behind a selector byte.
set -euo pipefail
cd "$(dirname "$0")"
rm -rf corpus
mkdir -p corpus/ihex corpus/srecord corpus/disassembly

images=(../examples/blink.hex ../tests/programs/baseline.hex ../tests/programs/midrange.hex
        ../tests/programs/enhanced.hex)
for image in "${images[@]}"; do
    name=$(basename "$image" .hex)
    cp "$image" "corpus/ihex/$name.hex"
    srec_cat "$image" -intel -o "corpus/srecord/$name-7.s19" -motorola -address-length=2 \
        -Output_Block_Size=7
    srec_cat "$image" -intel -o "corpus/srecord/$name-16.s37" -motorola -address-length=4 \
        -Output_Block_Size=16
done

# Broken inputs: a bad checksum, a short line, a count beyond the line, a byte left unpaired.
printf ':0400000055300528FF\n' >corpus/ihex/bad-checksum.hex
printf ':0400\n' >corpus/ihex/short-line.hex
printf ':10000000553005284A\n' >corpus/ihex/count-beyond-line.hex
printf ':0100000055AA\n:00000001FF\n' >corpus/ihex/unpaired-byte.hex
printf 'S1070000553005284A\n' >corpus/srecord/bad-checksum.s19
printf 'S3\n' >corpus/srecord/short-line.s37
printf 'S104000055A6\nS9030000FC\n' >corpus/srecord/unpaired-byte.s19

# The selector byte of disassembly_fuzz.cpp: bits 0-1 the set, bit 2 S-Record input,
# bit 3 label mode, bit 4 addresses and opcode bytes, bit 5 comments, bits 6-7 binary and
# decimal literals. Set bits 3 take a second byte: 0 PIC18, 1 Enhanced with 64 banks,
# 2 PIC18 extended, 3 extended Baseline.
selector() { printf "\\x$1" >"$3"; cat "$2" >>"$3"; }
selector 01 corpus/ihex/blink.hex corpus/disassembly/blink-plain
selector 39 corpus/ihex/blink.hex corpus/disassembly/blink-label-comments
selector 98 corpus/ihex/baseline.hex corpus/disassembly/baseline-label-dec
selector 71 corpus/ihex/midrange.hex corpus/disassembly/midrange-address-bin
selector 2A corpus/ihex/enhanced.hex corpus/disassembly/enhanced-label-comments
selector 2E corpus/srecord/enhanced-7.s19 corpus/disassembly/enhanced-srecord-odd
selector 15 corpus/srecord/midrange-16.s37 corpus/disassembly/midrange-srecord
selector 3B'\x00' ../tests/programs/pic18.hex corpus/disassembly/pic18-label-comments
selector 13'\x02' ../tests/programs/pic18-extended.hex corpus/disassembly/pic18-extended-address
selector 0B'\x01' corpus/ihex/enhanced.hex corpus/disassembly/enhanced64-label
selector 09 corpus/ihex/unpaired-byte.hex corpus/disassembly/unpaired-byte
selector 3B'\x03' ../tests/programs/baseline_extended.hex corpus/disassembly/baseline-extended-label-comments
