// The trace: a worklist over the image's words that runs to a fixpoint.
#include "analysis/trace.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <optional>
#include <string_view>

#include "devices/families.h"
#include "isa/pic_disasm.h"

namespace {

constexpr uint32_t noRegister = 0xFFFFFFFF;

// The file address of the family's core register of that name, or noRegister.
constexpr uint32_t coreAddress(const familyInfo &row, std::string_view name) {
    for (const coreRegister &r : row.coreRegisters)
        if (r.name == name) return r.address;
    return noRegister;
}

// The trace follows the bank where the family's bank select bits are in a register it can
// see written: STATUS<6:5> (Mid-Range), or a BSR among the core registers (Enhanced Mid-Range;
// the extended Baseline's movlb writes a BSR that is no file register, and its bank is not
// followed). PIC18's registers are its own (below).
constexpr bool followsBank(const familyInfo &row) {
    return row.bankSelect == bankSelectRule::statusRpBits ||
           (row.bankSelect == bankSelectRule::movlbBsr && coreAddress(row, "BSR") != noRegister);
}

// The core registers the trace reads by name: a family without PCLATH keeps its page bits in
// STATUS, and every family but PIC18 has PCL, STATUS and INDF (or INDF0) there.
constexpr bool coreRegistersFit(const familyInfo &row) {
    if (row.family == deviceFamily::pic18) return row.coreRegisters.empty();
    const bool indf =
        coreAddress(row, "INDF") != noRegister || coreAddress(row, "INDF0") != noRegister;
    return indf && coreAddress(row, "PCL") != noRegister &&
           coreAddress(row, "STATUS") != noRegister &&
           (coreAddress(row, "PCLATH") != noRegister) ==
               (row.pageSelect != pageSelectRule::statusPaBits);
}

constexpr bool everyFamilyFits() {
    for (const familyInfo &row : familyTable())
        if (!coreRegistersFit(row)) return false;
    return true;
}
static_assert(everyFamilyFits(), "the trace finds the core registers it reads in every family");

} // namespace

traceFamily traceFamilyOf(int32_t instructionSet, uint32_t programWords) {
    const familyInfo &row = familyOfSet(instructionSet);
    traceFamily f;
    f.instructionSet = instructionSet;
    f.programWords = programWords != 0 ? programWords : row.programWords;
    f.addressUnit = row.unit == addressUnit::byte ? 2 : 1;
    // A reset at the last word of program memory: only a known part tells where it is.
    f.resetVector =
        row.resetAtLastWord ? (programWords != 0 ? programWords - 1 : 0) : row.resetVector;
    for (uint32_t vector : row.interruptVectors)
        if (vector != noVector) f.interruptVectors[f.interruptCount++] = vector / f.addressUnit;
    f.pageShift = row.pageSize != 0 ? static_cast<uint32_t>(std::countr_zero(row.pageSize)) : 0;
    f.pageBitsInStatus = row.pageSelect == pageSelectRule::statusPaBits;
    f.callInFirstHalf = f.pageBitsInStatus;
    f.pclatu = noRegister;
    f.rcon = noRegister;
    if (row.family == deviceFamily::pic18) {
        // The SFRs of the access bank, the same on every PIC18.
        f.pcl = 0xFF9;
        f.pclath = 0xFFA;
        f.pclatu = 0xFFB;
        f.status = 0xFD8;
        f.intcon = 0xFF2;
        f.rcon = 0xFD0;
        f.wreg = 0xFE8;
        // INDF, POSTINC, POSTDEC, PREINC and PLUSW of FSR0, FSR1 and FSR2.
        for (uint32_t base : {0xFEFu, 0xFE7u, 0xFDFu})
            for (uint32_t k = 0; k < 5; ++k)
                f.indirect[f.indirectCount++] = base - k;
        f.bsr = 0xFE0;
    } else {
        f.pcl = coreAddress(row, "PCL");
        f.pclath = coreAddress(row, "PCLATH");
        f.status = coreAddress(row, "STATUS");
        f.intcon = coreAddress(row, "INTCON");
        f.wreg = coreAddress(row, "WREG");
        for (std::string_view indf : {"INDF", "INDF0", "INDF1"})
            if (const uint32_t at = coreAddress(row, indf); at != noRegister)
                f.indirect[f.indirectCount++] = at;
        f.bankInStatus = row.bankSelect == bankSelectRule::statusRpBits;
        if (followsBank(row) && !f.bankInStatus) f.bsr = coreAddress(row, "BSR");
    }
    // The bits of PCLATH a write to PCL takes: the program counter's from bit 8 up, at most
    // eight (PIC18's PCLATU holds the rest).
    f.pclathMask = f.pclath == noRegister ? 0
                                          : static_cast<uint8_t>(std::min<uint32_t>(
                                                0xFF, (row.programWords * f.addressUnit - 1) >> 8));
    if (f.bsr != ~0u) f.bsrMask = static_cast<uint8_t>((1u << row.bankSelectBits) - 1);
    return f;
}

bool traceFamily::isDataWord(uint32_t address) const {
    const auto after = std::upper_bound(
        dataWords.begin(), dataWords.end(), address,
        [](uint32_t a, const std::pair<uint32_t, uint32_t> &range) { return a < range.first; });
    return after != dataWords.begin() && std::prev(after)->second >= address;
}

traceState joinStates(const traceState &a, const traceState &b) {
    traceState joined;
    for (std::size_t r = 0; r < TRACKED_COUNT; ++r) {
        const knownBits &x = a.registers[r], &y = b.registers[r];
        const auto known = static_cast<uint8_t>(x.known & y.known & ~(x.value ^ y.value));
        joined.registers[r] = {known, static_cast<uint8_t>(x.value & known)};
        joined.untouched[r] = static_cast<uint8_t>(a.untouched[r] & b.untouched[r]);
    }
    return joined;
}

namespace {

// Where a write goes: a tracked register for certain, perhaps (a banked PIC18 operand whose
// bank is not known), or through an FSR to any register.
struct writePlace {
    int32_t tracked = -1; // a trackedRegister, or -1
    bool certain = true;
    bool indirect = false;
    bool pcl = false;    // the write is a computed jump
    bool intcon = false; // the write may turn interrupts on, depending on its value
    bool rcon = false;
};

// The state of one word during the trace.
struct wordState {
    traceState state;
    bool seen = false; // state holds what reaches the word
    bool queued = false;
    int32_t calls = -1; // a call: the group it was noted in as a call site
    int32_t group = -1; // the subroutine group it runs in
    // A jump the trace could not follow may come here (a goto whose page is not known): with
    // taint, joined into every state that reaches the word. It does not reach the word.
    bool tainted = false;
    traceState taint;
};

// Subroutines that share code, by union: what they leave on their returns is one summary.
struct routineGroup {
    int32_t parent = 0;
    bool returned = false; // summary holds the join of the states at its returns
    traceState summary;
    std::vector<std::size_t> callSites; // indices of the calls into the group
};

class tracer {
  public:
    // previous: the result of a first pass, whose final states bound the targets of this
    // one; null for the first pass.
    tracer(const programImage &image, const traceFamily &family, const traceResult *previous)
        : image_(image), family_(family), set_(*knownInstructionSet(family.instructionSet)),
          previous_(previous) {
        result_.flags.assign(image.wordCount, 0);
        result_.targets.assign(image.wordCount, 0);
        words_.assign(image.wordCount, {});
        if (family.recordBanks) result_.banks.assign(image.wordCount, {});
        const uint32_t pages = std::max<uint32_t>(1, family.programWords >> family.pageShift);
        const uint32_t pageBits =
            family.pageShift == 0 ? 0 : static_cast<uint32_t>(std::bit_width(pages - 1));
        pageMask_ =
            static_cast<uint8_t>(((1u << pageBits) - 1) << (family.pageBitsInStatus ? 5 : 3));
        if (family.pageShift == 0) pageMask_ = 0;
        places_.resize(0x1000);
        for (uint32_t a = 0; a < 0x1000; ++a)
            places_[a] = placeAt(a);
        addresses_.reserve(image.wordCount);
        opcodes_.reserve(image.wordCount);
        for (std::size_t r = 0; r < image.runs.size(); ++r) {
            const wordRun &run = image.runs[r];
            for (std::size_t k = 0; k < run.words.size(); ++k) {
                addresses_.push_back(run.address + static_cast<uint32_t>(k));
                opcodes_.push_back(run.words[k]);
                if (run.address + k >= family.programWords)
                    result_.flags[image.firstIndex[r] + k] |= WORD_OUTSIDE;
            }
        }
    }

    void run(const std::vector<uint32_t> &extraEntries);
    traceResult take() { return std::move(result_); }

  private:
    const programImage &image_;
    const traceFamily &family_;
    const instructionSetInfo &set_;
    const traceResult *previous_;
    traceResult result_;
    std::vector<wordState> words_;
    // Each word's address and value by index, so that a step finds them at once.
    std::vector<uint32_t> addresses_;
    std::vector<uint16_t> opcodes_;
    std::size_t hint_ = 0; // the word stepped last
    std::vector<routineGroup> groups_;
    std::vector<std::size_t> work_;
    uint8_t pageMask_ = 0;
    bool interruptsMayBeOn_ = false;
    bool priorityMayBeOn_ = false;

    int32_t find(int32_t g) {
        while (groups_[g].parent != g) {
            groups_[g].parent = groups_[groups_[g].parent].parent;
            g = groups_[g].parent;
        }
        return g;
    }
    int32_t newGroup() {
        routineGroup g;
        g.parent = static_cast<int32_t>(groups_.size());
        groups_.push_back(std::move(g));
        return static_cast<int32_t>(groups_.size() - 1);
    }
    void unite(int32_t a, int32_t b);
    // The bank select bits made unknown; the bank select bits of a state.
    void forgetBank(traceState &s) const;
    knownBits bankOf(const traceState &s) const;
    void requeueCalls(const routineGroup &g);
    // Marks how a word is reached: while the trace runs, as it reaches the word; the last
    // pass, which reaches nothing, marks nothing either.
    void markReached(std::size_t index, wordFlag how) {
        if (!reporting_) result_.flags[index] |= how;
    }
    // The last pass: every reached word stepped once more with the final states, to say
    // what is known at it; nothing is reached anew.
    bool reporting_ = false;

    // The index of a word of program memory at address, if the image holds one.
    std::optional<std::size_t> codeAt(uint32_t address) const {
        if (address >= family_.programWords) return std::nullopt;
        if (!family_.dataWords.empty() && family_.isDataWord(address)) [[unlikely]]
            return std::nullopt;
        // Most lookups are of the word stepped or the words after it.
        for (std::size_t near = hint_; near < hint_ + 3 && near < addresses_.size(); ++near)
            if (addresses_[near] == address) return near;
        return image_.indexOf(address);
    }
    void reach(uint32_t address, const traceState &state, int32_t group);
    // A word a jump the trace cannot follow may go to: its state is joined with state, and
    // so is every state that reaches it later, but the word is not reached by it.
    void taint(uint32_t address, const traceState &state);
    // A goto or call whose page is not known: every word it may go to is tainted, and its
    // routine may return with nothing known.
    void lostJump(const disassembledInstruction &d, const traceState &state, int32_t group);
    void mayReturnUnknown(int32_t group);
    void enter(uint32_t address, const traceState &state, uint32_t flag);
    void step(std::size_t index);

    // The decoded instruction at index, with its size in words: a two-word instruction whose
    // partner is missing or refused decodes as data.
    uint32_t decodeAt(std::size_t index, disassembledInstruction &d) const;
    uint32_t nextAddress(uint32_t address) const {
        const uint32_t next = address + 1;
        // Baseline runs on from the last word to the first.
        return family_.pageBitsInStatus && next == family_.programWords ? 0 : next;
    }
    writePlace placeOf(const disassembledInstruction &d) const;
    // What a write to a file address (below 0x1000) reaches.
    writePlace placeAt(uint32_t address) const;
    std::vector<writePlace> places_; // by file address
    traceState apply(const traceState &in, const disassembledInstruction &d, bool &pclWritten);
    // PIC18's latches after an instruction that reads PCL.
    void latchOnPclRead(traceState &s, const disassembledInstruction &d) const;
    std::optional<uint32_t> pagedTarget(const traceState &s, const disassembledInstruction &d,
                                        bool &paged) const;
    void computedJump(std::size_t index, uint32_t address, const traceState &s,
                      const disassembledInstruction &d, bool addsToPcl, int32_t group);
    void callInto(std::size_t site, uint32_t target, const traceState &s);
    // A target that the page bits or latches give: on the second pass, only where the first
    // pass's final state gave the same one.
    std::optional<uint32_t> bounded(std::size_t index, std::optional<uint32_t> target) const {
        if (previous_ == nullptr || !target) return target;
        if ((previous_->flags[index] & WORD_TARGET_RESOLVED) == 0 ||
            previous_->targets[index] != *target)
            return std::nullopt;
        return target;
    }
    // Where a write of low into PCL (or callw with W = low) goes: the latches above it
    // and low, when all of them are known.
    std::optional<uint32_t> latchedTarget(const traceState &s, const knownBits &low) const;
    void returnFromCall(uint32_t returnAddress, const traceState &atCall, int32_t calleeGroup,
                        int32_t callerGroup);
};

void tracer::forgetBank(traceState &s) const {
    // A write through an FSR may reach the bank select bits: they are not known after it.
    constexpr uint8_t rpBits = 0x60;
    if (family_.bankInStatus) {
        knownBits &status = s.registers[TRACK_STATUS];
        status = {static_cast<uint8_t>(status.known & ~rpBits),
                  static_cast<uint8_t>(status.value & ~rpBits)};
        s.untouched[TRACK_STATUS] &= static_cast<uint8_t>(~rpBits);
    }
    s.registers[TRACK_BSR] = {};
    s.untouched[TRACK_BSR] = 0;
}

knownBits tracer::bankOf(const traceState &s) const {
    if (family_.bankInStatus) {
        const knownBits &status = s.registers[TRACK_STATUS];
        return {static_cast<uint8_t>(status.known >> 5 & 3),
                static_cast<uint8_t>(status.value >> 5 & 3)};
    }
    if (family_.bsr == ~0u) return {};
    const knownBits &bsr = s.registers[TRACK_BSR];
    return {static_cast<uint8_t>(bsr.known & family_.bsrMask),
            static_cast<uint8_t>(bsr.value & family_.bsrMask)};
}

void tracer::unite(int32_t a, int32_t b) {
    a = find(a);
    b = find(b);
    if (a == b) return;
    routineGroup &ga = groups_[a], &gb = groups_[b];
    gb.parent = a;
    if (gb.returned) {
        ga.summary = ga.returned ? joinStates(ga.summary, gb.summary) : gb.summary;
        ga.returned = true;
    }
    ga.callSites.insert(ga.callSites.end(), gb.callSites.begin(), gb.callSites.end());
    gb.callSites.clear();
    // What the calls into either get back may have changed.
    if (ga.returned) requeueCalls(ga);
}

void tracer::requeueCalls(const routineGroup &g) {
    if (reporting_) return;
    for (std::size_t site : g.callSites)
        if (!words_[site].queued) {
            words_[site].queued = true;
            work_.push_back(site);
        }
}

void tracer::reach(uint32_t address, const traceState &state, int32_t group) {
    if (reporting_) return;
    const std::optional<std::size_t> found = codeAt(address);
    if (!found) return;
    wordState &w = words_[*found];
    bool changed = false;
    const traceState arriving = w.tainted ? joinStates(state, w.taint) : state;
    if (!w.seen) {
        w.seen = true;
        w.state = arriving;
        changed = true;
    } else {
        const traceState joined = joinStates(w.state, arriving);
        changed = !(joined == w.state);
        w.state = joined;
    }
    if (w.group < 0) {
        w.group = find(group);
        changed = true;
    } else if (find(w.group) != find(group)) {
        unite(w.group, group);
        changed = true;
    }
    if (changed && !w.queued) {
        w.queued = true;
        work_.push_back(*found);
    }
}

void tracer::taint(uint32_t address, const traceState &state) {
    if (reporting_) return;
    const std::optional<std::size_t> found = codeAt(address);
    if (!found) return;
    wordState &w = words_[*found];
    w.taint = w.tainted ? joinStates(w.taint, state) : state;
    w.tainted = true;
    if (!w.seen) return;
    const traceState joined = joinStates(w.state, state);
    if (joined == w.state) return;
    w.state = joined;
    if (!w.queued) {
        w.queued = true;
        work_.push_back(*found);
    }
}

void tracer::lostJump(const disassembledInstruction &d, const traceState &state, int32_t group) {
    if (reporting_) return;
    // The word at the encoded address of every page the known page bits allow may be where
    // it goes, with those page bits.
    if (family_.pageShift != 0) {
        const uint32_t pages = std::max<uint32_t>(1, family_.programWords >> family_.pageShift);
        uint32_t within = static_cast<uint32_t>(d.operands[0]) & ((1u << family_.pageShift) - 1);
        if (family_.callInFirstHalf && d.instruction->flow == FLOW_CALL)
            within &= ~(1u << (family_.pageShift - 1));
        const int32_t pageRegister = family_.pageBitsInStatus ? TRACK_STATUS : TRACK_PCLATH;
        const uint32_t pageLow = family_.pageBitsInStatus ? 5 : 3;
        const knownBits &bits = state.registers[pageRegister];
        for (uint32_t page = 0; page < pages; ++page) {
            const auto pageBits = static_cast<uint8_t>(page << pageLow & pageMask_);
            if (((bits.value ^ pageBits) & bits.known & pageMask_) != 0) continue;
            traceState there = state;
            knownBits &reg = there.registers[pageRegister];
            reg = {static_cast<uint8_t>(reg.known | pageMask_),
                   static_cast<uint8_t>((reg.value & ~pageMask_) | pageBits)};
            taint(page << family_.pageShift | within, there);
        }
    }
    mayReturnUnknown(group);
}

void tracer::mayReturnUnknown(int32_t group) {
    if (reporting_) return;
    // Where a jump goes that the trace cannot follow, a return may come that it does not see:
    // the routine may return, and with nothing known.
    routineGroup &g = groups_[find(group)];
    const traceState nothing;
    if (g.returned && g.summary == nothing) return;
    g.summary = nothing;
    g.returned = true;
    requeueCalls(g);
}

void tracer::enter(uint32_t address, const traceState &state, uint32_t flag) {
    const std::optional<std::size_t> found = codeAt(address);
    if (!found) return;
    result_.flags[*found] |= flag;
    const int32_t group = words_[*found].group >= 0 ? words_[*found].group : newGroup();
    reach(address, state, group);
}

uint32_t tracer::decodeAt(std::size_t index, disassembledInstruction &d) const {
    const uint32_t address = addresses_[index];
    decodeWord(d, {address, opcodes_[index]}, set_);
    if (!isTwoWord(*d.instruction)) return 1;
    const std::optional<std::size_t> second = codeAt(address + 1);
    if (second && completeTwoWordInstruction(&d, opcodes_[index], opcodes_[*second])) return 2;
    decodeAsData(d, {address, opcodes_[index]}, set_);
    return 1;
}

writePlace tracer::placeOf(const disassembledInstruction &d) const {
    writePlace place;
    const instructionInfo &row = *d.instruction;
    if (row.effect == EFFECT_INDIRECT) {
        place.indirect = true;
        return place;
    }
    uint32_t address = 0;
    if (row.effect == EFFECT_FULL_DEST) {
        address = static_cast<uint32_t>(d.operands[1]);
    } else {
        if (row.numOperands == 0) return place;
        if (row.operandTypes[0] == OPERAND_FSR2_OFFSET) {
            place.indirect = true;
            return place;
        }
        address = static_cast<uint32_t>(d.operands[0]);
        if (family_.addressUnit == 2) {
            // PIC18: the access bank maps f from 0x80 up to the SFRs at 0xF00 + f; a banked
            // operand (a = 1) lies in the bank BSR selects, which the trace does not follow.
            bool banked = false;
            for (int32_t i = 0; i < row.numOperands; ++i)
                if (row.operandTypes[i] == OPERAND_ACCESS) banked = d.operands[i] != 0;
            if (!banked && address < 0x80) return place; // access RAM
            address |= 0xF00;
            place.certain = !banked;
        }
    }
    writePlace known = places_[address & 0xFFF];
    known.certain = place.certain;
    return known;
}

writePlace tracer::placeAt(uint32_t address) const {
    writePlace place;
    for (uint32_t k = 0; k < family_.indirectCount; ++k)
        if (address == family_.indirect[k]) {
            place.indirect = true;
            return place;
        }
    if (address == family_.pcl) place.pcl = true;
    if (address == family_.intcon) place.intcon = true;
    if (address == family_.rcon) place.rcon = true;
    if (address == family_.pclath) place.tracked = TRACK_PCLATH;
    if (address == family_.pclatu) place.tracked = TRACK_PCLATU;
    if (address == family_.status) place.tracked = TRACK_STATUS;
    if (address == family_.wreg) place.tracked = TRACK_W;
    if (address == family_.bsr) place.tracked = TRACK_BSR;
    return place;
}

// The value an instruction writes into the register whose state was before, its bit b or
// literal k as the row reads them.
knownBits written(effectKind effect, const knownBits &before, const knownBits &w, int32_t operand) {
    const auto bit = static_cast<uint8_t>(1u << (operand & 7));
    switch (effect) {
    case EFFECT_MOVWF:
        return w;
    case EFFECT_CLRF:
        return {0xFF, 0x00};
    case EFFECT_SETF:
        return {0xFF, 0xFF};
    case EFFECT_BSF:
        return {static_cast<uint8_t>(before.known | bit), static_cast<uint8_t>(before.value | bit)};
    case EFFECT_BCF:
        return {static_cast<uint8_t>(before.known | bit),
                static_cast<uint8_t>(before.value & ~bit)};
    case EFFECT_BTG:
        return {before.known, static_cast<uint8_t>((before.value ^ bit) & before.known)};
    default:
        return {};
    }
}

// True when the write may leave bit b set.
bool maySet(const knownBits &value, uint8_t bit) {
    return (value.known & bit) == 0 || (value.value & bit) != 0;
}

void tracer::latchOnPclRead(traceState &s, const disassembledInstruction &d) const {
    const instructionInfo &row = *d.instruction;
    bool reads = false;
    bool certain = true;
    if (row.effect == EFFECT_FULL_DEST) {
        reads = static_cast<uint32_t>(d.operands[0]) == family_.pcl; // movff PCL, ...
    } else if (row.effect != EFFECT_MOVWF && row.effect != EFFECT_CLRF &&
               row.effect != EFFECT_SETF && row.numOperands > 0 &&
               row.operandTypes[0] == OPERAND_REGISTER) {
        // Every other row with a file register reads it (movwf, clrf and setf only write).
        const writePlace place = placeOf(d);
        reads = place.pcl;
        certain = place.certain;
    }
    if (!reads) return;
    // The PC points at the next instruction while this one runs.
    const uint32_t size = isTwoWord(row) ? 2 : 1;
    const uint32_t pc = (d.address + size) * family_.addressUnit;
    const knownBits latched[2] = {{0xFF, static_cast<uint8_t>(pc >> 8)},
                                  {0xFF, static_cast<uint8_t>(pc >> 16 & 0x1F)}};
    const trackedRegister latches[2] = {TRACK_PCLATH, TRACK_PCLATU};
    for (int i = 0; i < 2; ++i) {
        knownBits &reg = s.registers[latches[i]];
        reg = certain ? latched[i]
                      : joinStates(traceState{{latched[i]}}, traceState{{reg}}).registers[0];
        s.untouched[latches[i]] = 0;
    }
}

traceState tracer::apply(const traceState &in, const disassembledInstruction &d, bool &pclWritten) {
    traceState out = in;
    const instructionInfo &row = *d.instruction;
    // PIC18: a read of PCL loads PCLATH and PCLATU with the upper bits of the PC, before an
    // instruction that adds to PCL writes it.
    if (family_.pclatu != noRegister) latchOnPclRead(out, d);
    knownBits &w = out.registers[TRACK_W];
    auto setW = [&](knownBits value) {
        w = value;
        out.untouched[TRACK_W] = 0;
    };
    const auto k = static_cast<uint8_t>(row.firstLiteral >= 0 ? d.operands[row.firstLiteral] : 0);
    switch (row.effect) {
    case EFFECT_W_LITERAL:
        setW({0xFF, k});
        return out;
    case EFFECT_W_CLEAR:
        setW({0xFF, 0});
        return out;
    case EFFECT_W_AND:
        setW({static_cast<uint8_t>(w.known | ~k), static_cast<uint8_t>(w.value & k)});
        return out;
    case EFFECT_W_IOR:
        setW({static_cast<uint8_t>(w.known | k), static_cast<uint8_t>(w.value | k)});
        return out;
    case EFFECT_W_XOR:
        setW({w.known, static_cast<uint8_t>((w.value ^ k) & w.known)});
        return out;
    case EFFECT_W_UNKNOWN:
        setW({});
        return out;
    case EFFECT_PCLATH_LITERAL:
        out.registers[TRACK_PCLATH] = {0xFF, static_cast<uint8_t>(k & 0x7F)};
        out.untouched[TRACK_PCLATH] = 0;
        return out;
    case EFFECT_BSR_LITERAL:
        // movlb: the bits above its literal read 0. Extended Baseline's movlb is not followed.
        if (family_.bsr != ~0u) {
            out.registers[TRACK_BSR] = {0xFF, static_cast<uint8_t>(k & family_.bsrMask)};
            out.untouched[TRACK_BSR] = 0;
        }
        return out;
    case EFFECT_NONE:
    case EFFECT_FSR:
        return out;
    default:
        break;
    }
    // A write to W or to a file register.
    if (row.effect == EFFECT_RESULT) {
        bool toFile = true;
        for (int32_t i = 0; i < row.numOperands; ++i)
            if (row.operandTypes[i] == OPERAND_DESTINATION) toFile = d.operands[i] != 0;
        if (!toFile) {
            setW({});
            return out;
        }
    }
    const writePlace place = placeOf(d);
    if (place.indirect) {
        // Through an FSR, which the trace does not follow. Taken not to reach the registers
        // the trace follows (PCL, PCLATH, the page bits, INTCON, WREG): a program that
        // writes them through an FSR is not followed soundly. The bank is not named from
        // such a guess: it is not known after the write.
        forgetBank(out);
        return out;
    }
    const int32_t operand = row.numOperands > 1 ? d.operands[1] : 0;
    if (place.intcon || place.rcon) {
        const knownBits value = written(row.effect, {}, in.registers[TRACK_W], operand);
        if (maySet(value, 0x80) || !place.certain) {
            if (place.intcon) interruptsMayBeOn_ = true;
            if (place.rcon) priorityMayBeOn_ = true;
        }
    }
    if (place.pcl) pclWritten = true;
    if (place.tracked >= 0) {
        knownBits &reg = out.registers[place.tracked];
        const knownBits value = written(row.effect, reg, in.registers[TRACK_W], operand);
        reg =
            place.certain ? value : joinStates(traceState{{value}}, traceState{{reg}}).registers[0];
        out.untouched[place.tracked] = 0;
    }
    return out;
}

std::optional<uint32_t> tracer::pagedTarget(const traceState &s, const disassembledInstruction &d,
                                            bool &paged) const {
    auto encoded = static_cast<uint32_t>(d.operands[0]);
    paged = false;
    if (family_.pageShift == 0) return encoded;
    const knownBits &bits = s.registers[family_.pageBitsInStatus ? TRACK_STATUS : TRACK_PCLATH];
    paged = pageMask_ != 0;
    if ((bits.known & pageMask_) != pageMask_) return std::nullopt;
    const uint32_t page = (bits.value & pageMask_) >> (family_.pageBitsInStatus ? 5 : 3);
    const uint32_t within = encoded & ((1u << family_.pageShift) - 1);
    return page << family_.pageShift | within;
}

std::optional<uint32_t> tracer::latchedTarget(const traceState &s, const knownBits &low) const {
    if (low.known != 0xFF) return std::nullopt;
    uint32_t byte = 0;
    if (family_.pageBitsInStatus) {
        // Baseline: PC<8> is 0, the page bits above it.
        const knownBits &pa = s.registers[TRACK_STATUS];
        if ((pa.known & pageMask_) != pageMask_) return std::nullopt;
        byte = uint32_t{static_cast<uint8_t>(pa.value & pageMask_)} >> 5 << family_.pageShift;
    } else {
        const knownBits &hi = s.registers[TRACK_PCLATH];
        if ((hi.known & family_.pclathMask) != family_.pclathMask) return std::nullopt;
        byte = uint32_t{static_cast<uint8_t>(hi.value & family_.pclathMask)} << 8;
        if (family_.pclatu != noRegister) {
            const knownBits &top = s.registers[TRACK_PCLATU];
            if ((top.known & 0x1F) != 0x1F) return std::nullopt;
            byte |= uint32_t{top.value & 0x1Fu} << 16;
        }
    }
    byte |= low.value;
    if (byte % family_.addressUnit != 0) return std::nullopt;
    return byte / family_.addressUnit;
}

void tracer::callInto(std::size_t site, uint32_t target, const traceState &s) {
    const std::optional<std::size_t> callee = codeAt(target);
    if (!callee) return;
    markReached(*callee, WORD_SUBROUTINE);
    int32_t group = words_[*callee].group;
    if (group < 0) group = newGroup();
    group = find(group);
    // Each call site is noted once in the group it calls (groups that merge keep both lists).
    if (words_[site].calls < 0 || find(words_[site].calls) != group) {
        words_[site].calls = group;
        groups_[group].callSites.push_back(site);
    }
    traceState entry = s;
    entry.untouched.fill(0xFF);
    // A subroutine of its own: entered afresh, whatever code reaches it otherwise.
    wordState &w = words_[*callee];
    if (w.group < 0) w.group = group;
    reach(target, entry, w.group);
}

void tracer::returnFromCall(uint32_t returnAddress, const traceState &atCall, int32_t calleeGroup,
                            int32_t callerGroup) {
    const routineGroup &g = groups_[find(calleeGroup)];
    if (!g.returned) return; // no return found yet: nothing comes back
    traceState after;
    for (std::size_t r = 0; r < TRACKED_COUNT; ++r) {
        const uint8_t keep = g.summary.untouched[r];
        const knownBits &mine = atCall.registers[r], &theirs = g.summary.registers[r];
        const auto known = static_cast<uint8_t>((mine.known & keep) | (theirs.known & ~keep));
        const auto value =
            static_cast<uint8_t>(((mine.value & keep) | (theirs.value & ~keep)) & known);
        after.registers[r] = {known, value};
        after.untouched[r] = static_cast<uint8_t>(atCall.untouched[r] & keep);
    }
    // What a subroutine returns in W is not followed.
    after.registers[TRACK_W] = {};
    after.untouched[TRACK_W] = 0;
    reach(returnAddress, after, callerGroup);
}

// One entry word of a table: a retlw, a goto or a bra.
bool isTableEntry(const instructionInfo &row) {
    return (row.flow == FLOW_RETURN && row.effect == EFFECT_W_LITERAL) || row.flow == FLOW_GOTO ||
           row.flow == FLOW_JUMP;
}

void tracer::computedJump(std::size_t index, uint32_t address, const traceState &s,
                          const disassembledInstruction &d, bool addsToPcl, int32_t group) {
    const uint32_t unit = family_.addressUnit;
    const knownBits &w = s.registers[TRACK_W];
    const bool brw = d.instruction->flow == FLOW_COMPUTED_JUMP;
    if (!brw && !addsToPcl) {
        // movwf PCL and its kin: the target is PCLATH and the value written, known only
        // when both are.
        const int32_t operand = d.instruction->numOperands > 1 ? d.operands[1] : 0;
        const knownBits low = written(d.instruction->effect, {}, w, operand);
        const std::optional<uint32_t> target = bounded(index, latchedTarget(s, low));
        if (!target) {
            result_.flags[index] |= WORD_TARGETS_UNKNOWN;
            mayReturnUnknown(group);
            return;
        }
        result_.flags[index] |= WORD_TARGET_RESOLVED;
        result_.targets[index] = *target;
        if (const std::optional<std::size_t> t = codeAt(*target)) markReached(*t, WORD_JUMP_TARGET);
        reach(*target, s, group);
        return;
    }
    // The entries follow the jump: W = 0 is the next word, W = unit the word after it.
    const uint32_t first = address + 1;
    std::vector<uint32_t> offsets; // the values W may have, in bytes past the next word
    bool bounded = false;
    if ((w.known & 0x80) != 0 && (w.value & 0x80) == 0) {
        // The code bounds W: every value its known bits allow.
        const uint32_t largest = static_cast<uint8_t>(w.value | ~w.known);
        for (uint32_t x = 0; x <= largest; x += unit)
            if ((x & w.known) == w.value) offsets.push_back(x);
        bounded = true;
    } else {
        // The run of entries after the jump.
        for (uint32_t a = first; offsets.size() < 256 / unit; ++a) {
            const std::optional<std::size_t> at = codeAt(a);
            if (!at) break;
            disassembledInstruction e;
            decodeWord(e, {a, opcodes_[*at]}, set_);
            if (!isTableEntry(*e.instruction)) break;
            offsets.push_back((a - first) * unit);
        }
    }
    if (offsets.empty()) {
        result_.flags[index] |= WORD_TARGETS_UNKNOWN;
        mayReturnUnknown(group);
        return;
    }
    jumpTable table{address, 0, 0, bounded, brw, false};
    // PCL takes the low 8 bits of the sum; the bits above come from PCLATH (and PCLATU),
    // on Baseline from the page bits with bit 8 clear. brw adds to the whole PC.
    uint32_t block = 0;
    if (!brw) {
        if (family_.pageBitsInStatus) {
            const knownBits &pa = s.registers[TRACK_STATUS];
            table.pageKnown = (pa.known & pageMask_) == pageMask_;
            block = uint32_t{static_cast<uint8_t>(pa.value & pageMask_)} >> 5 << family_.pageShift;
        } else {
            const knownBits &hi = s.registers[TRACK_PCLATH];
            const knownBits &top = s.registers[TRACK_PCLATU];
            table.pageKnown = (hi.known & family_.pclathMask) == family_.pclathMask &&
                              (family_.pclatu == noRegister || (top.known & 0x1F) == 0x1F);
            block = uint32_t{static_cast<uint8_t>(hi.value & family_.pclathMask)} << 8;
            if (family_.pclatu != noRegister) block |= uint32_t{top.value & 0x1Fu} << 16;
        }
    }
    const uint32_t pclByte = (first * unit) & 0xFF;
    bool firstEntry = true;
    for (uint32_t x : offsets) {
        const uint32_t linear = first + x / unit;
        uint32_t at = linear;
        if (!brw && table.pageKnown) {
            // Where the chip goes.
            at = (block | ((pclByte + x) & 0xFF)) / unit;
            if (at != linear && !table.misses) {
                table.misses = true;
                table.firstMiss = x / unit;
                table.missTarget = at;
            }
        }
        if (firstEntry) table.first = at;
        firstEntry = false;
        ++table.entries;
        if (const std::optional<std::size_t> entry = codeAt(at))
            markReached(*entry, WORD_TABLE_ENTRY);
        reach(at, s, group);
    }
    result_.flags[index] |= WORD_TABLE_JUMP;
    result_.tables.push_back(table);
}

void tracer::step(std::size_t index) {
    wordState &here = words_[index];
    here.queued = false;
    const traceState in = here.state;
    const int32_t group = find(here.group);
    const uint32_t address = addresses_[index];
    hint_ = index;
    disassembledInstruction d;
    const uint32_t size = decodeAt(index, d);
    result_.flags[index] |= WORD_REACHED;
    if (size == 2) result_.flags[*codeAt(address + 1)] |= WORD_SECOND;
    bool pclWritten = false;
    const traceState out = apply(in, d, pclWritten);
    const instructionInfo &row = *d.instruction;
    const uint32_t next = size == 2 ? address + 2 : nextAddress(address);
    if (pclWritten) {
        const bool addsToPcl = row.effect == EFFECT_RESULT; // addwf PCL, F
        // The state with what the read of PCL latched (PIC18); the rest is as it came in.
        traceState jump = in;
        jump.registers[TRACK_PCLATH] = out.registers[TRACK_PCLATH];
        jump.registers[TRACK_PCLATU] = out.registers[TRACK_PCLATU];
        computedJump(index, address, jump, d, addsToPcl, group);
        return;
    }
    switch (row.flow) {
    case FLOW_NEXT:
        reach(next, out, group);
        return;
    case FLOW_SKIP: {
        reach(next, out, group);
        uint32_t skipped = 1;
        if (const std::optional<std::size_t> n = codeAt(next)) {
            disassembledInstruction nd;
            skipped = decodeAt(*n, nd);
        }
        reach(skipped == 2 ? next + 2 : nextAddress(next), out, group);
        return;
    }
    case FLOW_BRANCH:
        reach(next, out, group);
        [[fallthrough]];
    case FLOW_JUMP: {
        const uint32_t target = address + static_cast<uint32_t>(d.operands[0]) + 1;
        if (const std::optional<std::size_t> t = codeAt(target)) markReached(*t, WORD_JUMP_TARGET);
        result_.flags[index] |= WORD_TARGET_RESOLVED;
        result_.targets[index] = target;
        reach(target, out, group);
        return;
    }
    case FLOW_GOTO:
    case FLOW_CALL:
    case FLOW_RCALL: {
        std::optional<uint32_t> target;
        if (row.flow == FLOW_RCALL) {
            target = address + static_cast<uint32_t>(d.operands[0]) + 1;
        } else {
            bool paged = false;
            target = pagedTarget(in, d, paged);
            if (target && family_.callInFirstHalf && row.flow == FLOW_CALL)
                *target &= ~(1u << (family_.pageShift - 1));
            if (paged) target = bounded(index, target);
        }
        if (!target) {
            result_.flags[index] |= WORD_PAGE_UNKNOWN;
            lostJump(d, out, group);
            if (row.flow == FLOW_GOTO) return;
            // The callee is not known, nor what it leaves: on with nothing known.
            traceState unknown;
            reach(next, unknown, group);
            return;
        }
        result_.flags[index] |= WORD_TARGET_RESOLVED;
        result_.targets[index] = *target;
        if (row.flow == FLOW_GOTO) {
            if (const std::optional<std::size_t> t = codeAt(*target))
                markReached(*t, WORD_JUMP_TARGET);
            reach(*target, out, group);
            return;
        }
        callInto(index, *target, out);
        if (const std::optional<std::size_t> callee = codeAt(*target)) {
            result_.calls.emplace_back(*target, address);
            returnFromCall(next, out, words_[*callee].group, group);
        } else {
            // A call to a word the image does not hold: nothing known comes back.
            reach(next, traceState{}, group);
        }
        return;
    }
    case FLOW_RETFIE:
    case FLOW_RETURN: {
        // retfie sets GIE, and returns as return does: a subroutine may end with it.
        if (row.flow == FLOW_RETFIE && family_.interruptCount != 0) interruptsMayBeOn_ = true;
        routineGroup &g = groups_[group];
        // PIC18's return FAST takes BSR back from where the call saved it, which the
        // summary does not follow.
        traceState leaving = out;
        for (int32_t i = 0; i < row.numOperands; ++i)
            if (row.operandTypes[i] == OPERAND_FAST && d.operands[i] != 0) forgetBank(leaving);
        const traceState joined = g.returned ? joinStates(g.summary, leaving) : leaving;
        if (!g.returned || !(joined == g.summary)) {
            g.summary = joined;
            g.returned = true;
            requeueCalls(g);
        }
        return;
    }
    case FLOW_COMPUTED_JUMP:
        computedJump(index, address, in, d, true, group);
        return;
    case FLOW_COMPUTED_CALL: {
        // callw: a call to PCLATH:W.
        const std::optional<uint32_t> target =
            bounded(index, latchedTarget(in, in.registers[TRACK_W]));
        const std::optional<std::size_t> callee = target ? codeAt(*target) : std::nullopt;
        if (!callee) {
            // Not known: nor is what comes back.
            result_.flags[index] |= WORD_TARGETS_UNKNOWN;
            reach(next, traceState{}, group);
            return;
        }
        result_.flags[index] |= WORD_TARGET_RESOLVED;
        result_.targets[index] = *target;
        callInto(index, *target, out);
        result_.calls.emplace_back(*target, address);
        returnFromCall(next, out, words_[*callee].group, group);
        return;
    }
    case FLOW_RESET:
    case FLOW_STOP:
    case FLOW_UNSTATED:
        return;
    }
}

void tracer::run(const std::vector<uint32_t> &extraEntries) {
    traceState reset;
    // After a reset the page bits are 0: PCLATH, or Baseline's PA bits in STATUS.
    reset.registers[TRACK_PCLATH] = {0xFF, 0};
    reset.registers[TRACK_PCLATU] = {0xFF, 0};
    reset.registers[TRACK_STATUS] = {0xE0, 0};
    reset.registers[TRACK_BSR] = {0xFF, 0}; // and the bank is 0
    uint32_t resetAt = family_.resetVector;
    if (!codeAt(resetAt)) resetAt = 0; // Baseline without the calibration word
    enter(resetAt, reset, WORD_RESET);
    for (uint32_t entry : extraEntries)
        enter(entry, traceState{}, WORD_USER_ENTRY);
    for (;;) {
        while (!work_.empty()) {
            const std::size_t index = work_.back();
            work_.pop_back();
            step(index);
        }
        if (!interruptsMayBeOn_) break;
        // An interrupt comes between any two instructions: its routine starts with what is
        // known at all of them (and leaves it as it found it, as an interrupt routine must).
        traceState anywhere;
        bool first = true;
        for (std::size_t i = 0; i < words_.size(); ++i) {
            const wordState &w = words_[i];
            if (!w.seen) continue;
            // Before the word and after it: the word after it may not be in the image, or
            // not be reached (a call that does not come back).
            disassembledInstruction d;
            decodeAt(i, d);
            bool pclWritten = false;
            const traceState after = apply(w.state, d, pclWritten);
            anywhere = first ? joinStates(w.state, after)
                             : joinStates(anywhere, joinStates(w.state, after));
            first = false;
        }
        anywhere.untouched.fill(0);
        anywhere.registers[TRACK_W] = {};
        // Nor is the bank known where the routine starts.
        forgetBank(anywhere);
        enter(family_.interruptVectors[0], anywhere, WORD_INTERRUPT);
        // PIC18's low-priority vector needs IPEN.
        if (family_.interruptCount > 1 && priorityMayBeOn_)
            enter(family_.interruptVectors[1], anywhere, WORD_INTERRUPT);
        if (work_.empty()) break;
    }
    // What is known at each reached word, from the final states.
    reporting_ = true;
    constexpr uint32_t facts =
        WORD_TARGET_RESOLVED | WORD_PAGE_UNKNOWN | WORD_TABLE_JUMP | WORD_TARGETS_UNKNOWN;
    result_.tables.clear();
    result_.calls.clear();
    for (std::size_t i = 0; i < words_.size(); ++i) {
        result_.flags[i] &= ~facts;
        if (!words_[i].seen) continue;
        // The bank at every reached word, for the names it gives.
        if (family_.recordBanks) result_.banks[i] = bankOf(words_[i].state);
        // Only a jump, call or branch, or a write to PCL, has facts to tell.
        disassembledInstruction d;
        decodeAt(i, d);
        const flowKind flow = d.instruction->flow;
        const bool onward = flow == FLOW_NEXT || flow == FLOW_SKIP || flow == FLOW_RETURN ||
                            flow == FLOW_RETFIE || flow == FLOW_STOP || flow == FLOW_RESET;
        if (onward && !placeOf(d).pcl) continue;
        step(i);
    }
    for (std::size_t i = 0; i < result_.flags.size(); ++i) {
        const uint32_t f = result_.flags[i];
        if ((f & (WORD_REACHED | WORD_SECOND)) != 0) ++result_.reached;
        if ((f & WORD_SUBROUTINE) != 0) ++result_.subroutines;
        if ((f & WORD_TARGETS_UNKNOWN) != 0) ++result_.unknownComputedJumps;
        if ((f & WORD_PAGE_UNKNOWN) != 0) ++result_.unknownPages;
    }
    std::sort(result_.calls.begin(), result_.calls.end());
    result_.calls.erase(std::unique(result_.calls.begin(), result_.calls.end()),
                        result_.calls.end());
}

} // namespace

traceResult traceProgram(const programImage &image, const traceFamily &family,
                         const std::vector<uint32_t> &extraEntries) {
    // A target resolved on the way to the fixpoint may have lost its page by the end, when
    // other paths joined; what it reached then depends on the order of the work. Where the
    // final states leave targets unknown, a second pass follows only the targets the first
    // pass's final states resolve, so that the result does not depend on that order.
    tracer first(image, family, nullptr);
    first.run(extraEntries);
    traceResult result = first.take();
    if (result.unknownPages == 0 && result.unknownComputedJumps == 0) return result;
    tracer second(image, family, &result);
    second.run(extraEntries);
    return second.take();
}
