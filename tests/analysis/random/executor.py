"""A small executor of Mid-Range and Enhanced Mid-Range program words, as the chip runs them.

It decodes the assembled image word by word and follows the chip's own rules: PCLATH gives
goto and call their page bits and a write to PCL its upper bits above the 8-bit result, a skip
steps over the next word, call and return use an 8-level stack (16 on Enhanced), the bank bits
(RP1:RP0 or BSR) select the full address of a direct operand. Reads of special registers other
than the core ones give random values (the ports, timers and flags are the inputs), RAM starts
random; an interrupt is taken at random points while GIE is set (on Enhanced the chip saves and
restores W, STATUS, BSR and PCLATH by itself).

Each run records, for every executed address, the bank selected there and, for goto and call,
the address the chip went to.
"""

MIDRANGE, ENHANCED, PIC18 = "midrange", "enhanced", "pic18"


class Fault(Exception):
    """The program did something the generator never meant: its words are not what it
    thinks, so the run says nothing about the trace."""


def signExtend(value, bits):
    return value - (1 << bits) if value & (1 << (bits - 1)) else value


class Part:
    """The facts the executor needs of one part."""

    def __init__(self, name, family, pages, banks, mirrors=None, programSize=None):
        self.name, self.family, self.pages, self.banks = name, family, pages, banks
        self.programSize = programSize or pages * 0x800
        self.accessSplit = 0x60
        # Full addresses that are another register's second address (data sheet memory map).
        self.mirrors = mirrors or {}
        self.core = set(range(0x0C)) if family == ENHANCED else {0x00, 0x02, 0x03, 0x04, 0x0A, 0x0B}

    def canonical(self, address):
        """The register a full address is, as one address (its lowest)."""
        if self.family == PIC18:
            return address
        offset = address & 0x7F
        if offset in self.core:
            return offset
        if offset >= 0x70:
            return offset  # common RAM, the same in every bank
        return self.mirrors.get(address, address)

    def isRam(self, address):
        offset = address & 0x7F
        return offset >= 0x20


PARTS = {
    "16f877a": Part("16f877a", MIDRANGE, 4, 4,
                    {0x101: 0x001, 0x106: 0x006, 0x181: 0x081, 0x186: 0x086}),
    "16f1939": Part("16f1939", ENHANCED, 8, 32),
    "18f4550": Part("18f4550", PIC18, 1, 16, programSize=0x8000),
}

STATUS, PCL, FSR, PCLATH, INTCON, BSR, WREG = 0x03, 0x02, 0x04, 0x0A, 0x0B, 0x08, 0x09
GIE = 0x80

# Byte-oriented operations by opcode bits 11:8 (Mid-Range and Enhanced alike).
BYTE_OPS = {0x2: "subwf", 0x3: "decf", 0x4: "iorwf", 0x5: "andwf", 0x6: "xorwf", 0x7: "addwf",
            0x8: "movf", 0x9: "comf", 0xA: "incf", 0xB: "decfsz", 0xC: "rrf", 0xD: "rlf",
            0xE: "swapf", 0xF: "incfsz"}


def decode(word, family):
    """(mnemonic, operands) of a word; raises Fault on one the executor does not know."""
    top = word >> 12
    if top == 0:
        if word & 0x3F80 == 0x0080:
            return ("movwf", word & 0x7F)
        if word & 0x3F80 == 0x0100:
            return ("clrw",)
        if word & 0x3F80 == 0x0180:
            return ("clrf", word & 0x7F)
        if word & 0x3F00 >= 0x0200:
            return (BYTE_OPS[(word >> 8) & 0xF], word & 0x7F, (word >> 7) & 1)
        if word in (0x0000, 0x0020, 0x0040, 0x0060) and not (family == ENHANCED and word != 0):
            return ("nop",)
        if word == 0x0008:
            return ("return",)
        if word == 0x0009:
            return ("retfie",)
        if family == ENHANCED:
            if word == 0x000A:
                return ("callw",)
            if word == 0x000B:
                return ("brw",)
            if word & 0x3FE0 == 0x0020:
                return ("movlb", word & 0x1F)
        if word == 0x0064:
            return ("clrwdt",)
    elif top == 1:
        kind = ("bcf", "bsf", "btfsc", "btfss")[(word >> 10) & 3]
        return (kind, word & 0x7F, (word >> 7) & 7)
    elif top == 2:
        return ("goto" if word & 0x0800 else "call", word & 0x7FF)
    else:
        k = word & 0xFF
        sub = (word >> 8) & 0xF
        if family == ENHANCED:
            if word & 0x3F80 == 0x3180:
                return ("movlp", word & 0x7F)
            if word & 0x3E00 == 0x3200:
                return ("bra", signExtend(word & 0x1FF, 9))
            if sub == 0x0:
                return ("movlw", k)
            if sub == 0x4:
                return ("retlw", k)
            if sub not in (0x8, 0x9, 0xA, 0xC, 0xE):
                raise Fault("word 0x%04X: not an instruction the executor runs" % word)
        if sub <= 0x3:
            return ("movlw", k)
        if sub <= 0x7:
            return ("retlw", k)
        if sub == 0x8:
            return ("iorlw", k)
        if sub == 0x9:
            return ("andlw", k)
        if sub == 0xA:
            return ("xorlw", k)
        if sub in (0xC, 0xD):
            return ("sublw", k)
        return ("addlw", k)
    raise Fault("word 0x%04X: not an instruction the executor runs" % word)


class Run:
    """One run of the program from reset, with its own random inputs."""

    def __init__(self, part, words, rng, interruptChance, blind):
        self.part, self.words, self.rng = part, words, rng
        # Jumps the listing says it cannot follow, and the stack depth at or above which the
        # run is past one of them (None while it is not).
        self.blind, self.past = blind, None
        self.interruptChance = interruptChance
        self.ram = {}
        self.w = rng.randrange(256)
        self.status = 0x18 | rng.randrange(8)  # RP bits and IRP cleared by reset
        self.pclath = 0
        self.bsr = 0
        self.intcon = 0
        self.fsr = rng.randrange(256)
        self.fsrs = [0, 0, 0, 0]  # Enhanced FSR0L, FSR0H, FSR1L, FSR1H
        self.pc = 0
        self.stack = []
        self.shadow = None
        self.depth = 16 if part.family == ENHANCED else 8

    def bank(self):
        if self.part.family == ENHANCED:
            return self.bsr
        return (self.status >> 5) & 3

    def address(self, f):
        return self.bank() * 0x80 + f

    def resolve(self, f):
        """The register operand f selects, as one address: through FSR for INDF."""
        address = self.part.canonical(self.address(f))
        if self.part.family == MIDRANGE and address == 0x00:
            address = self.part.canonical((self.status >> 7 & 1) << 8 | self.fsr)
            return None if address == 0x00 else address
        if self.part.family == ENHANCED and address in (0x00, 0x01):
            pointer = self.fsrs[2 * address] | self.fsrs[2 * address + 1] << 8
            if pointer >= 0x1000:
                raise Fault("indirect access to 0x%04X" % pointer)
            address = self.part.canonical(pointer)
            return None if address in (0x00, 0x01) else address
        return address

    def read(self, f, nextPc):
        address = self.resolve(f)
        if address is None:
            return 0
        if address == PCL:
            return nextPc & 0xFF
        if address == STATUS:
            return self.status
        if address == PCLATH:
            return self.pclath
        if address == INTCON:
            return self.intcon
        if self.part.family == MIDRANGE and address == FSR:
            return self.fsr
        if self.part.family == ENHANCED and 0x04 <= address <= 0x07:
            return self.fsrs[address - 0x04]
        if self.part.family == ENHANCED and address == BSR:
            return self.bsr
        if self.part.family == ENHANCED and address == WREG:
            return self.w
        if address in self.part.core:
            raise Fault("read of core register 0x%02X" % address)
        if not self.part.isRam(address):
            return self.rng.randrange(256)  # a port, timer or flag: an input
        if address not in self.ram:
            self.ram[address] = self.rng.randrange(256)
        return self.ram[address]

    def write(self, f, value, nextPc):
        """Writes a register; returns the new PC when the write was to PCL."""
        address = self.resolve(f)
        value &= 0xFF
        if address is None:
            return None
        if address == PCL:
            return (self.pclath << 8 | value) & (self.part.programSize - 1)
        if address == STATUS:
            self.status = (self.status & 0x18) | (value & ~0x18 & 0xFF)
        elif address == PCLATH:
            self.pclath = value & (0x1F if self.part.family == MIDRANGE else 0x7F)
        elif address == INTCON:
            self.intcon = value
        elif self.part.family == MIDRANGE and address == FSR:
            self.fsr = value
        elif self.part.family == ENHANCED and 0x04 <= address <= 0x07:
            self.fsrs[address - 0x04] = value
        elif self.part.family == ENHANCED and address == BSR:
            self.bsr = value & 0x1F
        elif self.part.family == ENHANCED and address == WREG:
            self.w = value
        elif address in self.part.core:
            raise Fault("write of core register 0x%02X" % address)
        elif self.part.isRam(address):
            self.ram[address] = value
        return None

    def setZ(self, value):
        self.status = self.status | 4 if value & 0xFF == 0 else self.status & ~4

    def setC(self, carry):
        self.status = self.status | 1 if carry else self.status & ~1

    def push(self, address):
        self.stack.append(address)
        if len(self.stack) > self.depth:
            raise Fault("stack overflow")

    def pop(self):
        if not self.stack:
            raise Fault("return with an empty stack")
        return self.stack.pop()

    def step(self, record):
        """Executes the instruction at PC; record(address, bank, target) notes it."""
        part = self.part
        if self.intcon & GIE and self.rng.random() < self.interruptChance:
            self.push(self.pc)
            self.intcon &= ~GIE
            if part.family == ENHANCED:
                self.shadow = (self.w, self.status, self.bsr, self.pclath)
            self.pc = 0x004
        pc = self.pc
        if self.past is not None and len(self.stack) < self.past:
            self.past = None  # returned from where the listing lost the path
        if pc not in self.words:
            raise Fault("executed 0x%X, outside the image" % pc)
        op = decode(self.words[pc], part.family)
        kind = op[0]
        nextPc = (pc + 1) & (part.programSize - 1)
        target = None
        mask = part.programSize - 1
        if kind in ("goto", "call"):
            target = ((self.pclath >> 3) << 11 | op[1]) & mask
            record(pc, self.bank(), target, False, self.past is not None)
            if kind == "call":
                self.push(nextPc)
            if pc in self.blind and self.past is None:
                self.past = len(self.stack)
            self.pc = target
            return
        bank = self.bank()
        if kind == "movwf":
            jump = self.write(op[1], self.w, nextPc)
            nextPc = jump if jump is not None else nextPc
        elif kind == "clrw":
            self.w = 0
            self.setZ(0)
        elif kind == "clrf":
            jump = self.write(op[1], 0, nextPc)
            self.setZ(0)
            nextPc = jump if jump is not None else nextPc
        elif kind in BYTE_OPS.values():
            f, d = op[1], op[2]
            value = self.read(f, nextPc)
            skip = False
            if kind == "subwf":
                result = value - self.w
                self.setC(result >= 0)
            elif kind == "addwf":
                result = value + self.w
                self.setC(result > 0xFF)
            elif kind in ("decf", "decfsz"):
                result = value - 1
            elif kind in ("incf", "incfsz"):
                result = value + 1
            elif kind == "iorwf":
                result = value | self.w
            elif kind == "andwf":
                result = value & self.w
            elif kind == "xorwf":
                result = value ^ self.w
            elif kind == "movf":
                result = value
            elif kind == "comf":
                result = ~value
            elif kind == "rrf":
                result = (value >> 1) | ((self.status & 1) << 7)
                self.setC(value & 1)
            elif kind == "rlf":
                result = (value << 1) | (self.status & 1)
                self.setC(value & 0x80)
            else:
                result = (value >> 4) | (value << 4)
            result &= 0xFF
            if kind in ("decfsz", "incfsz"):
                skip = result == 0
            elif kind not in ("rrf", "rlf", "swapf"):
                self.setZ(result)
            if d:
                jump = self.write(f, result, nextPc)
                if jump is not None:
                    nextPc = jump
                    skip = False
            else:
                self.w = result
            if skip:
                nextPc = (nextPc + 1) & mask
        elif kind in ("bcf", "bsf"):
            value = self.read(op[1], nextPc)
            value = value | 1 << op[2] if kind == "bsf" else value & ~(1 << op[2])
            jump = self.write(op[1], value, nextPc)
            nextPc = jump if jump is not None else nextPc
        elif kind in ("btfsc", "btfss"):
            bit = self.read(op[1], nextPc) >> op[2] & 1
            if bit == (kind == "btfss"):
                nextPc = (nextPc + 1) & mask
        elif kind == "movlw":
            self.w = op[1]
        elif kind == "retlw":
            self.w = op[1]
            nextPc = self.pop()
        elif kind == "return":
            nextPc = self.pop()
        elif kind == "retfie":
            nextPc = self.pop()
            self.intcon |= GIE
            if self.shadow is not None:
                self.w, self.status, self.bsr, self.pclath = self.shadow
                self.shadow = None
        elif kind in ("andlw", "iorlw", "xorlw"):
            self.w = {"andlw": self.w & op[1], "iorlw": self.w | op[1],
                      "xorlw": self.w ^ op[1]}[kind]
            self.setZ(self.w)
        elif kind == "addlw":
            result = self.w + op[1]
            self.setC(result > 0xFF)
            self.w = result & 0xFF
            self.setZ(self.w)
        elif kind == "sublw":
            result = op[1] - self.w
            self.setC(result >= 0)
            self.w = result & 0xFF
            self.setZ(self.w)
        elif kind == "movlb":
            self.bsr = op[1]
        elif kind == "movlp":
            self.pclath = op[1]
        elif kind == "bra":
            nextPc = (nextPc + op[1]) & mask
        elif kind == "brw":
            nextPc = (nextPc + self.w) & mask
        elif kind == "callw":
            self.push(nextPc)
            nextPc = (self.pclath << 8 | self.w) & mask
        writes = kind in ("movwf", "clrf", "bcf", "bsf") or kind in BYTE_OPS.values() and op[2]
        computed = kind in ("brw", "callw") or (
            writes and self.part.canonical(bank * 0x80 + op[1]) == PCL)
        record(pc, bank, nextPc if computed else None, computed, self.past is not None)
        if computed and pc in self.blind and self.past is None:
            self.past = len(self.stack)
        self.pc = nextPc


def execute(part, words, rng, runs, steps, blind=frozenset(), interruptChance=0.03):
    """Runs the program `runs` times from reset for `steps` instructions each.

    blind holds the jumps that the listing says it cannot follow (a computed jump whose
    targets, or a goto or call whose page, it does not know): the addresses a run executes
    only past one of them, until it returns from there, are left out of `proven`.

    Returns ({address: set of banks}, {address: set of goto and call targets},
    {address: set of computed jump targets}, {address: set of banks} of the runs not past a
    jump the listing lost) over all runs; raises Fault when a run does something the
    generator never meant."""
    banks, targets, jumps, proven = {}, {}, {}, {}

    def record(address, bank, target, computed, past):
        banks.setdefault(address, set()).add(bank)
        if not past:
            proven.setdefault(address, set()).add(bank)
        if target is not None:
            (jumps if computed else targets).setdefault(address, set()).add(target)

    for _ in range(runs):
        if part.family == PIC18:
            from executor18 import Run18
            run = Run18(part, words, rng, interruptChance, blind)
        else:
            run = Run(part, words, rng, interruptChance, blind)
        for _ in range(steps):
            run.step(record)
    return banks, targets, jumps, proven
