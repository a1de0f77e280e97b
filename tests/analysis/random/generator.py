"""Random structured gpasm programs for Mid-Range (16F877A) and Enhanced (16F1939) parts.

A program is made of blocks: straight runs over named and numbered registers with bank
changes (banksel, bsf/bcf of the bank bits, clrf, movwf STATUS or BSR with W known or not),
conditional skips over one instruction, if/else joins whose branches leave different banks,
counted loops, calls of subroutines in any page through pagesel (some return in another bank
or with PCLATH changed, some with retlw, some early), calls of retlw tables and goto tables
after addwf PCL, F (Enhanced: brw, callw) with PCLATH set and the index bounded by andlw or
by a register that holds a small value, data blocks (da, dw, dt) after the last instruction of
a path, and an interrupt routine that saves its context, enabled by setting GIE (or no
interrupt routine and data at the vector).

The generator keeps its own model of PCLATH's page bits only, so that every goto and call it
writes goes where it means; banks are left to the executor to observe. Every data block lies
between labels D<n>_b and D<n>_e, so the test can tell that no run executed it.
"""

import re

from executor import ENHANCED, PIC18

CORE_MIDRANGE = {0x00, 0x02, 0x03, 0x04, 0x0A, 0x0B}
COUNTERS = {"main": 0x70, "sub": 0x74, "isr": 0x78}
W_TEMP, STATUS_TEMP, PCLATH_TEMP, INDEX, OFFSET = 0x7C, 0x7D, 0x7E, 0x7F, 0x7B
REGISTER_LINE = re.compile(r"^(\w+)\s+EQU\s+H'([0-9A-Fa-f]+)'")


def includeRegisters(path):
    """{name: full address} of the include's register section."""
    registers, inRegisters = {}, False
    with open(path, errors="replace") as f:
        for line in f:
            if "Register Files" in line:
                inRegisters = True
                continue
            if inRegisters and re.match(r"^;-+\s*\w+ Bits", line):
                break
            match = REGISTER_LINE.match(line.strip())
            if inRegisters and match:
                registers[match.group(1)] = int(match.group(2), 16)
    return registers


def includeBits(path):
    """{register name: {bit name: bit}} of the include's bit sections."""
    bits, register = {}, None
    with open(path, errors="replace") as f:
        for line in f:
            header = re.match(r"^;-+\s*(\w+) Bits", line)
            if header:
                register = header.group(1)
                continue
            if line.startswith(";-----") or line.startswith(";==="):
                register = None
                continue
            match = REGISTER_LINE.match(line.strip())
            if register and match:
                bits.setdefault(register, {})[match.group(1)] = int(match.group(2), 16)
    return bits


class Routine:
    def __init__(self, name, page, level):
        self.name, self.page, self.level = name, page, level
        self.leaves = page  # PCLATH page bits on return, None when not one value


class Generator:
    def __init__(self, rng, part, registers):
        self.rng, self.part = rng, part
        self.enhanced = part.family == ENHANCED
        core = set(range(0x0C)) if self.enhanced else CORE_MIDRANGE
        # Named registers the program may read and write: not core, not common RAM.
        self.pool = sorted(name for name, address in registers.items()
                           if address & 0x7F not in core and address & 0x7F < 0x70
                           and address >> 7 < part.banks and not name.startswith("_"))
        self.labels = 0
        self.data = 0
        self.lines = []
        self.page = 0
        self.subs = []
        self.tables = []
        self.hasInterrupt = False
        self.called = set()
        self.enabled = False  # GIE set by some code
        self.offset = OFFSET  # scratch of a table's offset; another in the interrupt routine

    # -- output and the page model --
    def emit(self, text):
        self.lines.append("\t" + text)

    def label(self, name):
        self.lines.append(name + ":")

    def newLabel(self, stem="L"):
        self.labels += 1
        return "%s%d" % (stem, self.labels)

    def setPage(self, page, label):
        """PCLATH's page bits to page, the page of label, in one of the ways code does it."""
        if self.page == page and self.rng.random() < 0.9:
            return
        choice = self.rng.randrange(4)
        if choice == 0 and page == 0:
            self.emit("clrf PCLATH")
        elif choice == 1 and self.enhanced:
            self.emit("movlp HIGH %s" % label)
        elif choice == 2:
            self.emit("movlw HIGH %s" % label)
            self.emit("movwf PCLATH")
        else:
            self.emit("pagesel %s" % label)
        self.page = page

    # -- operands --
    def register(self):
        """A register operand: a name of the include, or a RAM offset as a number."""
        if self.rng.random() < 0.7 and self.pool:
            return self.rng.choice(self.pool)
        return "0x%02X" % self.rng.randrange(0x20, 0x70)

    def wChange(self):
        """An instruction that leaves W not what the movlw before it made."""
        rng = self.rng
        choice = rng.randrange(5)
        if choice == 0:
            self.emit("%s 0x%02X" % (rng.choice(("addlw", "xorlw", "iorlw", "andlw")),
                                     rng.randrange(256)))
        elif choice == 1:
            self.emit("%s %s, W" % (rng.choice(("movf", "swapf", "decf", "iorwf", "addwf")),
                                    self.register()))
        elif choice == 2:
            self.emit("movwf %s" % self.register())  # W unchanged: still known
        elif choice == 3:
            self.emit("btfsc %s, %d" % (self.register(), rng.randrange(8)))
            self.emit("movlw 0x%02X" % rng.randrange(256))
        else:
            self.emit("clrw")

    def trickyBank(self):
        """A bank change a tracker may get wrong: W changed after its movlw, a toggle with
        xorwf, a bank bit tested and set, a write through FSR to the bank register."""
        rng = self.rng
        bankRegister = "BSR" if self.enhanced else "STATUS"
        choice = rng.randrange(4)
        if choice == 0:
            self.emit("movlw 0x%02X" % rng.randrange(256))
            self.wChange()
            self.emit("movwf %s" % bankRegister)
        elif choice == 1:
            self.emit("movlw 0x%02X" % (rng.randrange(1, 32) if self.enhanced
                                        else rng.choice((0x20, 0x40, 0x60))))
            self.emit("xorwf %s, F" % bankRegister)
        elif choice == 2:
            if self.enhanced:
                bit = rng.randrange(5)
                self.emit("%s BSR, %d" % (rng.choice(("btfss", "btfsc")), bit))
                self.emit("%s BSR, %d" % (rng.choice(("bsf", "bcf")), bit))
            else:
                bit = rng.choice(("RP0", "RP1"))
                self.emit("%s STATUS, %s" % (rng.choice(("btfss", "btfsc")), bit))
                self.emit("%s STATUS, %s" % (rng.choice(("bsf", "bcf")), bit))
        else:
            if self.enhanced:
                pointer = rng.randrange(32) * 0x80 + 0x08
                self.emit("movlw 0x%02X" % (pointer & 0xFF))
                self.emit("movwf FSR0L")
                self.emit("movlw 0x%02X" % (pointer >> 8))
                self.emit("movwf FSR0H")
                indirect = "INDF0"
            else:
                self.emit("movlw 0x%02X" % rng.choice((0x03, 0x83)))
                self.emit("movwf FSR")
                indirect = "INDF"
            choice = rng.randrange(3)
            if choice == 0:
                self.emit("clrf %s" % indirect)
            elif choice == 1 and not self.enhanced:
                self.emit("%s %s, %d" % (rng.choice(("bsf", "bcf")), indirect, rng.choice((5, 6))))
            else:
                self.emit("movlw 0x%02X" % (rng.randrange(32) if self.enhanced
                                            else rng.randrange(256)))
                self.emit("movwf %s" % indirect)

    def bankChange(self):
        rng = self.rng
        if rng.random() < 0.3:
            self.trickyBank()
            return
        choice = rng.randrange(6)
        if choice <= 1:
            self.emit("banksel %s" % rng.choice(self.pool))
        elif self.enhanced:
            bank = rng.randrange(self.part.banks)
            if choice == 2:
                self.emit("movlb 0x%X" % bank)
            elif choice == 3:
                self.emit("movlw 0x%X" % bank)
                self.emit("movwf BSR")
            elif choice == 4:
                self.emit("clrf BSR")
            else:
                self.emit("movf %s, W" % self.register())
                self.emit("andlw 0x1F")
                self.emit("movwf BSR")  # a bank the trace cannot know
        else:
            if choice == 2:
                self.emit("%s STATUS, %s" % (rng.choice(("bsf", "bcf")),
                                             rng.choice(("RP0", "RP1"))))
            elif choice == 3:
                self.emit("clrf STATUS")
            elif choice == 4:
                self.emit("movlw 0x%02X" % (rng.randrange(4) << 5 | rng.randrange(2)))
                self.emit("movwf STATUS")
            else:
                self.emit("movf %s, W" % self.register())
                self.emit("movwf STATUS")  # a bank the trace cannot know

    def simple(self):
        """One instruction (or a bank change) that falls through."""
        rng = self.rng
        choice = rng.randrange(10)
        r = self.register()
        if choice == 0:
            self.bankChange()
        elif choice == 1:
            self.emit("movwf %s" % r)
        elif choice == 2:
            self.emit("movf %s, W" % r)
        elif choice == 3:
            self.emit("%s %s, %d" % (rng.choice(("bsf", "bcf")), r, rng.randrange(8)))
        elif choice == 4:
            self.emit("%s %s, %s" % (rng.choice(("incf", "decf", "comf", "swapf", "rlf")), r,
                                     rng.choice("WF")))
        elif choice == 5:
            self.emit("movlw 0x%02X" % rng.randrange(256))
        elif choice == 6:
            self.emit("clrf %s" % r)
        elif choice == 7:
            self.emit("%s %s, %s" % (rng.choice(("addwf", "xorwf", "iorwf", "andwf")), r,
                                     rng.choice("WF")))
        elif choice == 8:
            self.emit("%s 0x%02X" % (rng.choice(("xorlw", "iorlw", "addlw", "andlw")),
                                     rng.randrange(256)))
        else:
            self.emit("nop")

    # -- blocks --
    def block(self, depth, where, level):
        rng = self.rng
        kinds = ["straight", "straight", "skip", "bank"]
        if depth < 2:
            kinds += ["ifelse", "ifelse", "loop"]
        if level > 0:
            callable_ = [s for s in self.subs if s.level < level]
            if callable_:
                kinds += ["call", "call"]
                kinds += ["wcall"]
            if self.tables:
                kinds += ["table", "wtable"]
        if self.hasInterrupt and where == "main":
            kinds += ["gie"]
        kinds += ["pcljump"]
        if level > 0 and [s for s in self.subs if s.level < level]:
            kinds += ["skipcall"]
        kind = rng.choice(kinds)
        if kind == "straight":
            for _ in range(rng.randrange(1, 5)):
                self.simple()
        elif kind == "bank":
            self.bankChange()
            for _ in range(rng.randrange(0, 3)):
                self.simple()
        elif kind == "skip":
            self.emit("%s %s, %d" % (rng.choice(("btfsc", "btfss")), self.register(),
                                     rng.randrange(8)))
            if rng.random() < 0.5:
                if self.enhanced:
                    self.emit("movlb 0x%X" % rng.randrange(self.part.banks))
                else:
                    self.emit("%s STATUS, %s" % (rng.choice(("bsf", "bcf")),
                                                 rng.choice(("RP0", "RP1"))))
            else:
                self.emit("incf %s, F" % self.register())
        elif kind == "ifelse":
            other, end = self.newLabel(), self.newLabel()
            here = self.currentPage
            self.setPage(here, other)
            self.emit("%s %s, %d" % (rng.choice(("btfsc", "btfss")), self.register(),
                                     rng.randrange(8)))
            if self.enhanced and rng.random() < 0.5:
                self.emit("bra %s" % other)
            else:
                self.emit("goto %s" % other)
            entry = self.page
            for _ in range(rng.randrange(1, 3)):
                self.block(depth + 1, where, level)
            self.setPage(here, end)
            if self.enhanced and rng.random() < 0.3:
                self.emit("bra %s" % end)
            else:
                self.emit("goto %s" % end)
            first = self.page
            self.label(other)
            self.page = entry
            for _ in range(rng.randrange(1, 3)):
                self.block(depth + 1, where, level)
            self.label(end)
            self.page = first if first == self.page else None
        elif kind == "loop":
            head = self.newLabel()
            counter = COUNTERS[where] + depth
            here = self.currentPage
            self.emit("movlw 0x%X" % rng.randrange(1, 4))
            self.emit("movwf 0x%02X" % counter)
            self.setPage(here, head)
            self.page = here
            self.label(head)
            for _ in range(rng.randrange(1, 3)):
                self.block(depth + 1, where, level)
            self.setPage(here, head)
            self.emit("decfsz 0x%02X, F" % counter)
            self.emit("goto %s" % head)
        elif kind == "call":
            self.call(rng.choice([s for s in self.subs if s.level < level]))
        elif kind == "table":
            self.callTable(rng.choice(self.tables))
        elif kind == "wcall":
            # W known before a call, used after it: known only if the routine keeps it.
            self.emit("movlw 0x%02X" % (rng.randrange(32) if self.enhanced
                                        else rng.randrange(4) << 5))
            self.call(rng.choice(callable_))
            self.emit("movwf %s" % ("BSR" if self.enhanced else "STATUS"))
        elif kind == "wtable":
            # A table's retlw leaves W different by entry.
            self.callTable(rng.choice(self.tables))
            self.emit("movwf %s" % ("BSR" if self.enhanced else "STATUS"))
        elif kind == "gie":
            self.emit("bsf INTCON, GIE")
            self.enabled = True
        elif kind == "pcljump":
            # A jump by a write of a known W to PCL, over words no path reaches.
            there = self.newLabel()
            here = self.currentPage
            self.emit("movlw HIGH %s" % there)
            self.emit("movwf PCLATH")
            self.emit("movlw LOW %s" % there)
            self.emit("movwf PCL")
            self.page = here
            self.dataBlock()
            self.label(there)
        elif kind == "skipcall":
            # A call that a skip may step over: after it, the callee's state or the caller's.
            sub = rng.choice([s for s in self.subs if s.level < level])
            self.setPage(sub.page, sub.name)
            self.emit("%s %s, %d" % (rng.choice(("btfsc", "btfss")), self.register(),
                                     rng.randrange(8)))
            self.emit("call %s" % sub.name)
            self.called.add(sub.name)
            self.page = sub.page if sub.leaves == sub.page else None

    def call(self, sub):
        self.setPage(sub.page, sub.name)
        self.emit("call %s" % sub.name)
        self.page = sub.leaves
        self.called.add(sub.name)

    def callTable(self, table):
        rng = self.rng
        if table.get("cross"):
            # The entries cross a 256-word boundary: PCLATH is worked out from the sum.
            if rng.random() < 0.5:
                self.emit("movf %s, W" % self.register())
                self.emit("andlw 0x%02X" % (table["size"] - 1))
            else:
                self.emit("movf 0x%02X, W" % INDEX)
            self.emit("movwf 0x%02X" % self.offset)
            self.emit("movlw LOW (%s + 1)" % table["name"])
            self.emit("addwf 0x%02X, W" % self.offset)
            self.emit("movlw HIGH (%s + 1)" % table["name"])
            self.emit("btfsc STATUS, C")
            self.emit("addlw 1")
            self.emit("movwf PCLATH")
            self.emit("movf 0x%02X, W" % self.offset)
            self.emit("call %s" % table["name"])
            self.page = table["page"]
            self.called.add(table["name"])
            return
        if not self.enhanced or rng.random() < 0.5:
            self.emit("movlw HIGH %s" % table["name"])
            self.emit("movwf PCLATH")
        else:
            self.emit("movlp HIGH %s" % table["name"])
        if rng.random() < 0.5:
            self.emit("movf %s, W" % self.register())
            self.emit("andlw 0x%02X" % (table["size"] - 1))
        else:
            self.emit("movf 0x%02X, W" % INDEX)  # holds 0 or 1
        self.emit("call %s" % table["name"])
        self.page = table["page"]
        self.called.add(table["name"])

    def dataBlock(self):
        """Words no path reaches, after an instruction that ends its path."""
        rng = self.rng
        self.data += 1
        self.label("D%d_b" % self.data)
        choice = rng.randrange(3)
        if choice == 0:
            text = "".join(rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ")
                           for _ in range(rng.randrange(2, 9)))
            self.emit('da "%s"' % text)
        elif choice == 1:
            self.emit("dw " + ", ".join("0x%04X" % rng.randrange(0x4000)
                                        for _ in range(rng.randrange(1, 5))))
        else:
            self.emit("dt " + ", ".join("0x%X" % rng.randrange(256)
                                        for _ in range(rng.randrange(1, 5))))
        self.label("D%d_e" % self.data)

    # -- routines, tables, the program --
    def subroutine(self, index, page):
        rng = self.rng
        level = 1 + max([s.level for s in self.subs] + [0]) if rng.random() < 0.5 else 1
        level = min(level, 3)
        sub = Routine("S%d" % index, page, level)
        self.currentPage = page
        self.page = page
        self.label(sub.name)
        leaves = []
        for _ in range(rng.randrange(1, 4)):
            self.block(0, "sub", level - 1)
            if rng.random() < 0.2:
                self.emit("%s %s, %d" % (rng.choice(("btfsc", "btfss")), self.register(),
                                         rng.randrange(8)))
                self.emit("return")
                leaves.append(self.page)
        if rng.random() < 0.3:
            self.setPage(page, sub.name)
        lower = [s for s in self.subs if s.level < level]
        if lower and rng.random() < 0.2:
            # A tail call: the routine ends in another one, entered by goto.
            tail = rng.choice(lower)
            self.setPage(tail.page, tail.name)
            self.emit("goto %s" % tail.name)
            leaves.append(tail.leaves)
        else:
            leaves.append(self.page)
            self.emit("retlw 0x%02X" % rng.randrange(256) if rng.random() < 0.3 else "return")
        if rng.random() < 0.4:
            self.dataBlock()
        sub.leaves = leaves[0] if all(p == leaves[0] for p in leaves) else None
        self.subs.append(sub)

    def table(self, index, page, address):
        rng = self.rng
        name = "T%d" % index
        kind = rng.choice(["retlw", "goto"] + (["brw", "callw"] if self.enhanced else []))
        size = rng.choice((2, 4)) if kind != "retlw" else rng.choice((2, 4, 8))
        self.lines.append("\torg 0x%X" % address)
        self.label(name)
        self.currentPage = page
        self.page = page
        if kind == "callw":
            # callw jumps to PCLATH:W itself: the table's entries follow a small stub.
            self.emit("addlw LOW %s_e" % name)
            self.emit("callw")
            self.emit("return")
            self.label("%s_e" % name)
            for _ in range(size):
                self.emit("retlw 0x%02X" % rng.randrange(256))
        else:
            self.emit("brw" if kind == "brw" else "addwf PCL, F")
            if kind in ("retlw", "brw") and rng.random() < 0.6:
                for _ in range(size):
                    self.emit("retlw 0x%02X" % rng.randrange(256))
            else:
                targets = [self.newLabel("E") for _ in range(size)]
                for target in targets:
                    self.emit("goto %s" % target)
                for target in targets:
                    self.label(target)
                    self.page = page
                    for _ in range(rng.randrange(1, 3)):
                        self.simple()
                    self.emit("return")
        if rng.random() < 0.5:
            self.dataBlock()
        self.tables.append({"name": name, "size": size, "page": page})

    def program(self):
        rng = self.rng
        part = self.part
        out = self.lines
        out.append("\tlist p=%s" % part.name)
        out.append("\tinclude p%s.inc" % part.name)
        out.append("\terrorlevel -302, -306")
        # Tables first (subroutines and main call them), each in a block of 64 words at the
        # top of a page, so that no table crosses a 256-word boundary.
        for index in range(rng.randrange(0, 4)):
            page = rng.randrange(part.pages)
            self.table(index, page, page * 0x800 + 0x600 + index * 0x40)
        if rng.random() < 0.3:
            # A retlw table across the boundary at 0x700 of a page.
            page = rng.randrange(part.pages)
            address = page * 0x800 + 0x6F8 + rng.randrange(6)
            name, size = "T%d" % len(self.tables), 8
            out.append("\torg 0x%X" % address)
            self.label(name)
            self.emit("addwf PCL, F")
            for _ in range(size):
                self.emit("retlw 0x%02X" % rng.randrange(256))
            self.tables.append({"name": name, "size": size, "page": page, "cross": True})
        # Subroutines by page, each page's routines in a row.
        count = rng.randrange(1, 7)
        byPage = {}
        for index in range(count):
            byPage.setdefault(rng.randrange(part.pages), []).append(index)
        for page, indexes in sorted(byPage.items()):
            start = 0x400 if page == 0 else rng.randrange(0, 0x400)
            out.append("\torg 0x%X" % (page * 0x800 + start))
            for index in indexes:
                self.subroutine(index, page)
        # Reset, the interrupt routine or data at the vector, main.
        self.hasInterrupt = rng.random() < 0.5
        out.append("\torg 0x000")
        self.currentPage = 0
        self.page = 0
        if rng.random() < 0.5:
            self.emit("pagesel main")
        self.emit("goto main")
        out.append("\torg 0x004")
        if self.hasInterrupt:
            self.interrupt()
        elif rng.random() < 0.5:
            self.dataBlock()
        self.label("main")
        self.currentPage = 0
        self.page = 0
        self.emit("movf PORTB, W")
        self.emit("andlw 1")
        self.emit("movwf 0x%02X" % INDEX)
        if self.hasInterrupt and rng.random() < 0.5:
            self.emit("bsf INTCON, GIE")
            self.enabled = True
        self.label("mloop")
        for _ in range(rng.randrange(2, 9)):
            self.block(0, "main", 4)
        # Every routine and table is called somewhere, so that the runs reach them.
        for sub in self.subs:
            if sub.name not in self.called:
                self.call(sub)
        for table in self.tables:
            if table["name"] not in self.called:
                self.callTable(table)
        if self.hasInterrupt and not self.enabled and rng.random() < 0.7:
            self.emit("bsf INTCON, GIE")  # else the routine at the vector is never run
        self.setPage(0, "mloop")
        self.emit("goto mloop")
        self.dataBlock()
        out.append("\tend")
        return "\n".join(out) + "\n"

    def interrupt(self):
        rng = self.rng
        self.offset = OFFSET - 1
        self.currentPage = 0
        self.page = None
        if not self.enhanced:
            self.emit("movwf 0x%02X" % W_TEMP)
            self.emit("swapf STATUS, W")
            if rng.random() < 0.7:
                self.emit("clrf STATUS")
            self.emit("movwf 0x%02X" % STATUS_TEMP)
            self.emit("movf PCLATH, W")
            self.emit("movwf 0x%02X" % PCLATH_TEMP)
        if rng.random() < 0.7:
            self.emit("clrf PCLATH")
            self.page = 0
        for _ in range(rng.randrange(1, 4)):
            self.block(1, "isr", 2)
        if not self.enhanced:
            self.emit("movf 0x%02X, W" % PCLATH_TEMP)
            self.emit("movwf PCLATH")
            self.emit("swapf 0x%02X, W" % STATUS_TEMP)
            self.emit("movwf STATUS")
            self.emit("swapf 0x%02X, F" % W_TEMP)
            self.emit("swapf 0x%02X, W" % W_TEMP)
        self.emit("retfie")
        self.offset = OFFSET
        if rng.random() < 0.3:
            self.dataBlock()


def generate(rng, part, registers, avoid=()):
    """The source of one program; avoid names kinds of blocks to leave out."""
    if part.family == PIC18:
        from generator18 import Generator18
        return Generator18(rng, part, registers, avoid).program()
    return Generator(rng, part, registers).program()
