#!/usr/bin/env bash
# Rebuilds the seed corpus in fuzz/corpus/ from the test fixtures: the example and the
# programs of tests/programs, as Intel HEX and as S-Records (srec_cat), a few broken
# records, and for the whole-run target the same files behind a selector byte; for the
# include target the project's made-up includes and a few lines written here.
set -euo pipefail
cd "$(dirname "$0")"
rm -rf corpus
mkdir -p corpus/ihex corpus/srecord corpus/disassembly corpus/include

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
# A UTF-8 byte-order mark ahead of the first record, as some editors write it.
printf '\xEF\xBB\xBF:04000000553005284A\n:00000001FF\n' >corpus/ihex/byte-order-mark.hex
printf '\xEF\xBB\xBF\r\nS9030000FC\n' >corpus/srecord/byte-order-mark.s19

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

# The include target: a family byte (its place in the family table: 0 Baseline, 1 extended
# Baseline, 2 Mid-Range, 3 Enhanced, 4 Enhanced with 64 banks, 5 PIC18), a processor name
# line, then the include text.
include() { printf "\\x$1%s\n" "$2" >"$4"; cat "$3" >>"$4"; }
include 00 12f509 ../tests/devices/includes/p12kv09.inc corpus/include/baseline
include 02 16f877a ../tests/devices/includes/p16kv84.inc corpus/include/midrange
include 03 PIC16F1939 ../tests/devices/includes/p16kv18.inc corpus/include/enhanced
include 05 p18f4550 ../tests/devices/includes/p18kv20.inc corpus/include/pic18
include 02 16kv00 ../tests/devices/includes/p16kv00.inc corpus/include/no-names
# Lines in each radix and spacing the reader takes, and some it refuses; CR LF line ends.
{ printf '\x05pic18f14k50\n'; cat <<'EOF'
;----- Register Files -----
PORTA EQU H'0F80'
PORTB	equ	0x0F81 ; hex
PORTC EQU D'3970'
LATA EQU .3977
LATB EQU B'111110001010'
LATC EQU O'7613'
WREG EQU H'0FE8
BIG EQU H'000000001'
SUM EQU H'01' + 1
#define DDRB TRISB
;----- PORTA Bits -----
RA0 EQU 0
RA1 EQU H'0001'
EOF
} >corpus/include/radixes
{ printf '\x02ps500\r\n'; sed 's/$/\r/' <<'EOF'
;----- Register Files -----
STATUS EQU H'0003'
INTCON EQU H'000B'
;----- INTCON Bits -----
GIE EQU H'0007'
T0IF EQU H'0002'
;----- CONFIG Options -----
_CONFIG EQU H'2007'
_WDT_ON EQU H'3FFF'
_WDT_OFF EQU H'3FFB'
EOF
} >corpus/include/crlf-intcon
printf '\x0416f99999\n' >corpus/include/unknown-part
