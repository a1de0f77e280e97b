#!/usr/bin/env python3
"""Writes an image for the bank benchmark as Intel HEX: a program that is reached from end to
end, switching banks and using banked registers all along, with joins and calls.

  midrange WORDS   a Mid-Range program (bsf/bcf STATUS, RP0 and direct operands)
  pic18 WORDS      a PIC18 program (movlb and banked operands)

usage: bank_images.py midrange|pic18 WORDS > image.hex
"""

import sys


def line(record_type, address, data):
    fields = bytes([len(data), address >> 8 & 0xFF, address & 0xFF, record_type]) + data
    return ":" + fields.hex().upper() + "%02X\n" % (-sum(fields) & 0xFF)


def records(words, unit):
    out, upper = [], None
    data = b"".join(w.to_bytes(2, "little") for w in words)
    for at in range(0, len(data), 16):
        address = at  # bytes: a Mid-Range word is two bytes of the file as well
        if address >> 16 != upper:
            upper = address >> 16
            out.append(line(4, 0, upper.to_bytes(2, "big")))
        out.append(line(0, address & 0xFFFF, data[at:at + 16]))
    out.append(line(1, 0, b""))
    return "".join(out)


def midrange(count):
    # A subroutine at 1 that leaves the bank as it finds it; the main line from 3 on.
    words = [0x2803, 0x0820, 0x0008]  # goto 3; sub: movf 0x20, W; return
    block = [0x1683, 0x0186, 0x0085, 0x1283, 0x0086, 0x1820, 0x1683, 0x0186, 0x2001, 0x0806,
             0x1283, 0x0705]
    # bsf RP0; clrf 0x06; movwf 0x05; bcf RP0; movwf 0x06; btfsc 0x20, 0; bsf RP0 (a join);
    # clrf 0x06; call sub; movf 0x06, W; bcf RP0; addwf 0x05, W
    while len(words) + len(block) < count - 1:
        words += block
    while len(words) < count - 1:
        words.append(0x0000)
    words.append(0x2800 | (count - 1) & 0x7FF)  # goto itself (page bits 0 in page 0 only)
    return words


def pic18(count):
    words = [0xEF04, 0xF000, 0x5020, 0x0012]  # goto word 4; the subroutine at word 2: movf; return
    block = [0x010F, 0x6B38, 0x6B39, 0x0101, 0x6B10, 0xB080, 0x010F, 0x6B3A, 0xD800 | 0x7FF & -8,
             0x6A81]
    # movlb 15; clrf 0x38, B; clrf 0x39, B; movlb 1; clrf 0x10, B; btfsc PORTA, 0;
    # movlb 15 (a join); clrf 0x3A, B; rcall sub; clrf PORTB
    while len(words) + len(block) < count - 1:
        at = len(words)
        b = list(block)
        b[8] = 0xD800 | ((2 - (at + 8) - 1) & 0x7FF)  # rcall the subroutine at word 2
        words += b
    while len(words) < count - 1:
        words.append(0x0000)
    words.append(0xD7FF)  # bra itself
    return words


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("midrange", "pic18"):
        sys.exit(__doc__.strip().splitlines()[-1])
    count = int(sys.argv[2])
    words = midrange(count) if sys.argv[1] == "midrange" else pic18(count)
    sys.stdout.write(records(words, 1))


if __name__ == "__main__":
    main()
