"""What the Python checks of the tests share: running a program, and the bytes of an Intel HEX
file that gpasm wrote or a listing assembled back to."""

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
