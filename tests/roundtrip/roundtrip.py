#!/usr/bin/env python3
"""Round trip through gpasm: every word of an instruction set is listed by kestavo in label
mode, the listing is assembled again by gpasm, and the image that comes back must hold the
same words.

A word passes when gpasm gives back the very word, or when it gives back a word that differs
only in don't-care bits of the word's instruction and lists as the same line (gpasm writes
its own canonical form of clrw, of nop and of the literal instructions with unused bits).
A word fails in every other case, and also when its listing line does not name the
instruction the word encodes, as worked out by the pattern table below, so that listing a
word as data where it is an instruction cannot pass.

The images are laid out so that every call, goto and bra target exists: each word sits at
its own address, or at its address modulo the processor's memory, which keeps the 9- and
11-bit absolute targets inside the image.

Exit status: 0 when every word passes, 1 on any failure, 77 when gpasm is not installed.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77

# First match wins, as in the decoder: 0 and 1 are fixed bits, x don't-care bits, every
# other letter an operand bit. Bits above a pattern must be 0.
BASELINE = [
    ("addwf", "000111dfffff"), ("andwf", "000101dfffff"), ("clrf", "0000011fffff"),
    ("clrw", "0000010xxxxx"), ("comf", "001001dfffff"), ("decf", "000011dfffff"),
    ("decfsz", "001011dfffff"), ("incf", "001010dfffff"), ("incfsz", "001111dfffff"),
    ("iorwf", "000100dfffff"), ("movf", "001000dfffff"), ("movwf", "0000001fffff"),
    ("nop", "000000000000"), ("rlf", "001101dfffff"), ("rrf", "001100dfffff"),
    ("subwf", "000010dfffff"), ("swapf", "001110dfffff"), ("xorwf", "000110dfffff"),
    ("bcf", "0100bbbfffff"), ("bsf", "0101bbbfffff"), ("btfsc", "0110bbbfffff"),
    ("btfss", "0111bbbfffff"), ("andlw", "1110kkkkkkkk"), ("call", "1001kkkkkkkk"),
    ("clrwdt", "000000000100"), ("goto", "101kkkkkkkkk"), ("iorlw", "1101kkkkkkkk"),
    ("movlw", "1100kkkkkkkk"), ("option", "000000000010"), ("retlw", "1000kkkkkkkk"),
    ("sleep", "000000000011"), ("tris", "000000000fff"), ("xorlw", "1111kkkkkkkk"),
    ("data", "kkkkkkkkkkkkkk"),
]

MIDRANGE = [
    ("addwf", "000111dfffffff"), ("andwf", "000101dfffffff"), ("clrf", "0000011fffffff"),
    ("clrw", "0000010xxxxxxx"), ("comf", "001001dfffffff"), ("decf", "000011dfffffff"),
    ("decfsz", "001011dfffffff"), ("incf", "001010dfffffff"), ("incfsz", "001111dfffffff"),
    ("iorwf", "000100dfffffff"), ("movf", "001000dfffffff"), ("movwf", "0000001fffffff"),
    ("nop", "0000000xx00000"), ("option", "00000001100010"), ("rlf", "001101dfffffff"),
    ("rrf", "001100dfffffff"), ("subwf", "000010dfffffff"), ("swapf", "001110dfffffff"),
    ("xorwf", "000110dfffffff"), ("bcf", "0100bbbfffffff"), ("bsf", "0101bbbfffffff"),
    ("btfsc", "0110bbbfffffff"), ("btfss", "0111bbbfffffff"), ("addlw", "11111xkkkkkkkk"),
    ("andlw", "111001kkkkkkkk"), ("call", "100kkkkkkkkkkk"), ("clrwdt", "00000001100100"),
    ("goto", "101kkkkkkkkkkk"), ("iorlw", "111000kkkkkkkk"), ("movlw", "1100xxkkkkkkkk"),
    ("retfie", "00000000001001"), ("retlw", "1101xxkkkkkkkk"), ("return", "00000000001000"),
    ("sleep", "00000001100011"), ("tris", "00000001100fff"), ("sublw", "11110xkkkkkkkk"),
    ("xorlw", "111010kkkkkkkk"), ("data", "kkkkkkkkkkkkkk"),
]

# The Enhanced Mid-Range instructions come first: they take words that don't-care bits of
# the Mid-Range rows would otherwise cover.
ENHANCED = [
    ("addwfc", "111101dfffffff"), ("subwfb", "111011dfffffff"), ("lslf", "110101dfffffff"),
    ("lsrf", "110110dfffffff"), ("asrf", "110111dfffffff"), ("movlb", "000000001kkkkk"),
    ("movlp", "1100011kkkkkkk"), ("bra", "11001kkkkkkkkk"), ("brw", "00000000001011"),
    ("callw", "00000000001010"), ("addfsr", "1100010nkkkkkk"), ("moviw", "00000000010nmm"),
    ("moviw", "1111110nkkkkkk"), ("movwi", "00000000011nmm"), ("movwi", "1111111nkkkkkk"),
    ("reset", "00000000000001"),
] + MIDRANGE

SETS = {
    # name: (pattern table, [(first word, word count, address of the first word, processor)])
    # Baseline words from 0x1000 on are data only; gpasm cuts data to 12 bits for a 12-bit
    # processor, so they are assembled for a 14-bit one.
    "baseline": (BASELINE, [(0x0000, 0x800, 0, "16f57"), (0x0800, 0x800, 0, "16f57"),
                            (0x1000, 0x3000, 0x1000, "16f1939")]),
    "midrange": (MIDRANGE, [(0x0000, 0x2000, 0, "16f877a"), (0x2000, 0x2000, 0, "16f877a")]),
    "enhanced": (ENHANCED, [(0x0000, 0x4000, 0, "16f1939")]),
}

# radix dec: gpasm's default radix is hex, and decimal literals and indexes must stay decimal.
# The warnings silenced are for org and end in column 1, for tris and option, and for
# configuration and EEPROM words beyond program memory. gpasm wants the FSR register's
# address in addfsr, so "addfsr 1, k" is assembled as "addfsr FSR1, k" (assemblerSource).
# No processor include file: its symbols (LCDA and others) collide with the labels.
HEADER = """\
        radix   dec
        errorlevel -205, -224, -220
INDF0   equ     0
INDF1   equ     1
FSR0    equ     4
FSR1    equ     6
"""


def compilePattern(pattern):
    """(fixed bits, mask of the fixed bits, mask of the don't-care bits) of a pattern."""
    width = len(pattern)
    fixed = fixedMask = dontCare = 0
    for i, c in enumerate(pattern):
        bit = 1 << (width - 1 - i)
        if c in "01":
            fixedMask |= bit
            fixed |= bit if c == "1" else 0
        elif c == "x":
            dontCare |= bit
    # Bits above the pattern count as fixed zeros.
    fixedMask |= 0xFFFF & ~((1 << width) - 1)
    return fixed, fixedMask, dontCare


def expectedRow(table, word):
    """(mnemonic, don't-care mask) of the first row matching word. A word with bit 14 or 15
    set matches no row and is listed as data, all 16 bits of it."""
    for mnemonic, pattern in table:
        fixed, fixedMask, dontCare = compilePattern(pattern)
        if word & fixedMask == fixed:
            return mnemonic, dontCare
    return "data", 0


def writeIHex(path, words, firstAddress):
    """An Intel HEX image of the words from word address firstAddress on (below 32K words)."""
    data = b"".join(w.to_bytes(2, "little") for w in words)
    lines = []
    for offset in range(0, len(data), 16):
        chunk = data[offset:offset + 16]
        address = firstAddress * 2 + offset
        record = bytes([len(chunk), address >> 8, address & 0xFF, 0]) + chunk
        lines.append(":%s%02X" % (record.hex().upper(), -sum(record) & 0xFF))
    lines.append(":00000001FF")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def readIHex(path):
    """{word address: word} of an Intel HEX image."""
    data = {}
    upper = 0
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            record = bytes.fromhex(line[1:])
            count, address, kind = record[0], record[1] << 8 | record[2], record[3]
            payload = record[4:4 + count]
            if kind == 0:
                for i, byte in enumerate(payload):
                    data[upper + address + i] = byte
            elif kind == 2:
                upper = (payload[0] << 8 | payload[1]) << 4
            elif kind == 4:
                upper = (payload[0] << 8 | payload[1]) << 16
    words = {}
    for byteAddress in sorted(data):
        if byteAddress % 2 == 0:
            words[byteAddress // 2] = data[byteAddress] | data.get(byteAddress + 1, 0) << 8
    return words


LINE = re.compile(r"^L([0-9A-F]+)\t(\S+) ?(.*)$")


def parseListing(text):
    """{word address: (mnemonic, whole line)} of a label-mode listing with the prefix L."""
    lines = {}
    for line in text.split("\n"):
        match = LINE.match(line)
        if match:
            lines[int(match.group(1), 16)] = (match.group(2), line)
        elif line and not line.startswith("org 0x") and line != "end":
            raise ValueError("unexpected listing line %r" % line)
    return lines


def listing(kestavo, image, arch, options):
    run = subprocess.run([kestavo, "-l", "L", "-a", arch] + options + [image],
                         capture_output=True, text=True)
    if run.returncode != 0 or run.stderr:
        raise RuntimeError("kestavo failed on %s: %s" % (image, run.stderr))
    return run.stdout


def assemblerSource(text):
    return HEADER + re.sub(r"\taddfsr ([01]), ", r"\taddfsr FSR\1, ", text)


class Tally:
    def __init__(self):
        self.words = self.byWord = self.byLine = 0
        self.failures = []

    def fail(self, address, why):
        self.failures.append("0x%04X: %s" % (address, why))

    def report(self, title):
        print("%s: %d words compared, %d equal by word, %d equal by line, %d failures"
              % (title, self.words, self.byWord, self.byLine, len(self.failures)))
        for failure in self.failures[:20]:
            print("  " + failure)
        if len(self.failures) > 20:
            print("  ... and %d more" % (len(self.failures) - 20))


def compareImages(table, original, listed, back, backListed, tally):
    """Counts each original word as equal by word, equal by line, or a failure."""
    for address, word in sorted(original.items()):
        tally.words += 1
        row = expectedRow(table, word)
        if address not in listed:
            tally.fail(address, "word 0x%04X has no listing line" % word)
            continue
        mnemonic, line = listed[address]
        if mnemonic != row[0]:
            tally.fail(address, "word 0x%04X listed as %r, expected %s" % (word, line, row[0]))
            continue
        if address not in back:
            tally.fail(address, "%r assembled to nothing" % line)
        elif back[address] == word:
            tally.byWord += 1
        elif (back[address] ^ word) & ~row[1] == 0 and backListed.get(address) == listed[address]:
            tally.byLine += 1
        else:
            tally.fail(address, "word 0x%04X listed as %r came back as 0x%04X"
                       % (word, line, back[address]))
    for address in sorted(set(back) - set(original)):
        tally.fail(address, "gpasm wrote 0x%04X where the image has nothing" % back[address])


def roundTrip(kestavo, gpasm, arch, image, processor, options, work, tally):
    """Lists image, assembles the listing for processor and compares the words."""
    original = readIHex(image)
    text = listing(kestavo, image, arch, options)
    stem = os.path.join(work, os.path.splitext(os.path.basename(image))[0] + "-back")
    with open(stem + ".asm", "w") as f:
        f.write(assemblerSource(text))
    run = subprocess.run([gpasm, "-p", processor, "-o", stem + ".hex", stem + ".asm"],
                         capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError("gpasm refused the listing %s.asm:\n%s"
                           % (stem, "\n".join((run.stdout + run.stderr).splitlines()[:20])))
    back = readIHex(stem + ".hex")
    compareImages(SETS[arch][0], original, parseListing(text), back,
                  parseListing(listing(kestavo, stem + ".hex", arch, options)), tally)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--kestavo", required=True)
    parser.add_argument("--arch", required=True, choices=sorted(SETS) + ["pic18", "pic18-extended"])
    parser.add_argument("--option", action="append", default=[],
                        help="a further kestavo option, such as --literal-dec")
    parser.add_argument("--work", help="keep the images and listings in this folder")
    args = parser.parse_args()

    gpasm = shutil.which("gpasm")
    if gpasm is None:
        print("gpasm is not installed: round trip skipped")
        return SKIP

    if args.arch.startswith("pic18"):
        sys.dont_write_bytecode = True  # nothing is left behind in the source tree
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        import pic18  # noqa: E402
        with tempfile.TemporaryDirectory() as scratch:
            work = args.work or scratch
            os.makedirs(work, exist_ok=True)
            images, failures = pic18.run(args.kestavo, args.arch, args.option, work)
        print("%s %s: %d images, %d failures" % (args.arch, " ".join(args.option) or "(hex literals)",
                                                 images, len(failures)))
        for failure in failures[:20]:
            print("  " + failure)
        return 0 if images > 0 and not failures else 1

    tally = Tally()
    with tempfile.TemporaryDirectory() as scratch:
        work = args.work or scratch
        os.makedirs(work, exist_ok=True)
        for first, count, address, processor in SETS[args.arch][1]:
            image = os.path.join(work, "%s-%04X.hex" % (args.arch, first))
            writeIHex(image, range(first, first + count), address)
            try:
                roundTrip(args.kestavo, gpasm, args.arch, image, processor, args.option, work,
                          tally)
            except (RuntimeError, ValueError) as error:
                print(error)
                return 1

    tally.report("%s %s" % (args.arch, " ".join(args.option) or "(hex literals)"))
    return 0 if tally.words == 0x4000 and not tally.failures else 1


if __name__ == "__main__":
    sys.exit(main())
