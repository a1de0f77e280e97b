#!/usr/bin/env python3
"""Round trip through gpasm: every word of an instruction set is listed by kestavo in label
mode for a processor ("kestavo -p PROC -l L"), the listing is assembled again by a bare
"gpasm FILE.asm" (no option, no include file, no edit), and the image that comes back must
hold the very same words, every one of them, and nothing else.

Each listing line is checked too:
- it names the instruction the word encodes, as worked out by the pattern table below, so
  that listing a word as data where it is an instruction cannot pass;
- a word listed as its exact word ("data 0x3FE5\t; addlw 0xE5") must need it: the
  instruction of its comment, assembled in its place, gives another word;
- every label a line names is defined once, by a line or by an equ line that gives its own
  address, and no equ line defines a label that nothing names.

A word at an ID location, a configuration word or data EEPROM of the processor (as
"gpasm -p PROC -s" gives their ranges) must be listed as its exact word with what it is as
the comment ("data 0x3F72\t; configuration word"), and no other word so.

With --trace (--option=--trace) the listing must assemble and give back every word; its
lines are not checked one by one, as most words of these images are not reached.

With -n (given as --option=-n, and --option=--include=FILE for the device names), the device
names a line writes must each be defined once by an equ line of their own, and a
configuration word listed as its exact word with its settings as the comment
("data 0x3F72\t; FOSC=HS ...") must give back its word.

The images are laid out so that some call, goto and bra targets lie in the image and others
do not (those need their equ lines), and branches at the edges of gpasm's address space
reach below 0 and beyond 0xFFFF.

For the extended Baseline set, the plain listing of every word of a 16F527's program memory
names the instructions gpdasm names.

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

# The extended Baseline parts run three instructions more, ahead of the Baseline ones.
BASELINE_EXTENDED = [
    ("movlb", "000000010kkk"), ("return", "000000011110"), ("retfie", "000000011111"),
] + BASELINE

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

# name: (pattern table, processor, images). An image is (first word, word count, address of
# the first word, processor that assembles it or None for the listing's own), or a list of
# (address, word) for single words.
SETS = {
    # The words up to 0x7FF at their own addresses define every call and goto target; from
    # 0x800 on they stand beyond the targets, which then need equ lines. Words from 0x1000
    # on fit no 12-bit word: gpasm cuts every word to 12 bits for a 12-bit processor, so
    # they are listed for the 16f57 and assembled with the processor line of a 14-bit one.
    "baseline": (BASELINE, "16f57", [(0x0000, 0x800, 0, None), (0x0800, 0x800, 0x800, None),
                                     (0x1000, 0x3000, 0x1000, "16f1939")]),
    # The same layout for a part of the extended Baseline set.
    "baseline-extended": (BASELINE_EXTENDED, "16f527",
                          [(0x0000, 0x800, 0, None), (0x0800, 0x800, 0x800, None),
                           (0x1000, 0x3000, 0x1000, "16f1939")]),
    # call and goto from 0x2000 to 0x2FFF at 0, where their targets are; the rest at their
    # own addresses (the configuration word 0x2007 and data EEPROM among them).
    "midrange": (MIDRANGE, "16f877a", [(0x0000, 0x2000, 0, None), (0x2000, 0x1000, 0, None),
                                       (0x3000, 0x1000, 0x3000, None)]),
    # From 0x100 on: the call and goto targets below 0x100 need equ lines. The single words
    # branch from the edges of gpasm's address space: back from 0 and 1 to below 0, and on
    # from 0xFFFE and 0xFFFF beyond 0xFFFF.
    "enhanced": (ENHANCED, "16f1939", [(0x0000, 0x4000, 0x100, None),
                                       [(0x0000, 0x3300), (0x0001, 0x33FE),
                                        (0xFFFE, 0x32FF), (0xFFFF, 0x3280)]]),
}


# The sets whose mnemonics are compared with gpdasm's too: the program memory of the
# processor (gpdasm lists the words beyond it as data of the part's other areas), every word
# of the set's width at its own address.
GPDASM_GUARD = {"baseline-extended": 0x400}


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


def writeBytes(path, image):
    """An Intel HEX file of {byte address: byte}: runs of up to 16 bytes, an extended
    linear address record wherever the upper 16 bits change."""
    lines = []
    upper = None
    addresses = sorted(image)
    i = 0
    while i < len(addresses):
        start = addresses[i]
        run = [image[start]]
        while (i + len(run) < len(addresses) and len(run) < 16 and addresses[i + len(run)] == start + len(run)
               and (start + len(run)) & 0xFFFF != 0):
            run.append(image[start + len(run)])
        if start >> 16 != upper:
            upper = start >> 16
            record = bytes([2, 0, 0, 4, upper >> 8, upper & 0xFF])
            lines.append(":%s%02X" % (record.hex().upper(), -sum(record) & 0xFF))
        record = bytes([len(run), (start >> 8) & 0xFF, start & 0xFF, 0] + run)
        lines.append(":%s%02X" % (record.hex().upper(), -sum(record) & 0xFF))
        i += len(run)
    lines.append(":00000001FF")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def readBytes(path):
    """{byte address: byte} of an Intel HEX file."""
    image = {}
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
                    image[upper + address + i] = byte
            elif kind == 2:
                upper = (payload[0] << 8 | payload[1]) << 4
            elif kind == 4:
                upper = (payload[0] << 8 | payload[1]) << 16
    return image


def writeIHex(path, words):
    """An Intel HEX image of {word address: word}, low byte first: records of up to 8 words
    that follow on, within one 64 KiB page."""
    image = {}
    for address, word in words.items():
        image[2 * address] = word & 0xFF
        image[2 * address + 1] = word >> 8
    writeBytes(path, image)


def readIHex(path):
    """{word address: word} of an Intel HEX image."""
    return wordsOf(readBytes(path))


def wordsOf(data):
    """{word address: word} of {byte address: byte}, low byte first."""
    words = {}
    for byteAddress in sorted(data):
        if byteAddress % 2 == 0:
            words[byteAddress // 2] = data[byteAddress] | data.get(byteAddress + 1, 0) << 8
    return words


LINE = re.compile(r"^L([0-9A-F]+)\t(\S+) ?(.*)$")
EXACT = re.compile(r"^data 0x([0-9A-F]+)\t; (\S+) ?(.*)$")
EQU = re.compile(r"^equ 0x([0-9A-F]+)$")
LABEL = re.compile(r"\bL([0-9A-F]+)\b")
# A word of the processor's other memories: "data 0x3F72\t; configuration word".
MEMORY_KINDS = ("ID location", "configuration word", "EEPROM data")
MEMORY = re.compile(r"^data 0x([0-9A-F]+)\t; (%s)$" % "|".join(MEMORY_KINDS))
EXACT_LINE = re.compile(r"^(L[0-9A-F]+)\tdata 0x[0-9A-F]+\t; (?!\w+=|(%s)$)" %
                        "|".join(MEMORY_KINDS), re.MULTILINE)
# The settings of a configuration word, in the comment of its exact word: "FOSC=HS WDTE=OFF".
SETTINGS = re.compile(r"^\w+=\w+( \w+=\w+)*$")
# The equ line of a device name (-n): "STATUS\tequ 0x03", "RP0\tequ 5".
NAME_EQU = re.compile(r"^([A-Za-z_]\w*)\tequ (0x[0-9A-F]+|[0-9]+)$")


class Listing:
    """A label-mode listing with the prefix L, taken apart:
    header   the lines ahead of the first org line
    lines    {word address: (mnemonic, exact word or None, whole line)}
    equs     {address an equ line defines: whole line}
    named    the addresses that the lines name as labels, outside comments
    names    {device name an equ line defines: its value}
    settings {word address: the configuration settings of its comment}
    memory   {word address: what its comment says it is (MEMORY_KINDS)}"""

    def __init__(self, text):
        self.header, self.lines, self.equs, self.named = [], {}, {}, set()
        self.names, self.settings, self.memory = {}, {}, {}
        rows = text.split("\n")
        if rows[-1] != "":
            raise ValueError("the listing does not end with a newline")
        rows.pop()
        at = 0
        while at < len(rows) and rows[at] != "":
            self.header.append(rows[at])
            at += 1
        ended = False
        for line in rows[at:]:
            if ended:
                raise ValueError("line %r after end" % line)
            match = LINE.match(line)
            if line == "" or line.startswith("org 0x"):
                continue
            if line == "end":
                ended = True
                continue
            name = NAME_EQU.match(line)
            if name and not match:
                if name.group(1) in self.names:
                    raise ValueError("name %s defined twice" % name.group(1))
                self.names[name.group(1)] = int(name.group(2), 0)
                continue
            if not match:
                raise ValueError("unexpected listing line %r" % line)
            address, mnemonic, rest = int(match.group(1), 16), match.group(2), match.group(3)
            equ = EQU.match(mnemonic + " " + rest)
            if equ:
                if int(equ.group(1), 16) != address or address in self.equs:
                    raise ValueError("equ line %r" % line)
                self.equs[address] = line
                continue
            memory = MEMORY.match(mnemonic + " " + rest)
            if memory:
                self.lines[address] = (None, int(memory.group(1), 16), line)
                self.memory[address] = memory.group(2)
                continue
            exact = EXACT.match(mnemonic + " " + rest)
            if exact and SETTINGS.match(exact.group(2) + (" " + exact.group(3) if exact.group(3) else "")):
                self.lines[address] = (None, int(exact.group(1), 16), line)
                self.settings[address] = exact.group(2) + " " + exact.group(3)
                continue
            if exact:
                self.lines[address] = (exact.group(2), int(exact.group(1), 16), line)
                continue
            self.lines[address] = (mnemonic, None, line)
            operands = rest.split(";")[0]
            self.named.update(int(label, 16) for label in LABEL.findall(operands))
        if not ended:
            raise ValueError("the listing has no end line")

    @staticmethod
    def withInstructions(text):
        """The listing's text with every exact word replaced by the instruction of its
        comment."""
        return EXACT_LINE.sub(r"\1\t", text)


def listing(kestavo, image, processor, options):
    run = subprocess.run([kestavo, "-p", processor, "-l", "L"] + options + [image],
                         capture_output=True, text=True)
    if run.returncode != 0 or run.stderr:
        raise RuntimeError("kestavo failed on %s: %s" % (image, run.stderr))
    return run.stdout


def assembleBytes(gpasm, source, text):
    """The image {byte address: byte} a bare gpasm makes of text, written to source."""
    with open(source, "w") as f:
        f.write(text)
    run = subprocess.run([gpasm, os.path.basename(source)], capture_output=True, text=True,
                         cwd=os.path.dirname(source))
    if run.returncode != 0:
        raise RuntimeError("gpasm refused %s:\n%s"
                           % (source, "\n".join((run.stdout + run.stderr).splitlines()[:20])))
    return readBytes(os.path.splitext(source)[0] + ".hex")


def assemble(gpasm, source, text):
    """The image {word address: word} a bare gpasm makes of text, written to source."""
    return wordsOf(assembleBytes(gpasm, source, text))


class Tally:
    def __init__(self):
        self.words = self.exactWords = self.equLines = 0
        self.failures = []

    def fail(self, address, why):
        self.failures.append("0x%04X: %s" % (address, why))

    def report(self, title):
        print("%s: %d words compared, %d listed as their exact word, %d equ lines, %d failures"
              % (title, self.words, self.exactWords, self.equLines, len(self.failures)))
        for failure in self.failures[:20]:
            print("  " + failure)
        if len(self.failures) > 20:
            print("  ... and %d more" % (len(self.failures) - 20))


def checkLabels(listed, tally):
    for address in sorted(listed.named):
        if address not in listed.lines and address not in listed.equs:
            tally.fail(address, "label L%X is named but not defined" % address)
    for address, line in sorted(listed.equs.items()):
        tally.equLines += 1
        if address in listed.lines:
            tally.fail(address, "%r defines a label that a line defines" % line)
        elif address not in listed.named:
            tally.fail(address, "%r defines a label that nothing names" % line)


def memoryRanges(processor):
    """[(first, last, kind)] of the processor's ID locations, configuration words and data
    EEPROM, as gpasm -p PROC -s gives them."""
    run = subprocess.run(["gpasm", "-p", processor, "-s"], capture_output=True, text=True)
    ranges = []
    fields = {"Idlocs Range": "ID location", "Config": "configuration word",
              "Config Range": "configuration word", "EEPROM Range": "EEPROM data"}
    for row in run.stdout.splitlines():
        if not row.strip():
            break
        field, _, value = row.partition(":")
        if field.strip() in fields:
            ends = [int(v, 0) for v in value.split("-")]
            ranges.append((ends[0], ends[-1], fields[field.strip()]))
    return ranges


def memoryKind(ranges, address):
    for first, last, kind in ranges:
        if first <= address <= last:
            return kind
    return None


def compareImages(table, original, listed, back, instructionsBack, tally, ranges=()):
    """Counts each original word, and each difference as a failure."""
    for address, word in sorted(original.items()):
        tally.words += 1
        row = expectedRow(table, word)
        if address not in listed.lines:
            tally.fail(address, "word 0x%04X has no listing line" % word)
            continue
        mnemonic, exact, line = listed.lines[address]
        kind = memoryKind(ranges, address)
        if kind is not None and mnemonic is not None:
            tally.fail(address, "%s 0x%04X listed as %r" % (kind, word, line))
            continue
        if mnemonic is None:  # a word of another memory, or a configuration word's settings
            if address in listed.memory and listed.memory[address] != kind:
                tally.fail(address, "word 0x%04X of %s listed as %r" % (word, kind, line))
            elif address in listed.settings and kind not in (None, "configuration word"):
                tally.fail(address, "word 0x%04X of %s listed as %r" % (word, kind, line))
            elif exact != word or back.get(address) != word:
                tally.fail(address, "word 0x%04X listed as %r" % (word, line))
            continue
        if mnemonic != row[0]:
            tally.fail(address, "word 0x%04X listed as %r, expected %s" % (word, line, row[0]))
            continue
        if exact is not None:
            tally.exactWords += 1
            if exact != word:
                tally.fail(address, "word 0x%04X listed as %r" % (word, line))
            elif instructionsBack.get(address) == word:
                tally.fail(address, "word 0x%04X listed as its exact word, but its instruction "
                           "gives it back" % word)
        if address not in back:
            tally.fail(address, "%r assembled to nothing" % line)
        elif back[address] != word:
            tally.fail(address, "word 0x%04X listed as %r came back as 0x%04X"
                       % (word, line, back[address]))
    for address in sorted(set(back) - set(original)):
        tally.fail(address, "gpasm wrote 0x%04X where the image has nothing" % back[address])


def tracedRoundTrip(text, gpasm, original, stem, tally):
    """With --trace a line has a label only where reached code goes, and a word not reached
    is its exact word: the listing must assemble (gpasm refuses a label named and not
    defined, or defined twice) and give back every word."""
    back = assemble(gpasm, stem + "-traced.asm", text)
    for address, word in sorted(original.items()):
        tally.words += 1
        if back.get(address) != word:
            tally.fail(address, "word 0x%04X came back as %s" % (
                word, "0x%04X" % back[address] if address in back else "nothing"))
    for address in sorted(set(back) - set(original)):
        tally.fail(address, "gpasm wrote 0x%04X where the image has nothing" % back[address])


def roundTrip(kestavo, gpasm, table, processor, image, options, work, tally, assembleFor=None):
    """Lists image for processor, assembles the listing (for assembleFor when given: the
    processor line is changed) and compares the words."""
    original = readIHex(image)
    text = listing(kestavo, image, processor, options)
    if "--trace" in options:
        if assembleFor is not None:
            text = text.replace("\tprocessor %s\n" % processor, "\tprocessor %s\n" % assembleFor, 1)
        stem = os.path.join(work, os.path.splitext(os.path.basename(image))[0])
        tracedRoundTrip(text, gpasm, original, stem, tally)
        return
    listed = Listing(text)
    if not listed.header or listed.header[0] != "\tprocessor " + processor:
        raise ValueError("the listing of %s starts with %r, not with its processor line"
                         % (image, listed.header[:1]))
    if assembleFor is not None:
        text = text.replace("\tprocessor %s\n" % processor, "\tprocessor %s\n" % assembleFor, 1)
    stem = os.path.join(work, os.path.splitext(os.path.basename(image))[0])
    back = assemble(gpasm, stem + "-back.asm", text)
    instructionsBack = {}
    if any(exact is not None for _, exact, _ in listed.lines.values()):
        instructionsBack = assemble(gpasm, stem + "-instructions.asm",
                                    Listing.withInstructions(text))
    checkLabels(listed, tally)
    compareImages(table, original, listed, back, instructionsBack, tally,
                  memoryRanges(processor))


def gpdasmGuard(kestavo, table, processor, words, work, tally):
    """The mnemonic of every word of program memory in kestavo's plain listing against
    gpdasm's: the same, but where gpdasm writes dw for data, or for a word whose don't-care
    bits are not those gpasm fills in (kestavo names the row, and its label mode writes the
    exact word)."""
    gpdasm = shutil.which("gpdasm")
    if gpdasm is None:
        return False
    image = os.path.join(work, "gpdasm-guard.hex")
    writeIHex(image, {word: word for word in range(words)})
    theirs = {}
    for line in subprocess.run([gpdasm, "-p" + processor, image], capture_output=True,
                               text=True, check=True).stdout.splitlines():
        fields = line.split()
        if len(fields) >= 3 and fields[0].endswith(":"):
            theirs[int(fields[0][:-1], 16)] = fields[2]
    run = subprocess.run([kestavo, "-p", processor, image], capture_output=True, text=True)
    ours = {}
    for line in run.stdout.splitlines():
        address, rest = line.split(":", 1)
        ours[int(address, 16)] = rest.split()[0]
    for word in range(words):
        mnemonic, dontCare = expectedRow(table, word)
        mine, gpdasms = ours.get(word), theirs.get(word)
        if mine == gpdasms or (gpdasms == "dw" and (mine == "data" or word & dontCare)):
            continue
        tally.fail(word, "kestavo lists %s, gpdasm %s" % (mine, gpdasms))
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--kestavo", required=True)
    parser.add_argument("--arch", required=True, choices=sorted(SETS) + ["pic18", "pic18-extended"])
    parser.add_argument("--option", action="append", default=[],
                        help="a further kestavo option, such as --literal-dec")
    parser.add_argument("--work", help="keep the images and listings in this folder")
    parser.add_argument("--program", help="PIC18: check the test program NAME.asm, NAME.hex, NAME.dis")
    parser.add_argument("--processor", help="PIC18: the processor of --program")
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
            if args.program:
                failures = pic18.checkProgram(args.kestavo, args.arch, args.processor, args.program, work)
                for failure in failures:
                    print(failure)
                return 1 if failures else 0
            images, failures = pic18.run(args.kestavo, args.arch, args.option, work)
        print("%s %s: %d images, %d failures" % (args.arch, " ".join(args.option) or "(hex literals)",
                                                 images, len(failures)))
        for failure in failures[:20]:
            print("  " + failure)
        return 0 if images > 0 and not failures else 1

    table, processor, images = SETS[args.arch]
    tally = Tally()
    expected = 0
    with tempfile.TemporaryDirectory() as scratch:
        work = args.work or scratch
        os.makedirs(work, exist_ok=True)
        for n, layout in enumerate(images):
            assembleFor = None
            if isinstance(layout, list):
                words = dict(layout)
            else:
                first, count, address, assembleFor = layout
                words = {address + i: first + i for i in range(count)}
            expected += len(words)
            image = os.path.join(work, "%s-%d.hex" % (args.arch, n))
            writeIHex(image, words)
            try:
                roundTrip(args.kestavo, gpasm, table, processor, image, args.option, work,
                          tally, assembleFor)
            except (RuntimeError, ValueError) as error:
                print(error)
                return 1

        if args.arch in GPDASM_GUARD and not args.option:
            if gpdasmGuard(args.kestavo, table, processor, GPDASM_GUARD[args.arch], work, tally):
                print("%s: %d words compared with gpdasm" % (args.arch, GPDASM_GUARD[args.arch]))

    tally.report("%s -p %s %s" % (args.arch, processor, " ".join(args.option) or "(hex literals)"))
    return 0 if tally.words == expected and not tally.failures else 1


if __name__ == "__main__":
    sys.exit(main())
