#!/usr/bin/env python3
"""Writes an image for the trace benchmark as Intel HEX, 16 data bytes a record.

  midrange WORDS   random 14-bit words from address 0 (a Mid-Range program)
  pic18 WORDS      random 16-bit words from address 0 (PIC18; 1,048,576 words fill 2 MB)
  sparse           two records of one word each, at byte addresses 0 and 0x80000000

The words come from a fixed seed, so that every run traces the same program.

usage: trace_images.py midrange|pic18 WORDS | sparse > image.hex
"""

import random
import sys


def line(record_type, address, data):
    fields = bytes([len(data), address >> 8 & 0xFF, address & 0xFF, record_type]) + data
    return ":" + fields.hex().upper() + "%02X\n" % (-sum(fields) & 0xFF)


def records(chunks):
    """Intel HEX lines of (byte address, data) chunks, each within one 64 KiB page."""
    out, upper = [], None
    for address, data in chunks:
        if address >> 16 != upper:
            upper = address >> 16
            out.append(line(4, 0, upper.to_bytes(2, "big")))
        out.append(line(0, address & 0xFFFF, data))
    out.append(line(1, 0, b""))
    return "".join(out)


def main():
    kind = sys.argv[1] if len(sys.argv) > 1 else ""
    if kind == "sparse" and len(sys.argv) == 2:
        sys.stdout.write(records([(0, b"\x00\x28"), (0x80000000, b"\x00\x28")]))
        return
    if kind not in ("midrange", "pic18") or len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    words = int(sys.argv[2])
    rng = random.Random(1)
    top = 0x4000 if kind == "midrange" else 0x10000
    image = b"".join(rng.randrange(top).to_bytes(2, "little") for _ in range(words))
    sys.stdout.write(records((a, image[a:a + 16]) for a in range(0, len(image), 16)))


if __name__ == "__main__":
    main()
