#!/usr/bin/env python3
"""Writes a benchmark image: WORDS random program words from word address 0.

The words are random 14-bit values (0x0000 to 0x3FFF), which is what a Mid-Range program
word holds, or BITS-bit values (16 for a PIC18 image), drawn from a fixed seed so that every
run lists the same program. Each record
carries 16 data bytes (8 words). Intel HEX images switch the upper address with an extended
linear address record whenever a record crosses into a new 64 KiB page; S-Record images use
S2 records (24-bit addresses).

usage: make_image.py ihex|srecord WORDS [SEED [BITS]] > image
"""

import random
import sys

BYTES_PER_RECORD = 16


def ihex_line(record_type, address, data):
    fields = bytes([len(data), address >> 8 & 0xFF, address & 0xFF, record_type]) + data
    checksum = -sum(fields) & 0xFF
    return ":" + fields.hex().upper() + "%02X\n" % checksum


def srecord_line(record_type, address, data, address_bytes):
    fields = bytes([address_bytes + len(data) + 1]) + address.to_bytes(address_bytes, "big") + data
    checksum = ~sum(fields) & 0xFF
    return "S%d" % record_type + fields.hex().upper() + "%02X\n" % checksum


def main():
    if len(sys.argv) not in (3, 4, 5) or sys.argv[1] not in ("ihex", "srecord"):
        sys.exit(__doc__.strip().splitlines()[-1])
    kind, words = sys.argv[1], int(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) >= 4 else 1)
    bits = int(sys.argv[4]) if len(sys.argv) == 5 else 14
    image = b"".join(rng.randrange(1 << bits).to_bytes(2, "little") for _ in range(words))

    out = []
    upper = 0
    if kind == "srecord":
        out.append(srecord_line(0, 0, b"bench", 2))
    for address in range(0, len(image), BYTES_PER_RECORD):
        data = image[address:address + BYTES_PER_RECORD]
        if kind == "ihex":
            if address >> 16 != upper:
                upper = address >> 16
                out.append(ihex_line(4, 0, upper.to_bytes(2, "big")))
            out.append(ihex_line(0, address & 0xFFFF, data))
        else:
            out.append(srecord_line(2, address, data, 3))
    out.append(ihex_line(1, 0, b"") if kind == "ihex" else srecord_line(8, 0, b"", 3))
    sys.stdout.write("".join(out))


if __name__ == "__main__":
    main()
