"""The gpasm round trip of PIC18, and the mnemonic guard against gpdasm.

PIC18 program memory counts bytes, and nothing in a PIC18 word is a don't-care bit: every
image must come back from "kestavo -l L" and gpasm byte for byte, with no tolerance. The
images:

  first words    every 16-bit word as a first word, 4096 to an image, each at byte
                 0x8000 + 4i and followed by 0xF000: the partner of a two-word form, a lone
                 second word (data) behind every other word
  second words   behind each two-word form, every 16-bit word as its second word
  edge cases     partners missing, refused or apart, lone second words, branches into a
                 second word, targets outside the image, configuration and EEPROM bytes

The round trip alone would pass a decoder that lists every word as data. So the listing's
mnemonics are compared with gpdasm's on the first-word and second-word images too: every
address must carry the same mnemonic, but for the differences known and listed in
KNOWN_DIFFERENCES.
"""

import os
import re
import shutil
import subprocess

from roundtrip import assembleBytes, readBytes, writeBytes

# The processor of the images: 128 KB of program memory, so that every call, goto and
# branch target of the images lies in it (gpdasm lists a target beyond memory as dw).
PROCESSOR = "18f8722"

# The two-word forms and one first word of each, with operand bits set where it has them.
TWO_WORD_FIRSTS = [0xC123, 0xEC54, 0xED54, 0xEFAB, 0xEE2A, 0xEE3F]
EXTENDED_TWO_WORD_FIRSTS = [0xEB12, 0xEB92]

# (kestavo's mnemonic, gpdasm's mnemonic) pairs that may differ, and why.
KNOWN_DIFFERENCES = {
    # gputils' undocumented halt 0x0001, trap 0x00E0 and tret 0x00E1 are no PIC18 instructions
    ("data", "halt"), ("data", "trap"), ("data", "tret"),
    # gpdasm lists FSR 3 of addfsr and subfsr as "addfsr 0x3, k", which gpasm refuses
    ("addulnk", "addfsr"), ("subulnk", "subfsr"),
    # partners gpasm would not write back: lfsr with bits 11 to 8 set, movff and movsf to
    # PCL or a TOS register; gpdasm pairs them all the same
    ("data", "lfsr"), ("data", "movff"), ("data", "movsf"),
}


def wordsImage(words, start=0x8000):
    """{byte address: byte} of 16-bit words from byte address start on, low byte first."""
    image = {}
    for i, word in enumerate(words):
        image[start + 2 * i] = word & 0xFF
        image[start + 2 * i + 1] = word >> 8
    return image


def firstWordImages():
    for first in range(0, 0x10000, 0x1000):
        words = []
        for word in range(first, first + 0x1000):
            words += [word, 0xF000]
        yield "first-%04X" % first, wordsImage(words)


def secondWordImages(extended):
    for first in TWO_WORD_FIRSTS + (EXTENDED_TWO_WORD_FIRSTS if extended else []):
        for quarter in range(0, 0x10000, 0x4000):
            words = []
            for second in range(quarter, quarter + 0x4000):
                words += [first, second]
            yield "second-%04X-%04X" % (first, quarter), wordsImage(words)


def edgeImages(extended):
    """Small images of the word step's edge cases: each must come back exactly."""
    cases = {
        "partner-not-1111": wordsImage([0xEF10, 0x1234, 0x0000]),
        "partner-missing-at-end": wordsImage([0x0000, 0xEC10]),
        "partner-after-gap": {**wordsImage([0xEE10]), **wordsImage([0xF045], 0x8010)},
        "lone-second-word": wordsImage([0xF123, 0x0000]),
        "lfsr-bits": wordsImage([0xEE12, 0xF345]),
        "movff-to-pcl": wordsImage([0xC123, 0xFFF9, 0xC123, 0xFFFD]),
        # a skip over a two-word instruction lands in its second word; a branch back into one
        "branch-into-second-word": wordsImage([0x6610, 0xEF00, 0xF008, 0xD7FE, 0x0012]),
        # targets outside the image: a goto, a call, a branch
        "targets-outside": wordsImage([0xEF04, 0xF004, 0xEC0C, 0xF004, 0xD010]),
        "config-and-eeprom": {**wordsImage([0x0012], 0), 0x200000: 0x01, 0x300001: 0xFA, 0x300002: 0x1F,
                              0x300005: 0x81, 0xF00000: 0x20, 0xF00001: 0x40, 0xF00002: 0x60},
    }
    if extended:
        cases["movss-x-bits"] = wordsImage([0xEB92, 0xF0C5, 0xEB92, 0xF045])
        cases["indexed-forms"] = wordsImage([0x2410, 0x265F, 0x2460, 0x2510, 0x8620, 0x6A05, 0xEB12, 0xF123])
    return cases.items()


def kestavo(binary, image, arch, options):
    run = subprocess.run([binary, "-a", arch] + options + [image], capture_output=True, text=True)
    if run.returncode != 0 or run.stderr:
        raise RuntimeError("kestavo failed on %s: %s" % (image, run.stderr))
    return run.stdout


def roundTrip(binary, gpasm, arch, name, image, options, work):
    """Lists the image in label mode, assembles it with a bare gpasm and returns the list of
    differences between the image and what came back."""
    path = os.path.join(work, name + ".hex")
    writeBytes(path, image)
    # -p: the listing starts with what a bare gpasm needs (list pe= for the extended set)
    text = kestavo(binary, path, arch, ["-l", "L", "-p", PROCESSOR] + options)
    try:
        returned = assembleBytes(gpasm, os.path.join(work, name + "-back.asm"), text)
    except RuntimeError as error:
        return [str(error)]
    failures = []
    for address in sorted(set(image) | set(returned)):
        if image.get(address) != returned.get(address):
            failures.append("%s 0x%06X: byte %s came back as %s" % (
                name, address, "%02X" % image[address] if address in image else "none",
                "%02X" % returned[address] if address in returned else "none"))
    return failures


LISTED = re.compile(r"^ *([0-9A-F]+):\t(\S+) ?(\S*)")
DISASSEMBLED = re.compile(r"^([0-9a-f]{6}):  [0-9a-f]{4}(?:  (\S+))?")


def mnemonics(text, pattern):
    """{address: (mnemonic, first operand)}; gpdasm's dw is data."""
    found = {}
    for line in text.splitlines():
        match = pattern.match(line)
        if match and match.group(2):
            mnemonic = "data" if match.group(2) == "dw" else match.group(2)
            found[int(match.group(1), 16)] = (mnemonic, match.group(3) if pattern is LISTED else "")
    return found


def mnemonicGuard(binary, gpdasm, arch, name, image, work):
    """The mnemonic of every line against gpdasm's on the same image. Returns the failures
    and the number of lines kestavo lists as an instruction."""
    path = os.path.join(work, name + ".hex")
    writeBytes(path, image)
    ours = mnemonics(kestavo(binary, path, arch, []), LISTED)
    run = subprocess.run([gpdasm, "-p" + PROCESSOR] + (["-y"] if arch == "pic18-extended" else []) + [path],
                         capture_output=True, text=True)
    if run.returncode != 0:
        return ["gpdasm failed on %s: %s" % (path, run.stderr)], 0
    theirs = mnemonics(run.stdout, DISASSEMBLED)
    failures = []
    pairedByGpdasm = set()  # second words gpdasm took where kestavo lists data
    for address in sorted(set(ours) | set(theirs)):
        mine, gpdasms = ours.get(address, (None, ""))[0], theirs.get(address, (None, ""))[0]
        if mine == gpdasms:
            continue
        if (mine, gpdasms) in KNOWN_DIFFERENCES:
            if gpdasms in ("lfsr", "movff", "movsf"):
                pairedByGpdasm.add(address + 2)
            continue
        if address in pairedByGpdasm and gpdasms is None:
            continue
        # gpdasm lists a call or goto beyond the processor's memory as dw
        if mine in ("call", "goto") and gpdasms == "data" and int(ours[address][1].rstrip(","), 16) >= 0x20000:
            continue
        failures.append("%s 0x%06X: kestavo %s, gpdasm %s" % (name, address, mine, gpdasms))
    return failures, sum(1 for m, _ in ours.values() if m != "data")


def run(binary, arch, options, work):
    """Every image of the set, both checks; returns (images, failures)."""
    gpasm = shutil.which("gpasm")
    gpdasm = shutil.which("gpdasm")
    extended = arch == "pic18-extended"
    images = list(firstWordImages()) + list(secondWordImages(extended))
    failures = []
    instructions = 0
    for name, image in images:
        failures += roundTrip(binary, gpasm, arch, name, image, options, work)
        if gpdasm is not None and not options:
            guarded, listed = mnemonicGuard(binary, gpdasm, arch, name, image, work)
            failures += guarded
            instructions += listed
    # A decoder that listed everything as data would agree with gpdasm's dw lines alone.
    if gpdasm is not None and not options and instructions < 0x10000 // 2:
        failures.append("only %d lines list an instruction" % instructions)
    for name, image in edgeImages(extended):
        failures += roundTrip(binary, gpasm, arch, "edge-" + name, image, options, work)
    if gpdasm is None:
        print("gpdasm is not installed: mnemonic guard skipped")
    return len(images), failures


def checkProgram(binary, arch, processor, program, work):
    """A PIC18 test program: NAME.asm assembles to the committed NAME.hex, its listing with
    "-l L -p PROCESSOR" is NAME.dis, and that listing, assembled by a bare gpasm, gives the
    image back byte for byte. Returns the failures."""
    gpasm = shutil.which("gpasm")
    name = os.path.basename(program)
    image = readBytes(program + ".hex")
    fresh = os.path.join(work, name + ".hex")
    run = subprocess.run([gpasm, "-o", fresh, program + ".asm"], capture_output=True, text=True)
    if run.returncode != 0:
        return ["gpasm failed on %s.asm:\n%s" % (program, run.stdout + run.stderr)]
    failures = []
    if readBytes(fresh) != image:
        failures.append("%s.hex does not hold what %s.asm assembles to" % (program, name))
    text = kestavo(binary, program + ".hex", arch, ["-l", "L", "-p", processor])
    with open(program + ".dis") as f:
        if f.read() != text:
            failures.append("the listing of %s.hex differs from %s.dis:\n%s" % (name, name, text))
    try:
        back = assembleBytes(gpasm, os.path.join(work, name + "-back.asm"), text)
    except RuntimeError as error:
        return failures + [str(error)]
    if back != image:
        failures.append("the listing of %s.hex assembles to another image" % name)
    return failures + checkSRecords(binary, arch, program, work)


def checkSRecords(binary, arch, program, work):
    """The program converted to S19, S28 and S37 with records of 1, 7 and 16 bytes (odd
    sizes split words, and two-word instructions, between records) lists exactly as the
    Intel HEX image does."""
    srecCat = shutil.which("srec_cat")
    if srecCat is None:
        print("srec_cat is not installed: S-Record check skipped")
        return []
    name = os.path.basename(program)
    listings = [["-l", "L"], ["--original"]]
    expected = [kestavo(binary, program + ".hex", arch, options) for options in listings]
    failures = []
    for extension, addressLength in [("s19", 2), ("s28", 3), ("s37", 4)]:
        for blockSize in [1, 7, 16]:
            srec = os.path.join(work, "%s-%d.%s" % (name, blockSize, extension))
            converted = subprocess.run([srecCat, program + ".hex", "-intel", "-o", srec, "-motorola",
                                        "-address-length=%d" % addressLength, "-Output_Block_Size=%d" % blockSize],
                                       capture_output=True, text=True)
            if converted.returncode != 0:
                return failures + ["srec_cat failed:\n" + converted.stderr]
            for options, want in zip(listings, expected):
                if kestavo(binary, srec, arch, options) != want:
                    failures.append("%s %s lists differently from %s.hex" % (srec, " ".join(options), name))
    return failures
