#!/usr/bin/env python3
"""The JSON Lines listing against the text listing: every 16-bit word of each instruction set,
in the default listing, label mode and a few option sets, gives one object a line that Python's
json module reads, whose "text" fields, each followed by a newline, are the text listing of the
same run byte for byte, with the same errors and exit status. Each object has the members its
kind has."""

import argparse
import json
import os
import subprocess
import sys
import tempfile

SETS = ["baseline", "baseline-extended", "midrange", "enhanced", "enhanced64", "pic18",
        "pic18-extended"]
OPTION_SETS = [
    [],
    ["-l", "L"],
    ["--original", "--literal-ascii", "--no-destination-comments"],
    ["-l", "Lbl", "--literal-dec", "--literal-ascii"],
    ["--no-addresses", "--literal-bin"],
]
# With a part and the names of the project's made-up include of its family, traced or not: its
# ID locations, configuration words and EEPROM data, and the names in every role.
NAMED = [
    ("16f57", "p12kv09", [["-l", "L"], ["--trace"]]),
    ("16f877a", "p16kv84", [[], ["-l", "L"], ["--trace", "-l", "L"], ["--trace", "--original"]]),
    ("16f1939", "p16kv18", [["-l", "L"], ["--trace", "-l", "L"]]),
    ("18f4550", "p18kv20", [[], ["-l", "L"], ["--trace", "-l", "L"]]),
]
WORD_KINDS = {"instruction", "data", "configuration", "id", "eeprom", "db"}
KINDS = WORD_KINDS | {"org", "equ", "comment", "blank", "end", "processor", "list", "radix",
                      "errorlevel"}


def everyWord(path):
    """An Intel HEX file of the words 0x0000 to 0xFFFF at word addresses 0 to 0xFFFF."""
    with open(path, "w") as f:
        for address in range(0, 0x20000, 16):
            if address % 0x10000 == 0:
                upper = address >> 16
                f.write(":02000004%04X%02X\n" % (upper, (-(6 + upper)) & 0xFF))
            data = b"".join(bytes((w & 0xFF, w >> 8))
                            for w in range(address // 2, address // 2 + 8))
            low = address & 0xFFFF
            record = bytes((16, low >> 8, low & 0xFF, 0)) + data
            f.write(":%s%02X\n" % (record.hex().upper(), (-sum(record)) & 0xFF))
        f.write(":00000001FF\n")


def check(kestavo, args, failures):
    """The JSON listing of args against their text listing: bytes, the JSON in ASCII only."""
    text = subprocess.run([kestavo] + args, capture_output=True)
    lines = subprocess.run([kestavo, "--json"] + args, capture_output=True)
    where = " ".join(args)
    if (lines.returncode, lines.stderr) != (text.returncode, text.stderr):
        failures.append("%s: exit status or errors differ: %r" % (where, lines.stderr[:200]))
    try:
        objects = lines.stdout.decode("ascii")
    except UnicodeDecodeError:
        failures.append("%s: the JSON listing holds bytes beyond ASCII" % where)
        return
    listing = []
    for number, line in enumerate(objects.split("\n")[:-1], 1):
        try:
            item = json.loads(line)
        except ValueError as e:
            failures.append("%s: line %d is no JSON object (%s): %r" % (where, number, e, line))
            return
        kind = item.get("kind")
        if kind not in KINDS or not isinstance(item.get("text"), str):
            failures.append("%s: line %d: kind or text missing: %r" % (where, number, line))
            return
        if kind in WORD_KINDS:
            words = item.get("words", item.get("bytes"))
            if (not isinstance(item.get("address"), int) or not isinstance(words, list)
                    or not isinstance(item.get("mnemonic"), str)
                    or not isinstance(item.get("operands"), list)):
                failures.append("%s: line %d: a member missing: %r" % (where, number, line))
                return
        listing.append(item["text"].encode("latin-1") + b"\n")
    if not objects.endswith("\n") and objects:
        failures.append("%s: the last object has no newline" % where)
    if b"".join(listing) != text.stdout:
        failures.append("%s: the texts are not the listing" % where)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kestavo", required=True)
    kestavo = parser.parse_args().kestavo
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        image = os.path.join(folder, "every.hex")
        everyWord(image)
        for arch in SETS:
            for options in OPTION_SETS:
                check(kestavo, ["-a", arch] + options + [image], failures)
        # Inputs that fail part way: the objects of the lines written before the failure, the
        # same messages and exit status.
        with open(image) as f:
            records = f.readlines()
        broken = os.path.join(folder, "broken.hex")
        with open(broken, "w") as f:
            f.writelines(records[:300] + [records[300][:20] + "\n"])
        unended = os.path.join(folder, "unended.hex")
        with open(unended, "w") as f:
            f.writelines(records[:301])
        for failing in (broken, unended):
            for options in (["-a", "midrange"], ["-a", "pic18", "-l", "L"]):
                check(kestavo, options + [failing], failures)
        includes = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "devices",
                                "includes")
        for part, include, optionSets in NAMED:
            named = ["-p", part, "-n", "--include", os.path.join(includes, include + ".inc")]
            for options in optionSets:
                check(kestavo, named + options + [image], failures)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
