#!/usr/bin/env python3
"""Random structured programs against the trace: nothing executed may be listed as not reached.

For each of --count programs (program i has seed --seed + i, so `--seed S --count 1` repeats
one): the generator writes a structured gpasm program, gpasm assembles it, the executor runs
it many times from reset with random inputs and interrupts, and then

- every address that a run executed is listed as reached by `kestavo --trace -p PART`, with
  and without -n;
- every goto and call that a run executed goes, as the listing shows it (its operand, or the
  true address in its destination comment), where the chip went on every run, unless the line
  says that its page is not known;
- every register name printed for a direct operand (with -n) is a name of the full address
  in every bank a run selected at that instruction, and every bit name printed with it is
  that bit of a register there (names from the part's include in gputils' header folder,
  read here only; the data sheet's mirrors of a register count as it);
- the label-mode listings (-l L, and -n -l L) assemble back to the same image.

Where the listing itself says it cannot follow a jump (a computed jump whose targets, or a
goto or call whose page, it does not know), what a run executes only past that jump, until it
returns from there, is noted and not failed: words listed as not reached there, and banks that
reach an instruction only that way. --strict fails them too.

A failure message names the seed of its program; --show prints the program, --keep DIR keeps
the failing ones. Exit status: 0 on success, 1 on any failure, 77 when gpasm is not installed.
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))

import executor18  # noqa: E402
from hexfiles import readHex, run  # noqa: E402
from executor import PARTS, PIC18, Fault, decode, execute  # noqa: E402
from generator import generate, includeBits, includeRegisters  # noqa: E402

SKIP = 77
HEADERS = "/usr/share/gputils/header"
LISTED = re.compile(r"^\s*([0-9A-F]+):\t(.*)$")
SYMBOL = re.compile(r"^(\w+)\s+([0-9A-F]{8})$")
FILE_OPS = {"movwf", "clrf", "subwf", "decf", "iorwf", "andwf", "xorwf", "addwf", "movf", "comf",
            "incf", "decfsz", "rrf", "rlf", "swapf", "incfsz", "bcf", "bsf", "btfsc", "btfss"}




def programWords(image, size, pic18=False):
    """The program words by address: word addresses, or byte addresses on PIC18."""
    words = {}
    for byte, value in image.items():
        if byte % 2 == 0 and byte + 1 in image:
            address = byte if pic18 else byte // 2
            if address < size:
                words[address] = value | image[byte + 1] << 8
    return words


def operandAddress(part, words, address, bank):
    """The full address of the direct operand of the instruction at address, in bank."""
    if part.family == PIC18:
        op = executor18.decode(words[address], words.get(address + 2, 0))
        if op[3] == 0:
            return op[1] if op[1] < part.accessSplit else 0xF00 | op[1]
        return bank << 8 | op[1]
    return part.canonical(bank * 0x80 + decode(words[address], part.family)[1])


def symbols(lstPath):
    table, inSymbols = {}, False
    with open(lstPath) as f:
        for line in f:
            if line.startswith("SYMBOL TABLE"):
                inSymbols = True
            elif inSymbols:
                match = SYMBOL.match(line.strip())
                if match:
                    table[match.group(1)] = int(match.group(2), 16)
    return table


def listing(kestavo, options, hexPath):
    result = run([kestavo, "--trace"] + options + [hexPath])
    if result.returncode != 0 or result.stderr:
        return None, "kestavo %s failed (%d): %s" % (" ".join(options), result.returncode,
                                                      result.stderr.strip())
    lines = {}
    for line in result.stdout.split("\n"):
        match = LISTED.match(line)
        if match:
            lines[int(match.group(1), 16)] = match.group(2)
    return (lines, result.stdout), None


def namesByAddress(part, registers):
    names = {}
    for name, address in registers.items():
        names.setdefault(part.canonical(address), set()).add(name)
    return names


def isNumber(token):
    return token[:1].isdigit()


TALLY = {"words": 0, "targets": 0, "names": 0, "banks": 0, "bits": 0}
BIT_OPS = {"bcf", "bsf", "btfsc", "btfss", "btg"}


def bitNumber(part, words, address):
    if part.family == PIC18:
        return executor18.decode(words[address], words.get(address + 2, 0))[2]
    return decode(words[address], part.family)[2]


def checkProgram(args, part, registers, seed, work, bits):
    """The failures of program `seed`, as lines of text; and its source."""
    rng = random.Random(seed)
    source = generate(rng, part, registers, args.avoid)
    stem = os.path.join(work, "p%d" % seed)
    with open(stem + ".asm", "w") as f:
        f.write(source)
    made = run(["gpasm", "-o", stem + ".hex", stem + ".asm"], cwd=work)
    if made.returncode != 0:
        # The generator wrote something gpasm does not take (a branch too far, a block
        # too long for its room): no program to check.
        return None, None, source, "gpasm: " + (made.stdout + made.stderr).strip().split("\n")[0]
    image = readHex(stem + ".hex")
    words = programWords(image, part.programSize, part.family == PIC18)
    table = symbols(stem + ".lst")
    data = set()
    for name, start in table.items():
        if re.match(r"^D\d+_b$", name):
            data.update(range(start, table[name[:-1] + "e"]))
    plain, error = listing(args.kestavo, ["-p", part.name], stem + ".hex")
    if error:
        return [error], [], source, None
    # The jumps the listing says it cannot follow: what a run executes only past one of them
    # the trace could not see, and is listed as not reached without proof.
    blind = {address for address, line in plain[0].items()
             if "targets not known" in line or "page not known" in line}
    try:
        banks, targets, jumps, proven = execute(part, words, rng, args.runs, args.steps, blind)
    except Fault as fault:
        return None, None, source, "executor: " + str(fault)
    failures, notes = [], []
    wrongData = sorted(set(banks) & data)
    if wrongData:
        return None, None, source, "executor ran data at 0x%X" % wrongData[0]
    names = namesByAddress(part, registers)
    for options in (["-p", part.name], ["-p", part.name, "-n"]):
        listed, error = listing(args.kestavo, options, stem + ".hex")
        if error:
            failures.append(error)
            continue
        lines = listed[0]
        named = "-n" in options
        unproven = []
        for address in sorted(banks):
            line = lines.get(address)
            if line is not None and "not reached" in line and address not in proven:
                unproven.append(address)
                if not args.strict:
                    continue
            TALLY["words"] += 1
            if line is None or "not reached" in line:
                failures.append("%s: 0x%X executed, listed as %r" % (" ".join(options), address,
                                                                     line))
                continue
            instruction, _, comment = line.partition("\t;")
            tokens = instruction.replace(",", " ").split()
            mnemonic = tokens[0]
            if address in targets and not named:
                went = targets[address]
                TALLY["targets"] += 1
                if "page not known" in comment:
                    pass
                else:
                    shown = re.match(r"^\s*0x([0-9A-F]+)", comment)
                    claimed = int(shown.group(1), 16) if shown else int(tokens[1], 16)
                    if went != {claimed}:
                        failures.append("0x%X: %r goes to %s" % (
                            address, line, ", ".join("0x%X" % t for t in sorted(went))))
            fileOps = executor18.FILE_OPS if part.family == PIC18 else FILE_OPS
            if named and mnemonic in fileOps and len(tokens) > 1 and not isNumber(tokens[1]):
                TALLY["names"] += 1
                TALLY["banks"] += len(banks[address])
                lost = []
                for bank in sorted(banks[address]):
                    full = operandAddress(part, words, address, bank)
                    if tokens[1] in names.get(full, ()):
                        continue
                    if bank not in proven.get(address, ()) and not args.strict:
                        # This bank came only along a jump the listing lost: its state
                        # never reached the instruction in the trace.
                        lost.append("%d" % bank)
                        continue
                    failures.append("0x%X: %r names %s, but in bank %d it is 0x%X (%s)" % (
                        address, line, tokens[1], bank, full,
                        ", ".join(sorted(names.get(full, ()))) or "no name"))
                bitName = tokens[2] if mnemonic in BIT_OPS and len(tokens) > 2 else None
                if bitName and not isNumber(bitName):
                    TALLY["bits"] += 1
                    bit = bitNumber(part, words, address)
                    for bank in sorted(banks[address]):
                        if bank not in proven.get(address, ()) and not args.strict:
                            continue  # noted with the register's name
                        full = operandAddress(part, words, address, bank)
                        if not any(bits.get(name, {}).get(bitName) == bit
                                   for name in names.get(full, ())):
                            failures.append("0x%X: %r names bit %d %s, not a bit of 0x%X in "
                                            "bank %d" % (address, line, bit, bitName, full, bank))
                if lost:
                    notes.append("0x%X: %r, but banks %s reach it past a jump the listing "
                                 "lost" % (address, line, ", ".join(lost)))
        if unproven and not named:
            notes.append("%d executed words listed as not reached, reached only past a jump "
                         "the listing says it cannot follow (0x%X, ...)" % (len(unproven),
                                                                             unproven[0]))
    for options in (["-p", part.name, "-l", "L"], ["-p", part.name, "-n", "-l", "L"]):
        result = run([args.kestavo, "--trace"] + options + [stem + ".hex"])
        if result.returncode != 0:
            failures.append("kestavo %s failed: %s" % (" ".join(options), result.stderr.strip()))
            continue
        with open(stem + "_l.asm", "w") as f:
            f.write(result.stdout)
        again = run(["gpasm", "-o", stem + "_l.hex", stem + "_l.asm"], cwd=work)
        if again.returncode != 0:
            failures.append("%s listing does not assemble: %s" % (
                " ".join(options), (again.stdout + again.stderr).strip().split("\n")[0]))
        elif readHex(stem + "_l.hex") != image:
            failures.append("%s listing assembles to another image" % " ".join(options))
    return failures, notes, source, None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--kestavo", required=True)
    parser.add_argument("--part", action="append", choices=sorted(PARTS),
                        help="the part (repeatable); every part the generator knows by default")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=20)
    parser.add_argument("--runs", type=int, default=30, help="runs of each program")
    parser.add_argument("--steps", type=int, default=3000, help="instructions in each run")
    parser.add_argument("--strict", action="store_true",
                        help="a word listed as not reached after a computed jump whose targets "
                             "are not known fails too")
    parser.add_argument("--avoid", action="append", default=[], choices=["pcl-tables"],
                        help="leave out a kind of block: pcl-tables, the PIC18 tables after "
                             "addwf PCL, F (whose entries the trace misplaces, taking PCLATH "
                             "as known where reading PCL has loaded it from the PC)")
    parser.add_argument("--show", action="store_true", help="print each program")
    parser.add_argument("--keep", help="a folder for the failing programs")
    args = parser.parse_args()
    if shutil.which("gpasm") is None:
        print("gpasm is not installed: random trace check skipped")
        return SKIP
    passed = failed = skipped = 0
    with tempfile.TemporaryDirectory() as work:
        for part, seed in ((PARTS[name], seed) for name in args.part or sorted(PARTS)
                           for seed in range(args.seed, args.seed + args.count)):
            include = os.path.join(HEADERS, "p%s.inc" % part.name)
            registers, bits = includeRegisters(include), includeBits(include)
            failures, notes, source, unusable = checkProgram(args, part, registers, seed, work,
                                                             bits)
            if args.show:
                print("; program of seed %d\n%s" % (seed, source))
            if unusable:
                skipped += 1
                print("seed %d: no program to check (%s)" % (seed, unusable))
                continue
            for note in notes or []:
                print("  seed %d: note: %s" % (seed, note))
            if failures:
                failed += 1
                print("seed %d (%s): %d failures; repeat with --part %s --seed %d --count 1 "
                      "--show" % (seed, part.name, len(failures), part.name, seed))
                for failure in failures[:10]:
                    print("  seed %d: %s" % (seed, failure))
                if args.keep:
                    os.makedirs(args.keep, exist_ok=True)
                    with open(os.path.join(args.keep, "%s_%d.asm" % (part.name, seed)), "w") as f:
                        f.write(source)
            else:
                passed += 1
    print("checked: %d executed words, %d goto and call targets, %d names (%d bank-name "
          "pairs), %d bit names" % (TALLY["words"], TALLY["targets"], TALLY["names"],
                                    TALLY["banks"], TALLY["bits"]))
    print("random: %d passed, %d failed, %d skipped" % (passed, failed, skipped))
    if skipped > (passed + failed + skipped) // 4 + 1:
        print("too many programs the generator could not make")
        return 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
