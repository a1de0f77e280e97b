#!/usr/bin/env python3
"""Checks the trace of one small program, NAME.asm, against what gpasm says of it.

gpasm assembles NAME.asm; its listing (NAME.lst) tells, for every address, the source line
that made the word, and its symbol table where each label is. Then:

- every word an instruction line made is listed as reached, every word a data directive
  (da, dt, dw, db, data, de) made is listed "not reached"; a source line marked
  "; @unreached" (an instruction) or "; @reached" (data that code reaches as a table entry)
  turns its expectation round;
- every goto, call and branch whose operand is a label of the source goes to that label's
  address, as the line or its destination comment shows it; a line marked "; @page" has
  its page not known instead, and says so;
- a line marked "; @note TEXT" ends with the comment TEXT; "; @expect TEXT" anywhere asks
  for a line TEXT in the listing (the comment lines before entries, tables and routines);
- the label-mode listing with --trace, assembled by a bare gpasm, gives back the image.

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
from hexfiles import assembleBack, readHex, readListing, run  # noqa: E402

SKIP = 77
DATA_DIRECTIVES = {"da", "dt", "dw", "db", "data", "de"}
LISTED = re.compile(r"^\s*([0-9A-F]+):\t(.*)$")
FLOW = {"goto", "call", "bra", "rcall", "bc", "bn", "bnc", "bnn", "bnov", "bnz", "bov", "bz"}




def sourceParts(text):
    """The mnemonic and operand of a source line, and its markers."""
    code, _, comment = text.partition(";")
    tokens = code.split()
    if tokens and (tokens[0].endswith(":") or not code[:1].isspace()):
        tokens = tokens[1:]  # the label
    mnemonic = tokens[0].lower() if tokens else ""
    operand = tokens[1].split(",")[0] if len(tokens) > 1 else ""
    return mnemonic, operand, ";" + comment if comment else ""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--kestavo", required=True)
    parser.add_argument("--program", required=True, help="NAME: NAME.asm is checked")
    parser.add_argument("--processor", required=True)
    parser.add_argument("--option", action="append", default=[], help="a further kestavo option")
    args = parser.parse_args()
    gpasm = shutil.which("gpasm")
    if gpasm is None:
        print("gpasm is not installed: trace check skipped")
        return SKIP
    failures = []
    with tempfile.TemporaryDirectory() as work:
        stem = os.path.join(work, os.path.basename(args.program))
        shutil.copy(args.program + ".asm", stem + ".asm")
        made = run([gpasm, "-o", stem + ".hex", stem + ".asm"], cwd=work)
        if made.returncode != 0:
            print("gpasm failed:\n" + made.stdout + made.stderr)
            return 1
        pic18 = args.processor.startswith("18")
        unit = 2 if pic18 else 1
        # What each address is, from gpasm's listing.
        code, symbols, expects = readListing(stem + ".lst", "@expect ")
        words = {}
        for loc, objects, text in code:
            mnemonic, operand, comment = sourceParts(text)
            if "@expect " in comment:
                expects.append(comment.split("@expect ", 1)[1])
            for i, _ in enumerate(objects):
                address = loc + i * unit if pic18 else loc + i
                words[address] = (mnemonic, operand if i == 0 else "", comment, i)
        # The traced listing, with addresses.
        traced = run([args.kestavo, "--trace", "-p", args.processor] + args.option + [stem + ".hex"])
        if traced.returncode != 0 or traced.stderr:
            print("kestavo failed: " + traced.stderr)
            return 1
        listed = {}
        for line in traced.stdout.split("\n"):
            match = LISTED.match(line)
            if match:
                listed[int(match.group(1), 16)] = match.group(2)
        lines = traced.stdout.split("\n")
        for text in expects:
            if text not in lines:
                failures.append("no line %r in the listing" % text)
        for address, (mnemonic, operand, comment, index) in sorted(words.items()):
            if index > 0 and address not in listed:
                continue  # the second word of a line, or a packed data word after the first
            if address not in listed:
                if mnemonic in DATA_DIRECTIVES:
                    continue
                failures.append("0x%X: no listing line" % address)
                continue
            line = listed[address]
            data = mnemonic in DATA_DIRECTIVES
            expectReached = (not data) != ("@unreached" in comment or "@reached" in comment)
            reached = "not reached" not in line
            if address >= (0x200000 if pic18 else 0x2000) or mnemonic in ("__config", "__idlocs"):
                continue
            if reached != expectReached:
                failures.append("0x%X: %s listed as %r" % (address, "reached" if expectReached
                                                            else "not reached", line))
                continue
            if not reached:
                continue
            if "@note " in comment:
                note = comment.split("@note ", 1)[1].strip()
                if not line.endswith("\t; " + note):
                    failures.append("0x%X: %r does not end with the note %r" % (address, line, note))
            if mnemonic in FLOW and operand in symbols:
                if "@page" in comment:
                    if not line.endswith("; page not known"):
                        failures.append("0x%X: %r should say the page is not known" % (address, line))
                    continue
                want = symbols[operand]
                shown = re.findall(r"0x([0-9A-F]+)", line)
                target = int(shown[-1], 16) if shown else None
                if target != want:
                    failures.append("0x%X: %r goes to 0x%X, the source's %s" % (address, line, want, operand))
        # The round trip of label mode.
        labelled = run([args.kestavo, "--trace", "-p", args.processor, "-l", "L"] + args.option
                       + [stem + ".hex"])
        assembled, image = assembleBack(labelled.stdout, work, "back", gpasm)
        if assembled.returncode != 0:
            failures.append("gpasm refused the traced label-mode listing:\n" + assembled.stdout)
        elif image != readHex(stem + ".hex"):
            failures.append("the traced label-mode listing assembles to another image")
    for failure in failures:
        print(failure)
    if failures:
        print(traced.stdout)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
