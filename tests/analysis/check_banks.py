#!/usr/bin/env python3
"""Checks the register names of one small program's traced listing, NAME.asm, against its source.

gpasm assembles NAME.asm; its listing (NAME.lst) gives the source line of every address and
the value of every symbol, the include's included. Then, for each reached instruction with a
file register operand, in the listing of "--trace -n -p PART":

- a register name printed must be a name of the address the source meant: the value of the
  source's operand (a name or a number), or that address in another bank where the name is
  one of the registers the family has in every bank (STATUS, INTCON ...); anything else is
  wrong;
- an operand the source wrote as a name of the include must be named, unless its line is
  marked "; @number" (the flow does not prove its bank); a line so marked must keep a number;
- a line marked "; @note TEXT" ends with the comment TEXT, and no other line says that the
  bank is not known; "; @banked NAMED NUMBERS UNKNOWN"
  anywhere asks for the summary's line with those counts of banked register operands;
- the label-mode listing with --trace -n, assembled by a bare gpasm, gives back the image.

The source's own names marked "; @register" (NAME equ ADDRESS) and "; @bit REGISTER" (NAME equ
BIT) are the user's: both listings read them from a symbols file, and they count as the
include's do; a bit operand the source wrote as a user's bit name must be shown by that name
wherever its register is named.

It prints the counts of register operands named, left as numbers and wrong.
Exit status: 0 on success, 1 on any failure, 77 when gpasm is not installed.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from hexfiles import assembleBack, readHex, readListing, run, userNames  # noqa: E402

SKIP = 77
LISTED = re.compile(r"^\s*([0-9A-F]+):\t(.*)$")
NUMBER = re.compile(r"^(?:0x([0-9A-Fa-f]+)|H'([0-9A-Fa-f]+)'|(\d+))$")
# The mnemonics whose first operand is a file register, in all the families.
FILE_OPERAND = set("""addwf addwfc andwf asrf bcf bsf btfsc btfss btg clrf comf cpfseq cpfsgt
    cpfslt decf decfsz dcfsnz incf incfsz infsnz iorwf lslf lsrf movf movwf mulwf negf rlf
    rlcf rlncf rrf rrcf rrncf setf subfwb subwf subwfb swapf tstfsz xorwf""".split())
# The registers at the same offset in every bank, by family: their names hold in any bank.
EVERY_BANK = {
    "midrange": {"INDF", "PCL", "STATUS", "FSR", "PCLATH", "INTCON"},
    "enhanced": {"INDF0", "INDF1", "PCL", "STATUS", "FSR0L", "FSR0H", "FSR1L", "FSR1H", "BSR",
                 "WREG", "PCLATH", "INTCON"},
}




def includeNames(processor):
    """{name: value} of the registers and bits of the part's include."""
    names = {}
    path = "/usr/share/gputils/header/p%s.inc" % processor.lower()
    with open(path, errors="replace") as f:
        for line in f:
            match = re.match(r"^\s*(\w+)\s+EQU\s+H'([0-9A-Fa-f]+)'", line, re.I)
            if match:
                names.setdefault(match.group(1), int(match.group(2), 16))
    return names


def value(token, symbols):
    match = NUMBER.match(token)
    if match:
        hexa, quoted, decimal = match.groups()
        return int(hexa or quoted, 16) if (hexa or quoted) else int(decimal)
    return symbols.get(token)


def sourceParts(text):
    """The mnemonic, operands and marker comment of a source line."""
    code, _, comment = text.partition(";")
    if code[:1] and not code[:1].isspace():
        code = code.split(None, 1)[1] if len(code.split(None, 1)) > 1 else ""  # the label
    match = re.match(r"\s*(\S+)\s*(.*)$", code)
    if not match:
        return "", [], ";" + comment if comment else ""
    mnemonic, rest = match.group(1).lower(), match.group(2).strip()
    operands = [o.strip() for o in rest.split(",")] if rest else []
    return mnemonic, operands, ";" + comment if comment else ""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--kestavo", required=True)
    parser.add_argument("--program", required=True, help="NAME: NAME.asm is checked")
    parser.add_argument("--processor", required=True)
    args = parser.parse_args()
    gpasm = shutil.which("gpasm")
    if gpasm is None:
        print("gpasm is not installed: bank check skipped")
        return SKIP
    pic18 = args.processor.startswith("18")
    family = "pic18" if pic18 else ("enhanced" if args.processor.startswith("16f1") else "midrange")
    bankSize = 0x100 if pic18 else 0x80
    include = includeNames(args.processor)
    failures = []
    named = numbers = wrong = 0
    with tempfile.TemporaryDirectory() as work:
        stem = os.path.join(work, os.path.basename(args.program))
        shutil.copy(args.program + ".asm", stem + ".asm")
        made = run([gpasm, "-o", stem + ".hex", stem + ".asm"], cwd=work)
        if made.returncode != 0:
            print("gpasm failed:\n" + made.stdout + made.stderr)
            return 1
        symbolLines, userRegisters, userBits = userNames(stem + ".asm")
        options = []
        if symbolLines:
            with open(os.path.join(work, "user.sym"), "w") as f:
                f.writelines(symbolLines)
            options = ["--symbols", os.path.join(work, "user.sym")]
        code, symbols, marked = readListing(stem + ".lst", "@banked ")
        lines, expects = {}, [text.split() for text in marked]
        for loc, _, text in code:
            mnemonic, operands, comment = sourceParts(text)
            if "@banked " in comment:
                expects.append(comment.split("@banked ", 1)[1].split())
            lines.setdefault(loc, (mnemonic, operands, comment))
        traced = run([args.kestavo, "--trace", "-n", "-p", args.processor] + options +
                     [stem + ".hex"])
        if traced.returncode != 0 or traced.stderr:
            print("kestavo failed: " + traced.stderr)
            return 1
        listed = {}
        for line in traced.stdout.split("\n"):
            match = LISTED.match(line)
            if match:
                listed[int(match.group(1), 16)] = match.group(2)
        for counts in expects:
            text = ("; trace: banked register operands named %s, left as numbers %s, of them %s "
                    "where the bank is not known" % tuple(counts[:3]))
            if text not in traced.stdout.split("\n"):
                failures.append("no line %r in the listing" % text)
        for address, (mnemonic, operands, comment) in sorted(lines.items()):
            if address not in listed or "not reached" in listed[address]:
                continue
            line = listed[address]
            if "@note " in comment:
                note = comment.split("@note ", 1)[1].strip()
                if not line.endswith("\t; " + note):
                    failures.append("0x%X: %r does not end with the note %r" % (address, line, note))
            elif "bank not known" in line:
                failures.append("0x%X: %r says the bank is not known" % (address, line))
            if mnemonic not in FILE_OPERAND or not operands:
                continue
            code = line.split("\t;")[0]
            shown = code.split(None, 1)[1].split(",")[0].strip() if " " in code.strip() else ""
            meant = value(operands[0], symbols)
            if meant is None:
                failures.append("0x%X: the source's %s has no value" % (address, operands[0]))
                continue
            if NUMBER.match(shown):
                numbers += 1
                if (operands[0] in include or operands[0] in userRegisters) and \
                        "@number" not in comment:
                    failures.append("0x%X: %r leaves the source's %s a number"
                                    % (address, line, operands[0]))
                continue
            named += 1
            if "@number" in comment:
                failures.append("0x%X: %r names what should stay a number" % (address, line))
            printed = userRegisters.get(shown, include.get(shown))
            fits = printed == meant or (
                printed is not None and shown in EVERY_BANK.get(family, ())
                and printed % bankSize == meant % bankSize)
            if pic18 and printed is not None and not fits:
                # An access-bank operand: the SFR at 0xF00 + f, whatever the source wrote.
                access = len(operands) < 2 or operands[-1].upper() in ("A", "0", "ACCESS")
                fits = access and printed == 0xF00 + meant % 0x100
            if fits and len(operands) > 1 and operands[1] in userBits:
                shownBit = code.split(",")[1].strip() if "," in code else ""
                if shownBit != operands[1]:
                    failures.append("0x%X: %r shows the bit %s as %r"
                                    % (address, line, operands[1], shownBit))
            if not fits:
                wrong += 1
                failures.append("0x%X: %r names %s (0x%s), the source means 0x%X (%s)"
                                % (address, line, shown, "%X" % printed if printed is not None
                                   else "?", meant, operands[0]))
        # The round trip of label mode.
        labelled = run([args.kestavo, "--trace", "-n", "-p", args.processor, "-l", "L"] +
                       options + [stem + ".hex"])
        assembled, image = assembleBack(labelled.stdout, work, "back", gpasm)
        if assembled.returncode != 0:
            failures.append("gpasm refused the traced label-mode listing:\n" + assembled.stdout)
        elif image != readHex(stem + ".hex"):
            failures.append("the traced label-mode listing assembles to another image")
    summary = [l for l in traced.stdout.split("\n") if l.startswith("; trace: banked")]
    print("%s: register operands named %d, left as numbers %d, wrong %d%s"
          % (os.path.basename(args.program), named, numbers, wrong,
             " (" + summary[0][2:] + ")" if summary else ""))
    for failure in failures:
        print(failure)
    if failures:
        print(traced.stdout)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
