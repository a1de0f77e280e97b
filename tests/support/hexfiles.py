"""What the Python checks of the tests share: running a program, the bytes of an Intel HEX
file that gpasm wrote, a listing assembled back, the lines and symbols of gpasm's own
listing, and the names a test program's source gives the user's symbols file."""

import os
import re
import subprocess


def run(args, cwd=None):
    """The finished process of args, its output and errors as text."""
    return subprocess.run(args, capture_output=True, text=True, cwd=cwd)


def readHex(path):
    """{byte address: byte} of an Intel HEX file."""
    data, upper = {}, 0
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line.startswith(":"):
                continue
            raw = bytes.fromhex(line[1:])
            count, address, kind = raw[0], raw[1] << 8 | raw[2], raw[3]
            if kind == 0:
                for i in range(count):
                    data[upper + address + i] = raw[4 + i]
            elif kind == 4:
                upper = (raw[4] << 8 | raw[5]) << 16
    return data


def assembleBack(listing, work, name, gpasm="gpasm"):
    """Assembles listing with gpasm in the folder work as name.asm: the finished gpasm process,
    and the bytes of the name.hex it wrote ({} when it wrote none)."""
    with open(os.path.join(work, name + ".asm"), "w") as f:
        f.write(listing)
    assembled = run([gpasm, "-o", name + ".hex", name + ".asm"], cwd=work)
    image = os.path.join(work, name + ".hex")
    return assembled, readHex(image) if assembled.returncode == 0 and os.path.exists(image) else {}


# A line of gpasm's listing that holds code: its address, its words, the source line's number
# and text.
LST_LINE = re.compile(r"^([0-9A-F]{4,8}) +((?:[0-9A-F]{4} )+)\s*(\d{5}) (.*)$")
# A symbol of the table at the end of it, with its value.
LST_SYMBOL = re.compile(r"^(\w+)\s+([0-9A-F]{8})$")


def readListing(path, marker=None):
    """gpasm's listing at path: [(address, [word, ...], source text)] of its code lines in
    order, {symbol: value} of its symbol table, and the text after marker (as "@expect ") of
    every other line that holds it (a marker comment on a line of its own)."""
    code, symbols, marked = [], {}, []
    with open(path, errors="replace") as f:
        inSymbols = False
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("SYMBOL TABLE"):
                inSymbols = True
                continue
            if inSymbols:
                match = LST_SYMBOL.match(line)
                if match:
                    symbols[match.group(1)] = int(match.group(2), 16)
                continue
            match = LST_LINE.match(line)
            if match:
                code.append((int(match.group(1), 16), match.group(2).split(), match.group(4)))
            elif marker and marker in line:
                marked.append(line.split(marker, 1)[1])
    return code, symbols, marked


def sourceNumber(token):
    """The value of a number as gpasm's default radix reads it: 0x.., H'..', or bare hex."""
    match = re.match(r"^(?:0x|H')?([0-9A-Fa-f]+)'?$", token)
    return int(match.group(1), 16)


# NAME equ VALUE ; @register, or ; @bit REGISTER: a name of the user's symbols file.
USER_NAME = re.compile(r"^(\w+)\s+equ\s+(\S+)\s*;\s*@(register|bit)\b\s*(\w*)", re.I)


def userNames(source):
    """The source's names marked @register and @bit: the lines of a symbols file giving them,
    {name: address} of the registers and {name: bit} of the bits."""
    lines, registers, bits = [], {}, {}
    with open(source) as f:
        for line in f:
            match = USER_NAME.match(line)
            if not match:
                continue
            name, number, kind, of = match.groups()
            if kind.lower() == "register":
                registers[name] = sourceNumber(number)
                lines.append("register 0x%X %s\n" % (registers[name], name))
            else:
                bits[name] = sourceNumber(number)
                lines.append("bit 0x%X %d %s\n" % (registers[of], bits[name], name))
    return lines, registers, bits
