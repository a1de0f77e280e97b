#!/usr/bin/env python3
"""Checks one of the small programs in this folder: NAME.asm, its image NAME.hex (as gpasm
builds it, committed for machines without gpasm) and its expected listing NAME.dis, made
with "kestavo -l L -a ARCH NAME.hex", or with "kestavo -p PROC -l L NAME.hex" for a
program checked --listed-with processor.

  listing    the listing of the image is NAME.dis, byte for byte; with gpasm installed the
             source is assembled afresh first and must give the committed image
  roundtrip  the listing of "kestavo -p PROC -l L", in each literal mode, with and without
             --trace, assembled by a bare gpasm, gives the image back word for word (as in
             tests/roundtrip)
  names      the listing of "kestavo -p PROC -l L -n", with the device's include where it is
             installed (else with the core registers only, after kestavo's one warning),
             assembled by a bare gpasm, gives the image back word for word, and every
             device name it writes is defined by one equ line; with --trace too
  srecord    the image converted by srec_cat to S19, S28 and S37, with records of 1, 7, 16
             and 32 bytes (odd sizes split words between records), lists exactly as the
             Intel HEX image does, in label mode and with addresses and opcode bytes

Exit status: 0 on success, 1 on any failure, 77 when a tool the check needs is missing.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing is left behind in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "roundtrip"))
import roundtrip  # noqa: E402

SKIP = roundtrip.SKIP

# srec_cat's address lengths, in bytes: S1, S2 and S3 data records. srec_cat moves to a
# longer record where an address does not fit (the Enhanced configuration words at byte
# 0x1000E come as an S2 record in the S19 file).
SRECORD_FORMATS = [("s19", 2), ("s28", 3), ("s37", 4)]
# The literal modes of the round trip.
LITERAL_MODES = [[], ["--literal-dec"], ["--literal-bin"], ["--literal-ascii"]]
# The reader takes at most 32 data bytes a record.
BLOCK_SIZES = [1, 7, 16, 32]


def run(args):
    return subprocess.run(args, capture_output=True, text=True)


def checkListing(args, work):
    image = args.program + ".hex"
    gpasm = shutil.which("gpasm")
    if gpasm is not None:
        fresh = os.path.join(work, os.path.basename(args.program) + ".hex")
        assembled = run([gpasm, "-o", fresh, args.program + ".asm"])
        if assembled.returncode != 0:
            print("gpasm failed:\n" + assembled.stdout + assembled.stderr)
            return 1
        if roundtrip.readIHex(fresh) != roundtrip.readIHex(image):
            print("%s does not hold what %s.asm assembles to" % (image, args.program))
            return 1
        image = fresh
    else:
        print("gpasm is not installed: listing the committed image")
    with open(args.program + ".dis") as f:
        expected = f.read()
    if args.listed_with == "processor":
        options = ["-p", args.processor, "-l", "L"]
    else:
        options = ["-l", "L", "-a", args.arch]
    listed = run([args.kestavo] + options + [image])
    if listed.returncode != 0 or listed.stderr:
        print("kestavo failed on %s: %s" % (image, listed.stderr))
        return 1
    listed = listed.stdout
    if listed != expected:
        print("listing of %s differs from %s.dis:\n%s" % (image, args.program, listed))
        return 1
    return 0


def checkRoundTrip(args, work):
    gpasm = shutil.which("gpasm")
    if gpasm is None:
        print("gpasm is not installed: round trip skipped")
        return SKIP
    failures = 0
    for options in LITERAL_MODES + [["--trace"] + mode for mode in LITERAL_MODES]:
        tally = roundtrip.Tally()
        roundtrip.roundTrip(args.kestavo, gpasm, roundtrip.SETS[args.arch][0], args.processor,
                            args.program + ".hex", options, work, tally)
        tally.report("%s %s" % (os.path.basename(args.program), " ".join(options) or "(hex literals)"))
        failures += tally.words == 0 or len(tally.failures) > 0
    return 1 if failures else 0


def checkNames(args, work):
    gpasm = shutil.which("gpasm")
    if gpasm is None:
        print("gpasm is not installed: names check skipped")
        return SKIP
    image = args.program + ".hex"
    listed = run([args.kestavo, "-p", args.processor, "-l", "L", "-n", image])
    warning = listed.stderr.startswith("Warning: cannot read device include") and \
        listed.stderr.count("\n") == 1
    if listed.returncode != 0 or (listed.stderr and not warning):
        print("kestavo failed on %s: %s" % (image, listed.stderr))
        return 1
    print(listed.stderr.strip() or "names from the installed include of %s" % args.processor)
    names = roundtrip.Listing(listed.stdout).names
    back = roundtrip.assemble(gpasm, os.path.join(work, "names.asm"), listed.stdout)
    if back != roundtrip.readIHex(image):
        print("the listing with names does not give back %s:\n%s" % (image, listed.stdout))
        return 1
    print("%s: the same image, %d names defined by equ lines" % (os.path.basename(image), len(names)))
    # The same with --trace: the names of the reached lines, and the image back.
    traced = run([args.kestavo, "--trace", "-p", args.processor, "-l", "L", "-n", image])
    if traced.returncode != 0 or traced.stderr != listed.stderr:
        print("kestavo --trace failed on %s: %s" % (image, traced.stderr))
        return 1
    if roundtrip.assemble(gpasm, os.path.join(work, "names-traced.asm"), traced.stdout) != \
            roundtrip.readIHex(image):
        print("the traced listing with names does not give back %s:\n%s" % (image, traced.stdout))
        return 1
    print("%s --trace: the same image" % os.path.basename(image))
    return 0


def checkSRecord(args, work):
    srecCat = shutil.which("srec_cat")
    if srecCat is None:
        print("srec_cat is not installed: S-Record check skipped")
        return SKIP
    image = args.program + ".hex"
    listings = [["-l", "L"], ["--original"]]
    expected = [run([args.kestavo, "-a", args.arch] + options + [image]) for options in listings]
    failures = 0
    for extension, addressLength in SRECORD_FORMATS:
        for blockSize in BLOCK_SIZES:
            srec = os.path.join(work, "%s-%d.%s" % (os.path.basename(args.program), blockSize,
                                                    extension))
            converted = run([srecCat, image, "-intel", "-o", srec, "-motorola",
                             "-address-length=%d" % addressLength,
                             "-Output_Block_Size=%d" % blockSize])
            if converted.returncode != 0:
                print("srec_cat failed:\n" + converted.stderr)
                return 1
            for options, want in zip(listings, expected):
                got = run([args.kestavo, "-a", args.arch] + options + [srec])
                if (got.stdout, got.stderr, got.returncode) != (want.stdout, want.stderr, 0):
                    print("%s %s lists differently from %s:\n%s%s"
                          % (srec, " ".join(options), image, got.stdout, got.stderr))
                    failures += 1
    print("%d S-Record files checked, %d failures" % (len(SRECORD_FORMATS) * len(BLOCK_SIZES),
                                                     failures))
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--kestavo", required=True)
    parser.add_argument("--program", required=True, help="path of the program, without .asm")
    parser.add_argument("--arch", required=True, choices=sorted(roundtrip.SETS))
    parser.add_argument("--processor", required=True)
    parser.add_argument("--listed-with", choices=["arch", "processor"], default="arch",
                        help="the options NAME.dis was listed with")
    parser.add_argument("--check", required=True, choices=["listing", "roundtrip", "names", "srecord"])
    args = parser.parse_args()
    check = {"listing": checkListing, "roundtrip": checkRoundTrip, "names": checkNames,
             "srecord": checkSRecord}
    with tempfile.TemporaryDirectory() as work:
        try:
            return check[args.check](args, work)
        except (RuntimeError, ValueError) as error:
            print(error)
            return 1


if __name__ == "__main__":
    sys.exit(main())
