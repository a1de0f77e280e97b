"""Random structured gpasm programs for PIC18 (18F4550).

The same kinds of blocks as for Mid-Range: straight runs over access and banked operands
(special registers by name, with movlb 0xF before their banked form, and banked RAM by
number), bank changes (movlb, movwf BSR with W known or changed, clrf BSR, movff into BSR,
incf BSR), skips over one- and two-word instructions (goto, call, movff), if/else joins by
bra, goto and bz/bnz, counted loops, rcall of near and call of far subroutines (some that
return in another bank), tables of retlw and bra after addwf PCL, F (its read of PCL loads
PCLATH, so each table stays in one 256-byte block), data blocks, and a high-priority
interrupt routine ending in retfie FAST, enabled by setting GIE (or none).
"""

COUNTER, INDEX = 0x50, 0x5F


class Generator18:
    def __init__(self, rng, part, registers, avoid=()):
        self.rng, self.part, self.avoid = rng, part, set(avoid)
        # Special registers a program may read and write: not the core ones from 0xFD8 up.
        self.pool = sorted(name for name, address in registers.items()
                           if 0xF60 <= address < 0xFD8 and not name.startswith("_"))
        self.labels = self.data = 0
        self.lines = []
        self.subs = []
        self.tables = []
        self.hasInterrupt = False
        self.called = set()

    def emit(self, text):
        self.lines.append("\t" + text)

    def label(self, name):
        self.lines.append(name + ":")

    def newLabel(self, stem="L"):
        self.labels += 1
        return "%s%d" % (stem, self.labels)

    def operand(self, write=False):
        """A direct operand: a special register by name (access or banked), or RAM."""
        rng = self.rng
        choice = rng.randrange(4)
        if choice == 0:
            return "%s, ACCESS" % rng.choice(self.pool)
        if choice == 1:
            return "%s, BANKED" % rng.choice(self.pool)
        if choice == 2:
            return "0x%02X, BANKED" % rng.randrange(0x00, 0x60)
        return "0x%02X, ACCESS" % rng.randrange(0x00, 0x50)

    def bankChange(self):
        rng = self.rng
        choice = rng.randrange(8)
        if choice <= 2:
            self.emit("movlb 0x%X" % (0xF if rng.random() < 0.5 else rng.randrange(8)))
        elif choice == 3:
            self.emit("movlw 0x%X" % rng.randrange(16))
            if rng.random() < 0.5:
                self.emit("%s 0x%02X" % (rng.choice(("addlw", "xorlw", "iorlw")),
                                         rng.randrange(16)))
            self.emit("movwf BSR, ACCESS")
        elif choice == 4:
            self.emit("clrf BSR, ACCESS")
        elif choice == 5:
            self.emit("movff 0x%03X, BSR" % rng.randrange(0x00, 0x50))
        elif choice == 6:
            self.emit("%s BSR, F, ACCESS" % rng.choice(("incf", "decf")))
        else:
            self.emit("%s BSR, %d, ACCESS" % (rng.choice(("bsf", "bcf", "btg")), rng.randrange(4)))

    def simple(self):
        rng = self.rng
        choice = rng.randrange(9)
        if choice == 0:
            self.bankChange()
        elif choice == 1:
            self.emit("movwf %s" % self.operand())
        elif choice == 2:
            f, a = self.operand().split(", ")
            self.emit("movf %s, W, %s" % (f, a))
        elif choice == 3:
            f, a = self.operand().split(", ")
            self.emit("%s %s, %d, %s" % (rng.choice(("bsf", "bcf", "btg")), f, rng.randrange(8), a))
        elif choice == 4:
            f, a = self.operand().split(", ")
            self.emit("%s %s, %s, %s" % (rng.choice(("incf", "decf", "comf", "swapf", "rlncf",
                                                     "addwf", "xorwf")), f, rng.choice("WF"), a))
        elif choice == 5:
            self.emit("movlw 0x%02X" % rng.randrange(256))
        elif choice == 6:
            self.emit("clrf %s" % self.operand())
        elif choice == 7:
            self.emit("movff 0x%03X, 0x%03X" % (rng.randrange(0x100, 0x300),
                                                rng.randrange(0x100, 0x300)))
        else:
            self.emit("nop")

    def skip(self):
        f, a = self.operand().split(", ")
        self.emit("%s %s, %d, %s" % (self.rng.choice(("btfsc", "btfss")), f,
                                     self.rng.randrange(8), a))

    def block(self, depth, level, where):
        rng = self.rng
        kinds = ["straight", "straight", "skip", "skip2", "bank"]
        if depth < 2:
            kinds += ["ifelse", "ifelse", "loop"]
        callable_ = [s for s in self.subs if s["level"] < level]
        if callable_:
            kinds += ["call", "call"]
        if self.tables and level > 0:
            kinds += ["table"]
        if self.hasInterrupt and where == "main":
            kinds += ["gie"]
        kind = rng.choice(kinds)
        if kind == "straight":
            for _ in range(rng.randrange(1, 5)):
                self.simple()
        elif kind == "bank":
            self.bankChange()
            self.simple()
        elif kind == "skip":
            self.skip()
            if rng.random() < 0.5:
                self.emit("movlb 0x%X" % rng.randrange(16))
            else:
                self.simple()
        elif kind == "skip2":
            # A skip over a two-word instruction skips both of its words.
            after = self.newLabel()
            self.skip()
            choice = rng.randrange(3)
            if choice == 0:
                self.emit("movff 0x%03X, BSR" % rng.randrange(0x00, 0x50))
            elif choice == 1 and callable_:
                self.callSub(rng.choice(callable_), far=True)
            else:
                self.emit("goto %s" % after)
            self.label(after)
        elif kind == "ifelse":
            other, end = self.newLabel(), self.newLabel()
            choice = rng.randrange(3)
            if choice == 0:
                self.skip()
                self.emit("bra %s" % other)
            elif choice == 1:
                self.skip()
                self.emit("goto %s" % other)
            else:
                f, a = self.operand().split(", ")
                self.emit("movf %s, W, %s" % (f, a))
                self.emit("%s %s" % (rng.choice(("bz", "bnz", "bn", "bnn")), other))
            for _ in range(rng.randrange(1, 3)):
                self.block(depth + 1, level, where)
            self.emit("bra %s" % end if rng.random() < 0.7 else "goto %s" % end)
            self.label(other)
            for _ in range(rng.randrange(1, 3)):
                self.block(depth + 1, level, where)
            self.label(end)
        elif kind == "loop":
            head = self.newLabel()
            counter = COUNTER + depth + {"main": 0, "sub": 4, "isr": 8}[where]
            self.emit("movlw 0x%X" % rng.randrange(1, 4))
            self.emit("movwf 0x%02X, ACCESS" % counter)
            self.label(head)
            for _ in range(rng.randrange(1, 3)):
                self.block(depth + 1, level, where)
            self.emit("decfsz 0x%02X, F, ACCESS" % counter)
            self.emit("bra %s" % head)
        elif kind == "call":
            self.callSub(rng.choice(callable_))
        elif kind == "table":
            self.callTable(rng.choice(self.tables))
        elif kind == "gie":
            self.emit("bsf INTCON, GIE, ACCESS")

    def callSub(self, sub, far=False):
        if sub["near"] and not far and self.rng.random() < 0.7:
            self.emit("rcall %s" % sub["name"])
        else:
            self.emit("call %s, 0" % sub["name"])
        self.called.add(sub["name"])

    def callTable(self, table):
        if self.rng.random() < 0.5:
            f, a = self.operand().split(", ")
            self.emit("movf %s, W, %s" % (f, a))
            self.emit("andlw 0x%02X" % (table["size"] - 1))
        else:
            self.emit("movf 0x%02X, W, ACCESS" % INDEX)  # holds 0 or 1
        self.emit("rcall %s" % table["name"] if table["near"] else "call %s, 0" % table["name"])
        self.called.add(table["name"])

    def dataBlock(self):
        rng = self.rng
        self.data += 1
        self.label("D%d_b" % self.data)
        count = 2 * rng.randrange(1, 4)
        if rng.random() < 0.5:
            self.emit("db " + ", ".join("0x%02X" % rng.randrange(256) for _ in range(count)))
        else:
            self.emit("dw " + ", ".join("0x%04X" % rng.randrange(0x10000) for _ in range(count)))
        self.label("D%d_e" % self.data)

    def subroutine(self, index, near):
        rng = self.rng
        level = min(3, 1 + max([s["level"] for s in self.subs] + [0])) if rng.random() < 0.5 else 1
        sub = {"name": "S%d" % index, "level": level, "near": near}
        self.label(sub["name"])
        for _ in range(rng.randrange(1, 4)):
            self.block(0, level - 1 if level > 1 else 0, "sub")
            if rng.random() < 0.2:
                self.skip()
                self.emit("return 0")
        self.emit("retlw 0x%02X" % rng.randrange(256) if rng.random() < 0.3 else "return 0")
        if rng.random() < 0.4:
            self.dataBlock()
        self.subs.append(sub)

    def table(self, index, address):
        rng = self.rng
        name = "T%d" % index
        size = rng.choice((2, 4, 8))
        self.lines.append("\torg 0x%X" % address)
        self.label(name)
        self.emit("addwf WREG, W, ACCESS")  # entries are two bytes each
        self.emit("addwf PCL, F, ACCESS")
        if rng.random() < 0.6:
            for _ in range(size):
                self.emit("retlw 0x%02X" % rng.randrange(256))
        else:
            targets = [self.newLabel("E") for _ in range(size)]
            for target in targets:
                self.emit("bra %s" % target)
            for target in targets:
                self.label(target)
                self.simple()
                self.emit("return 0")
        if rng.random() < 0.5:
            self.dataBlock()
        self.tables.append({"name": name, "size": size, "near": False})

    def program(self):
        rng = self.rng
        out = self.lines
        out.append("\tlist p=%s" % self.part.name)
        out.append("\tinclude p%s.inc" % self.part.name)
        out.append("\terrorlevel -302")
        for index in range(0 if "pcl-tables" in self.avoid else rng.randrange(0, 4)):
            self.table(index, 0x6000 + index * 0x100 + rng.randrange(0, 0x40, 2))
        out.append("\torg 0x%X" % (0x2000 + rng.randrange(0, 0x1000, 2)))
        count = rng.randrange(1, 7)
        for index in range(count):
            if rng.random() < 0.5:
                self.subroutine(index, False)
        nearIndexes = [i for i in range(count) if "S%d" % i not in {s["name"] for s in self.subs}]
        out.append("\torg 0x600")
        for index in nearIndexes:
            self.subroutine(index, True)
        self.hasInterrupt = rng.random() < 0.5
        out.append("\torg 0x000")
        self.emit("goto main")
        out.append("\torg 0x008")
        if self.hasInterrupt:
            self.emit("goto isr")
        elif rng.random() < 0.5:
            self.dataBlock()
        out.append("\torg 0x040")
        self.label("main")
        self.emit("movf PORTB, W, ACCESS")
        self.emit("andlw 1")
        self.emit("movwf 0x%02X, ACCESS" % INDEX)
        self.label("mloop")
        for _ in range(rng.randrange(2, 9)):
            self.block(0, 4, "main")
        for sub in self.subs:
            if sub["name"] not in self.called:
                self.callSub(sub)
        for table in self.tables:
            if table["name"] not in self.called:
                self.callTable(table)
        if self.hasInterrupt and rng.random() < 0.7:
            self.emit("bsf INTCON, GIE, ACCESS")
        self.emit("bra mloop" if rng.random() < 0.5 else "goto mloop")
        self.dataBlock()
        if self.hasInterrupt:
            self.label("isr")
            for _ in range(rng.randrange(1, 4)):
                self.block(1, 2, "isr")
            self.emit("retfie FAST")
        out.append("\tend")
        return "\n".join(out) + "\n"
