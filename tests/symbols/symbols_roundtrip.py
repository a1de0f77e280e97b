#!/usr/bin/env python3
"""The symbols file end to end on a small program, NAME.asm, with its own names.

gpasm assembles NAME.asm. A traced label-mode listing writes its symbols file (--write-symbols);
the source's labels (each "name:" of the source, at the address gpasm's symbol table gives it)
replace the generated names at their addresses, and each gets a comment and a note. Then:

- the listing with that file names every labelled line by the source's name, carries the
  comments and notes, and assembles with a bare gpasm to the same image;
- the file it writes, read again, gives the same listing and is written again the same.

With --names the listings name registers (-n), and the source's own names marked "; @register"
and "; @bit REGISTER" join the file as the user's register and bit names: each stands in the
file written, and the named listing still assembles to the same image.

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
SOURCE_LABEL = re.compile(r"^(\w+):")




def facts(lines):
    """The register and bit lines of a symbols file, their addresses as numbers."""
    return {(f[0], int(f[1], 16), " ".join(f[2:])) for f in map(str.split, lines)
            if f and f[0] in ("register", "bit")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kestavo", required=True)
    parser.add_argument("--program", required=True, help="NAME, for NAME.asm")
    parser.add_argument("--processor", required=True)
    parser.add_argument("--names", action="store_true",
                        help="with -n and the source's register and bit names")
    args = parser.parse_args()
    if shutil.which("gpasm") is None:
        print("gpasm is not installed", file=sys.stderr)
        return SKIP
    failures = []
    with tempfile.TemporaryDirectory() as work:
        name = os.path.basename(args.program)
        shutil.copy(args.program + ".asm", os.path.join(work, name + ".asm"))
        made = run(["gpasm", name + ".asm"], cwd=work)
        if made.returncode != 0:
            print(made.stdout + made.stderr, file=sys.stderr)
            return 1
        hexfile = os.path.join(work, name + ".hex")
        # The source's labels, by gpasm's symbol table.
        with open(os.path.join(work, name + ".asm")) as f:
            labels = {m.group(1) for m in map(SOURCE_LABEL.match, f) if m}
        symbols = readListing(os.path.join(work, name + ".lst"))[1]
        values = {label: value for label, value in symbols.items() if label in labels}
        base = ["--trace", "-l", "L", "-p", args.processor] + (["-n"] if args.names else [])
        registerLines = userNames(args.program + ".asm")[0] if args.names else []
        first = run([args.kestavo] + base + ["--write-symbols", "w1.sym", hexfile], cwd=work)
        if first.returncode != 0:
            print(first.stderr, file=sys.stderr)
            return 1
        # The edit: the source's names in place of the generated ones at their addresses.
        named = set(values.values())  # gpasm gives PIC18 labels as byte addresses too
        with open(os.path.join(work, "w1.sym")) as f:
            kept = [line for line in f
                    if not (line.startswith("label ") and int(line.split()[1], 16) in named)]
        for label, value in sorted(values.items()):
            kept.append("label 0x%X %s   # from the source\n" % (value, label))
            kept.append("comment 0x%X the %s line\n" % (value, label))
            kept.append("note 0x%X here is %s\n" % (value, label))
        kept += registerLines
        with open(os.path.join(work, "edited.sym"), "w") as f:
            f.writelines(kept)
        second = run([args.kestavo] + base + ["--symbols", "edited.sym", "--write-symbols",
                                              "w2.sym", hexfile], cwd=work)
        if second.returncode != 0:
            print(second.stderr, file=sys.stderr)
            return 1
        listing = second.stdout
        for label in values:
            if not re.search(r"^%s\t.*\t; the %s line$" % (label, label), listing, re.M) and \
                    not re.search(r"^%s\tequ " % label, listing, re.M):
                failures.append("%s: no line or equ of its own" % label)
            if "; here is %s\n" % label not in listing and \
                    not re.search(r"^%s\tequ " % label, listing, re.M):
                failures.append("%s: no note" % label)
        for given in facts(registerLines):
            if given[0] == "register" and not re.search(r"\t\w+ %s\b" % given[2], listing):
                failures.append("the register name %s is never an operand" % given[2])
        assembled, image = assembleBack(listing, work, "named")
        if assembled.returncode != 0:
            failures.append("the named listing does not assemble:\n" + assembled.stdout +
                            assembled.stderr)
        elif image != readHex(hexfile):
            failures.append("the named listing assembles to another image")
        third = run([args.kestavo] + base + ["--symbols", "w2.sym", "--write-symbols", "w3.sym",
                                             hexfile], cwd=work)
        if third.stdout != listing:
            failures.append("the written file gives another listing")
        with open(os.path.join(work, "w2.sym")) as a, open(os.path.join(work, "w3.sym")) as b:
            writtenAgain = a.read()
            if writtenAgain != b.read():
                failures.append("the written file is written again otherwise")
        missing = facts(registerLines) - facts(writtenAgain.split("\n"))
        if missing:
            failures.append("the written file lacks %s" % sorted(missing))
    for failure in failures:
        print("%s: %s" % (args.program, failure), file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
