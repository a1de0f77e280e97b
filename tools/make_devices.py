#!/usr/bin/env python3
"""Writes src/devices/device_table.inc, the rows of kestavo's device table, from gpasm's own answers.

Every processor name that `gpasm -l` prints is assembled with a few probe instructions, and
the words gpasm writes for them give the name's family:

    pic18      movff 0x123, 0x456 -> 0xC123 0xF456
    enhanced   brw -> 0x000B, and movlb d'31' -> 0x003F (a 5-bit BSR: 32 banks)
    midrange   clrw -> 0x0103
    baseline   clrw -> 0x0040, and iread refused (it is an SX instruction)

The first family whose probes all come back as expected wins; a name that fits none (the
17Cxx parts, SX, the EEPROM and generic targets) stays out of the table. Where
`gpasm -p NAME -s` prints a Class line, it must agree with the probes, or the script stops.
The extended baseline parts (class PIC12E) pass the baseline probes, as gpasm assembles a
baseline listing for them to the very words it writes for a 16F57; their class makes them
baselineExtended, the family of the set with movlb, return and retfie. A PIC18 part also gets whether
gpasm enables the extended instruction set for it (`list pe=NAME`, then pushl 0xAB ->
0xEAAB).

Each row also carries what `gpasm -p NAME -s` says of the part: the include it reads (Header
File), the bank count, the PIC18 access split, the program size (in words, on PIC18 in bytes:
the unit of the listing's addresses), the page size and count, and the ID, configuration and
EEPROM ranges; a fact gpasm does not print stays 0 or an empty range (where it names no
include, the include keeps the usual name, p<name>.inc). For Baseline parts the
row says which bank offsets are the same in every bank: all 32 on a one-bank part, else those
that gputils' linker script (the part's Linker Script in LKR_FOLDER) lays out as one SHAREBANK
with a range at the same offsets in every bank. Only that conclusion goes into the table.

The Enhanced Mid-Range parts that gpasm does not know come from UNKNOWN_TO_GPASM below, each
family with the facts that give its bank count; gpasm 1.4.0 knows none of them, and the script
checks that. Their other facts are not known here and stay empty.

Usage: make_devices.py [--check] [--output FILE]
  --check   compare with the committed file instead of writing it: exit 0 when it agrees,
            1 when it differs, 77 when gpasm is not installed.
The data holds device names, families and the memory facts above, nothing else.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77

# Enhanced Mid-Range families that gpasm does not know, from the data sheets' family tables and
# the vendor assembler's include files: (family, banks, the evidence, the parts). 64 banks is a
# 6-bit BSR (bit BSR5; movlb k is 0x0140 | k, data memory up to 0x1FFF with the core shadow
# registers at 0x1FE4-0x1FEF); 32 banks a 5-bit BSR (BSR0-BSR4, data memory up to 0x0FFF).
UNKNOWN_TO_GPASM = [
    ("PIC16(L)F18854/55/56/75/76", 32,
     "BSR0-BSR4 only, __MAXRAM H'0FFF', PPSLOCK at 0x0E8F; a 16F18855 image of the vendor "
     "assembler has BANKSEL PORTA as 0x0020 and BANKSEL ANSELA as 0x003E",
     ["16f18854", "16lf18854", "16f18855", "16lf18855", "16f18856", "16lf18856",
      "16f18875", "16lf18875", "16f18876", "16lf18876"]),
    ("PIC16(L)F18857/77", 64, "BSR5, __MAXRAM H'1FFF', PPSLOCK at 0x1E8F",
     ["16f18857", "16lf18857", "16f18877", "16lf18877"]),
    ("PIC16(L)F18424/25/26/44/45/46/55/56", 64,
     "BSR5, data memory of 64 banks of 128 bytes (to 0x1FFF)",
     ["16f18424", "16lf18424", "16f18425", "16lf18425", "16f18426", "16lf18426",
      "16f18444", "16lf18444", "16f18445", "16lf18445", "16f18446", "16lf18446",
      "16f18455", "16lf18455", "16f18456", "16lf18456"]),
    ("PIC16(L)F19155/56/75/76/85/86/95/96/97", 64,
     "BSR5, data memory of 64 banks of 128 bytes (to 0x1FFF)",
     ["16f19155", "16lf19155", "16f19156", "16lf19156", "16f19175", "16lf19175",
      "16f19176", "16lf19176", "16f19185", "16lf19185", "16f19186", "16lf19186",
      "16f19195", "16lf19195", "16f19196", "16lf19196", "16f19197", "16lf19197"]),
    ("PIC16(L)F15313/23/24/25/44/45/54/55/56/75/76/85/86", 64,
     "BSR5, data memory of 64 banks of 128 bytes (to 0x1FFF)",
     ["16f15313", "16lf15313", "16f15323", "16lf15323", "16f15324", "16lf15324",
      "16f15325", "16lf15325", "16f15344", "16lf15344", "16f15345", "16lf15345",
      "16f15354", "16lf15354", "16f15355", "16lf15355", "16f15356", "16lf15356",
      "16f15375", "16lf15375", "16f15376", "16lf15376", "16f15385", "16lf15385",
      "16f15386", "16lf15386"]),
    ("PIC16F15213/14/23/24/25/43/44/45/54/55/56/74/75/76", 64,
     "BSR5, data memory of 64 banks of 128 bytes (to 0x1FFF)",
     ["16f15213", "16f15214", "16f15223", "16f15224", "16f15225", "16f15243",
      "16f15244", "16f15245", "16f15254", "16f15255", "16f15256", "16f15274",
      "16f15275", "16f15276"]),
    ("PIC16F17114/15/24/25/26/44/45/46/54/55/56/74/75/76", 64,
     "BSR5, data memory of 64 banks of 128 bytes (to 0x1FFF)",
     ["16f17114", "16f17115", "16f17124", "16f17125", "16f17126", "16f17144",
      "16f17145", "16f17146", "16f17154", "16f17155", "16f17156", "16f17174",
      "16f17175", "16f17176"]),
    ("PIC16F18013/14/15/23/24/25/26/44/45/46/54/55/56/74/75/76", 64,
     "BSR5, data memory of 64 banks of 128 bytes (to 0x1FFF)",
     ["16f18013", "16f18014", "16f18015", "16f18023", "16f18024", "16f18025",
      "16f18026", "16f18044", "16f18045", "16f18046", "16f18054", "16f18055",
      "16f18056", "16f18074", "16f18075", "16f18076"]),
    ("PIC16F13113/14/15/23/24/25/43/44/45", 64,
     "BSR5, data memory of 64 banks of 128 bytes (to 0x1FFF)",
     ["16f13113", "16f13114", "16f13115", "16f13123", "16f13124", "16f13125",
      "16f13143", "16f13144", "16f13145"]),
    ("PIC16F18114/15/24/25/26/44/45/46/54/55/56/74/75/76", 64,
     "BSR5, core shadow registers at 0x1FE4-0x1FEF (data memory to 0x1FFF)",
     ["16f18114", "16f18115", "16f18124", "16f18125", "16f18126", "16f18144",
      "16f18145", "16f18146", "16f18154", "16f18155", "16f18156", "16f18174",
      "16f18175", "16f18176"]),
    ("PIC16F17524/25/26/44/45/46/54/55/56/74/75/76", 64,
     "BSR5, core shadow registers at 0x1FE4-0x1FEF (data memory to 0x1FFF)",
     ["16f17524", "16f17525", "16f17526", "16f17544", "16f17545", "16f17546",
      "16f17554", "16f17555", "16f17556", "16f17574", "16f17575", "16f17576"]),
]

# Where gputils keeps its linker scripts; read for the Baseline bank layout only.
LKR_FOLDER = "/usr/share/gputils/lkr"

# gpasm's Class line, as the family the probes must find.
CLASS_FAMILY = {"PIC12": "baseline", "PIC12E": "baseline", "PIC14": "midrange",
                "PIC14E": "enhanced", "PIC16E": "pic18"}
# The classes whose parts form a family of their own within the family their probes find.
CLASS_OWN_FAMILY = {"PIC12E": "baselineExtended"}

# (family, [(probe line, expected words or None for "gpasm refuses it")]), tried in order.
PROBES = [
    ("pic18", [("movff 0x123, 0x456", [0xC123, 0xF456])]),
    ("enhanced", [("brw", [0x000B]), ("movlb d'31'", [0x003F])]),
    ("midrange", [("clrw", [0x0103])]),
    ("baseline", [("clrw", [0x0040]), ("iread", None)]),
]

OUTPUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "devices",
                      "device_table.inc")


def readWords(path):
    """The words of an Intel HEX image from byte address 0 on, in address order."""
    data = {}
    upper = 0
    with open(path) as f:
        for line in f:
            record = bytes.fromhex(line.strip()[1:])
            count, address, kind = record[0], record[1] << 8 | record[2], record[3]
            if kind == 0:
                for i, byte in enumerate(record[4:4 + count]):
                    data[upper + address + i] = byte
            elif kind == 4:
                upper = (record[4] << 8 | record[5]) << 16
    words = []
    for address in range(0, max(data) + 1, 2):
        words.append(data.get(address, 0) | data.get(address + 1, 0) << 8)
    return words


def assemble(folder, directive, line):
    """The words gpasm writes for one line, or None when it refuses the line or warns."""
    source = os.path.join(folder, "probe.asm")
    image = os.path.join(folder, "probe.hex")
    with open(source, "w") as f:
        f.write("\t%s\n\torg 0\n\t%s\n\tend\n" % (directive, line))
    if os.path.exists(image):
        os.remove(image)
    run = subprocess.run(["gpasm", "-o", image, source], capture_output=True, text=True)
    if run.returncode != 0 or "Warning" in run.stdout or not os.path.exists(image):
        return None
    return readWords(image)


def gpasmFacts(name):
    """What `gpasm -p NAME -s` says of the part, as {field: text}: the first block of its
    answer, whose Names line must hold the name (for a name it does not know, gpasm lists
    every part). Lines of the configuration database (indented) are left out."""
    run = subprocess.run(["gpasm", "-p", name, "-s"], capture_output=True, text=True)
    facts = {}
    for line in run.stdout.splitlines():
        if not line.strip():
            break
        if line.startswith(" "):
            continue
        field, _, value = line.partition(":")
        facts[field.strip()] = value.strip()
    names = [n.strip() for n in facts.get("Names", "").split(",")]
    return facts if name.lower() in names else {}


def number(text):
    return int(text, 0)


def addressRange(facts, field):
    """(first, last) of a "0x2000 - 0x2003" field, or of a single address; None without it."""
    text = facts.get(field)
    if text is None:
        return None
    parts = [number(p) for p in text.split("-")]
    return (parts[0], parts[-1])


def sharedOffsets(facts):
    """Baseline: the bank offsets that are the same in every bank, one bit each. All of them
    on a one-bank part; else the offsets of each SHAREBANK of the linker script that has a
    range at the same offsets in every bank. 0 where the linker script is not there."""
    banks = number(facts.get("Bank Number", "0"))
    if banks == 1:
        return 0xFFFFFFFF
    script = facts.get("Linker Script")
    path = os.path.join(LKR_FOLDER, script) if script else None
    if banks == 0 or path is None or not os.path.exists(path):
        return 0
    groups = {}
    with open(path) as f:
        for line in f:
            line = line.split("//")[0]
            match = re.match(r"\s*SHAREBANK\s+NAME=(\S+)\s+START=(\S+)\s+END=(\S+)", line)
            if match:
                groups.setdefault(match.group(1), []).append(
                    (number(match.group(2)), number(match.group(3))))
    shared = 0
    for ranges in groups.values():
        byBank = {}
        for first, last in ranges:
            if first >> 5 != last >> 5:
                break  # a range across banks: not one bank's offsets
            byBank.setdefault(first >> 5, set()).add((first & 0x1F, last & 0x1F))
        else:
            offsets = {frozenset(v) for v in byBank.values()}
            if len(byBank) == banks and len(offsets) == 1:
                for first, last in offsets.pop():
                    for offset in range(first, last + 1):
                        shared |= 1 << offset
    return shared


def classify(name):
    """(family or None, extended set available, gpasm's facts) of one name from gpasm -l."""
    with tempfile.TemporaryDirectory() as folder:
        family = None
        for candidate, probes in PROBES:
            if all(assemble(folder, "processor " + name, line) == words
                   for line, words in probes):
                family = candidate
                break
        extended = (family == "pic18" and
                    assemble(folder, "list pe=" + name, "pushl 0xAB") == [0xEAAB])
    facts = gpasmFacts(name)
    declared = facts.get("Class")
    if declared is not None and CLASS_FAMILY.get(declared) != family:
        raise SystemExit("%s: gpasm says class %s, the probes say %s" % (name, declared, family))
    if family == "enhanced" and facts and facts.get("Bank Number") != "32":
        raise SystemExit("%s: gpasm gives %s banks to a 5-bit BSR" %
                         (name, facts.get("Bank Number")))
    return CLASS_OWN_FAMILY.get(declared, family), extended, facts


def gpasmVersion():
    # gpasm -v writes its version to standard error.
    run = subprocess.run(["gpasm", "-v"], capture_output=True, text=True)
    return (run.stdout + run.stderr).strip()


def gpasmNames():
    run = subprocess.run(["gpasm", "-l"], capture_output=True, text=True, check=True)
    return run.stdout.split()


def canonical(name):
    """The name as the table holds it: lowercase, without the p prefix of gpasm -l."""
    name = name.lower()
    return name[1:] if re.match(r"p\d", name) else name


def rangeText(span):
    return "{}" if span is None else "{0x%X, 0x%X}" % span


def rowText(name, family, known, extended, header, banks, facts, shared):
    """One row: name, family, known to gpasm, extended set, include, banks, access split,
    program size, page size, pages, ID, configuration and EEPROM ranges, offsets the same in
    every bank (Baseline)."""
    size = facts.get("Program Size", "0").split()[0]
    config = addressRange(facts, "Config Range") or addressRange(facts, "Config")
    return '{"%s", deviceFamily::%s, %s, %s, "%s", %d, 0x%X, %s, %s, %s, %s, %s, %s, 0x%X},' % (
        name, family, "true" if known else "false", "true" if extended else "false", header,
        banks, number(facts.get("Access Split", "0")), size,
        facts.get("Page Size", "0").split()[0], facts.get("Page Number", "0"),
        rangeText(addressRange(facts, "Idlocs Range")), rangeText(config),
        rangeText(addressRange(facts, "EEPROM Range")), shared)


def tableText():
    names = gpasmNames()
    with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
        answers = list(pool.map(classify, names))
    known = {canonical(n) for n in names}
    unknown = [n for _, _, _, parts in UNKNOWN_TO_GPASM for n in parts]
    clash = [n for n in unknown if n in known]
    if clash:
        raise SystemExit("gpasm knows %s: move them out of the list of parts it does not know" %
                         ", ".join(clash))
    if len(set(unknown)) != len(unknown):
        raise SystemExit("a part gpasm does not know is listed twice")
    rows = []
    left = []
    for name, (family, extended, facts) in zip(names, answers):
        if family is None:
            left.append(canonical(name))
            continue
        shared = sharedOffsets(facts) if facts.get("Class") in ("PIC12", "PIC12E") else 0
        # Where gpasm names no Header File (the MCV parts, and the few it prints nothing
        # of), the include keeps the usual name, as gputils installs pmcv08a.inc.
        header = facts.get("Header File") or "p%s.inc" % canonical(name)
        rows.append(rowText(canonical(name), family, True, extended, header,
                            number(facts.get("Bank Number", "0")), facts, shared))
    rows.append("// The Enhanced Mid-Range parts gpasm does not know: bank count from the family's")
    rows.append("// BSR (see UNKNOWN_TO_GPASM in tools/make_devices.py), include by the usual name.")
    for group, banks, evidence, parts in UNKNOWN_TO_GPASM:
        family = "enhanced64" if banks == 64 else "enhanced"
        rows.append("// %s, %d banks: %s" % (group, banks, evidence))
        for name in parts:
            rows.append(rowText(name, family, False, False, "p%s.inc" % name, banks, {}, 0))
    head = [
        "// Generated by tools/make_devices.py from gpasm's answers; do not edit.",
        "// %s: %d names, of which %d fit no family and are left out:" %
        (gpasmVersion(),
         len(names), len(left)),
    ]
    for i in range(0, len(left), 8):
        head.append("//   " + " ".join(left[i:i + 8]))
    return "\n".join(head + rows) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--output", default=OUTPUT)
    args = parser.parse_args()
    if shutil.which("gpasm") is None:
        print("gpasm is not installed")
        return SKIP
    if not os.path.isdir(LKR_FOLDER):
        print("gputils' linker scripts are not installed in %s" % LKR_FOLDER)
        return SKIP
    text = tableText()
    if args.check:
        with open(args.output) as f:
            committed = f.read()
        if committed != text:
            print("%s differs from what gpasm answers now; run tools/make_devices.py" %
                  args.output)
            import difflib
            sys.stdout.writelines(difflib.unified_diff(
                committed.splitlines(True), text.splitlines(True), "committed", "gpasm"))
            return 1
        print("%d rows agree with gpasm" % text.count("\n{"))
        return 0
    with open(args.output, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
