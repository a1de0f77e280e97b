"""A small executor of PIC18 program words, as the chip runs them.

Byte addresses; goto and call take a 20-bit word target from their two words, bra and rcall
an 11-bit and the conditional branches an 8-bit signed word offset; a skip steps over the
whole next instruction (both words of goto, call, movff, lfsr); a write to PCL jumps to
PCLATU:PCLATH:value, and reading PCL (as addwf PCL, F does) first loads PCLATH and PCLATU from
the PC. A direct operand with a = 0 is in the access bank (below the split RAM, above it the
special registers at 0xF00 + f), with a = 1 at BSR * 0x100 + f. The special registers other
than the core ones read random (the inputs), RAM starts random; a high-priority interrupt is
taken at random points while GIE is set, saving W, STATUS and BSR for retfie FAST.

Records what executor.execute records: banks (BSR) by address, goto/call/branch targets and
computed jump targets, and the addresses reached not only past a jump the listing lost.
"""

from executor import Fault, signExtend

WREG, BSR, STATUS, PCL, PCLATH, PCLATU, INTCON = 0xFE8, 0xFE0, 0xFD8, 0xFF9, 0xFFA, 0xFFB, 0xFF2
GIE = 0x80

BYTE_OPS = {0x09: "addwf", 0x08: "addwfc", 0x05: "andwf", 0x07: "comf", 0x01: "decf",
            0x0B: "decfsz", 0x13: "dcfsnz", 0x0A: "incf", 0x0F: "incfsz", 0x12: "infsnz",
            0x04: "iorwf", 0x14: "movf", 0x0D: "rlcf", 0x11: "rlncf", 0x0C: "rrcf",
            0x10: "rrncf", 0x17: "subwf", 0x0E: "swapf", 0x06: "xorwf"}
SINGLE_OPS = {0x37: "movwf", 0x35: "clrf", 0x34: "setf", 0x36: "negf", 0x33: "tstfsz",
              0x31: "cpfseq", 0x32: "cpfsgt", 0x30: "cpfslt"}
LITERAL_OPS = {0x0E: "movlw", 0x0C: "retlw", 0x09: "iorlw", 0x0B: "andlw", 0x0A: "xorlw",
               0x0F: "addlw", 0x08: "sublw"}
BRANCHES = ("bz", "bnz", "bc", "bnc", "bov", "bnov", "bn", "bnn")
FILE_OPS = set(BYTE_OPS.values()) | set(SINGLE_OPS.values()) | {"bcf", "bsf", "btfsc",
                                                                  "btfss", "btg"}


def twoWord(word):
    return word >> 12 == 0xC or word >> 8 in (0xEC, 0xED, 0xEE, 0xEF)


def decode(word, following):
    """(mnemonic, operands...) of the instruction whose first word is word."""
    if word == 0x0000 or word >> 12 == 0xF:
        return ("nop",)
    if word in (0x0012, 0x0013):
        return ("return", word & 1)
    if word in (0x0010, 0x0011):
        return ("retfie", word & 1)
    if word & 0xFFF0 == 0x0100:
        return ("movlb", word & 0xF)
    if word >> 8 in LITERAL_OPS:
        return (LITERAL_OPS[word >> 8], word & 0xFF)
    top = word >> 12
    if 0x1 <= top <= 0x5 or (top == 0 and word >> 10 == 0x01):
        kind = BYTE_OPS.get(word >> 10)
        if kind:
            return (kind, word & 0xFF, word >> 9 & 1, word >> 8 & 1)
    if top == 0x6:
        return (SINGLE_OPS[word >> 9], word & 0xFF, 1, word >> 8 & 1)
    if top in (0x7, 0x8, 0x9, 0xA, 0xB):
        kind = {0x7: "btg", 0x8: "bsf", 0x9: "bcf", 0xA: "btfss", 0xB: "btfsc"}[top]
        return (kind, word & 0xFF, word >> 9 & 7, word >> 8 & 1)
    if top == 0xC:
        return ("movff", word & 0xFFF, following & 0xFFF)
    if top == 0xD:
        return ("rcall" if word & 0x800 else "bra", signExtend(word & 0x7FF, 11))
    if word >> 11 == 0x1C:
        return (BRANCHES[word >> 8 & 7], signExtend(word & 0xFF, 8))
    if word >> 8 in (0xEC, 0xED, 0xEF):
        target = ((following & 0xFFF) << 8 | (word & 0xFF)) * 2
        return ("goto" if word >> 8 == 0xEF else "call", target, word >> 8 & 1)
    raise Fault("word 0x%04X: not an instruction the executor runs" % word)


class Run18:
    def __init__(self, part, words, rng, interruptChance, blind):
        self.part, self.words, self.rng = part, words, rng
        self.interruptChance, self.blind, self.past = interruptChance, blind, None
        self.ram = {}
        self.w, self.status, self.bsr = rng.randrange(256), rng.randrange(32), 0
        self.pclath = self.pclatu = 0
        self.intcon = 0
        self.pc = 0
        self.stack = []
        self.shadow = None

    def bank(self):
        return self.bsr

    def full(self, f, a):
        if a:
            return self.bsr << 8 | f
        return f if f < self.part.accessSplit else 0xF00 | f

    def read(self, address, nextPc):
        if address == PCL:
            self.pclath, self.pclatu = nextPc >> 8 & 0xFF, nextPc >> 16 & 0x1F
            return nextPc & 0xFF
        core = {WREG: self.w, BSR: self.bsr, STATUS: self.status, PCLATH: self.pclath,
                PCLATU: self.pclatu, INTCON: self.intcon}
        if address in core:
            return core[address]
        if address >= 0xFD8:
            raise Fault("read of core register 0x%03X" % address)
        if address >= 0xF00:
            return self.rng.randrange(256)
        if address not in self.ram:
            self.ram[address] = self.rng.randrange(256)
        return self.ram[address]

    def write(self, address, value):
        """Writes a register; returns the new PC when the write was to PCL."""
        value &= 0xFF
        if address == PCL:
            return (self.pclatu << 16 | self.pclath << 8 | value) & ~1
        if address == WREG:
            self.w = value
        elif address == BSR:
            self.bsr = value & 0xF
        elif address == STATUS:
            self.status = value & 0x1F
        elif address == PCLATH:
            self.pclath = value
        elif address == PCLATU:
            self.pclatu = value & 0x1F
        elif address == INTCON:
            self.intcon = value
        elif address >= 0xFD8:
            raise Fault("write of core register 0x%03X" % address)
        elif address < 0xF00:
            self.ram[address] = value
        return None

    def flags(self, result, carry=None):
        z = result & 0xFF == 0
        n = result & 0x80
        self.status = (self.status & ~0x16) | (4 if z else 0) | (0x10 if n else 0)
        if carry is not None:
            self.status = self.status | 1 if carry else self.status & ~1

    def push(self, address):
        self.stack.append(address)
        if len(self.stack) > 31:
            raise Fault("stack overflow")

    def pop(self):
        if not self.stack:
            raise Fault("return with an empty stack")
        return self.stack.pop()

    def size(self, address):
        word = self.words.get(address)
        if word is None:
            raise Fault("executed 0x%X, outside the image" % address)
        return 4 if twoWord(word) else 2

    def step(self, record):
        if self.intcon & GIE and self.rng.random() < self.interruptChance:
            self.push(self.pc)
            self.intcon &= ~GIE
            self.shadow = (self.w, self.status, self.bsr)
            self.pc = 0x008
        pc = self.pc
        if self.past is not None and len(self.stack) < self.past:
            self.past = None
        size = self.size(pc)
        op = decode(self.words[pc], self.words.get(pc + 2, 0))
        kind = op[0]
        nextPc = pc + size
        bank = self.bsr
        past = self.past is not None
        target = None
        computed = False
        if kind in ("goto", "call", "bra", "rcall") or kind in BRANCHES:
            if kind in ("goto", "call"):
                target = op[1]
            else:
                target = nextPc + 2 * op[1]
            taken = True
            if kind in BRANCHES:
                z, c, ov, n = self.status & 4, self.status & 1, self.status & 8, self.status & 0x10
                index = BRANCHES.index(kind)
                taken = bool((z, z, c, c, ov, ov, n, n)[index]) == (index % 2 == 0)
            record(pc, bank, target, False, past)
            if kind in ("call", "rcall"):
                self.push(nextPc)
                if kind == "call" and op[2]:
                    self.shadow = (self.w, self.status, self.bsr)
            if taken:
                nextPc = target
                if pc in self.blind and self.past is None:
                    self.past = len(self.stack)
            self.pc = nextPc
            return
        skip = False
        if kind in FILE_OPS:
            address = self.full(op[1], op[3])
            if kind in BYTE_OPS.values():
                value = self.read(address, nextPc)
                d = op[2]
                carry = None
                if kind == "addwf":
                    result = value + self.w
                    carry = result > 0xFF
                elif kind == "addwfc":
                    result = value + self.w + (self.status & 1)
                    carry = result > 0xFF
                elif kind == "subwf":
                    result = value - self.w
                    carry = result >= 0
                elif kind in ("decf", "decfsz", "dcfsnz"):
                    result = value - 1
                elif kind in ("incf", "incfsz", "infsnz"):
                    result = value + 1
                elif kind == "andwf":
                    result = value & self.w
                elif kind == "iorwf":
                    result = value | self.w
                elif kind == "xorwf":
                    result = value ^ self.w
                elif kind == "comf":
                    result = ~value
                elif kind == "movf":
                    result = value
                elif kind == "rlcf":
                    result = value << 1 | (self.status & 1)
                    carry = value & 0x80
                elif kind == "rlncf":
                    result = value << 1 | value >> 7
                elif kind == "rrcf":
                    result = value >> 1 | (self.status & 1) << 7
                    carry = value & 1
                elif kind == "rrncf":
                    result = value >> 1 | (value & 1) << 7
                else:
                    result = value >> 4 | value << 4
                result &= 0xFF
                if kind in ("decfsz", "incfsz"):
                    skip = result == 0
                elif kind in ("dcfsnz", "infsnz"):
                    skip = result != 0
                elif kind != "swapf":
                    self.flags(result, carry)
                if d:
                    jump = self.write(address, result)
                    if jump is not None:
                        nextPc, skip, computed = jump, False, True
                else:
                    self.w = result
            elif kind in ("movwf", "clrf", "setf", "negf"):
                value = {"movwf": self.w, "clrf": 0, "setf": 0xFF}.get(kind)
                if value is None:
                    value = -self.read(address, nextPc) & 0xFF
                jump = self.write(address, value)
                if kind == "clrf":
                    self.flags(0)
                if jump is not None:
                    nextPc, computed = jump, True
            elif kind in ("tstfsz", "cpfseq", "cpfsgt", "cpfslt"):
                value = self.read(address, nextPc)
                skip = {"tstfsz": value == 0, "cpfseq": value == self.w,
                        "cpfsgt": value > self.w, "cpfslt": value < self.w}[kind]
            elif kind in ("bcf", "bsf", "btg"):
                value = self.read(address, nextPc)
                bit = 1 << op[2]
                value = {"bcf": value & ~bit, "bsf": value | bit, "btg": value ^ bit}[kind]
                jump = self.write(address, value)
                if jump is not None:
                    nextPc, computed = jump, True
            else:
                bit = self.read(address, nextPc) >> op[2] & 1
                skip = bit == (kind == "btfss")
        elif kind == "movff":
            self.write(op[2], self.read(op[1], nextPc))
        elif kind == "movlb":
            self.bsr = op[1]
        elif kind == "movlw":
            self.w = op[1]
        elif kind == "retlw":
            self.w = op[1]
            nextPc = self.pop()
        elif kind == "return":
            nextPc = self.pop()
            if op[1] and self.shadow:
                self.w, self.status, self.bsr = self.shadow
        elif kind == "retfie":
            nextPc = self.pop()
            self.intcon |= GIE
            if op[1] and self.shadow:
                self.w, self.status, self.bsr = self.shadow
        elif kind in ("andlw", "iorlw", "xorlw"):
            self.w = {"andlw": self.w & op[1], "iorlw": self.w | op[1],
                      "xorlw": self.w ^ op[1]}[kind]
            self.flags(self.w)
        elif kind == "addlw":
            result = self.w + op[1]
            self.w = result & 0xFF
            self.flags(result, result > 0xFF)
        elif kind == "sublw":
            result = op[1] - self.w
            self.w = result & 0xFF
            self.flags(result, result >= 0)
        if skip:
            nextPc += self.size(nextPc)
        record(pc, bank, nextPc if computed else None, computed, past)
        if computed and pc in self.blind and self.past is None:
            self.past = len(self.stack)
        self.pc = nextPc
