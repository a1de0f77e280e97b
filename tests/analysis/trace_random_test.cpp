// Random Mid-Range programs, traced and then run many times by a small executor of their own
// with random choices at every skip and random interrupts once they are on: every word a run
// executes must be reached. A run stops
// where the trace says it cannot follow (a page or targets not known, a table it only
// assumed), as the trace promises nothing beyond.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "analysis/trace.h"
#include "isa/pic_disasm.h"

namespace {

constexpr uint8_t PCL = 0x02, PCLATH = 0x0A;

// One random word, mostly the instructions the trace follows: page bits, W literals, calls,
// gotos, skips, returns, tables.
uint16_t randomWord(std::mt19937 &rng, uint32_t words) {
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    const uint32_t target = pick(words) & 0x7FF;
    const auto ram = static_cast<uint16_t>(0x20 + pick(0x50));
    switch (pick(20)) {
    case 0:
        return static_cast<uint16_t>(0x1400 | (3 + pick(2)) << 7 | PCLATH); // bsf PCLATH, 3/4
    case 1:
        return static_cast<uint16_t>(0x1000 | (3 + pick(2)) << 7 | PCLATH); // bcf PCLATH, 3/4
    case 2:
        return static_cast<uint16_t>(0x3000 | pick(4) << 3); // movlw with page bits
    case 3:
        return static_cast<uint16_t>(0x0080 | PCLATH); // movwf PCLATH
    case 4:
    case 5:
        return static_cast<uint16_t>(0x2000 | target); // call
    case 6:
    case 7:
        return static_cast<uint16_t>(0x2800 | target); // goto
    case 8:
        return static_cast<uint16_t>(0x1800 | pick(0x400)); // btfsc / btfss
    case 9:
        return 0x0008; // return
    case 10:
        return static_cast<uint16_t>(0x3400 | pick(0x100)); // retlw
    case 11:
        return static_cast<uint16_t>(0x3900 | pick(8)); // andlw: a small bound
    case 12:
        return static_cast<uint16_t>(0x0700 | 0x80 | PCL); // addwf PCL, F
    case 13:
        return static_cast<uint16_t>(0x0800 | ram); // movf ram, W: W not known
    case 14:
        return static_cast<uint16_t>(0x0B00 | 0x80 | ram); // decfsz ram, F
    case 15:
        return static_cast<uint16_t>(0x0180 | PCLATH); // clrf PCLATH
    case 16:
        return pick(4) == 0 ? 0x178B : 0x0009; // bsf INTCON, GIE, or retfie
    default:
        return static_cast<uint16_t>(0x0700 | 0x80 | ram); // addwf ram, F
    }
}

struct runResult {
    std::vector<uint32_t> executed;
};

// Runs the program from reset with random skips for at most steps instructions.
runResult execute(const programImage &image, const traceResult &trace, std::mt19937 &rng,
                  int steps) {
    const instructionSetInfo &set = *knownInstructionSet(PIC_MIDRANGE);
    runResult run;
    uint32_t pc = 0;
    uint8_t w = 0, pclath = 0;
    bool wKnown = false;
    std::vector<uint32_t> stack;
    // Interrupts, once a run turns them on: the routine at 0x004 is entered between any two
    // instructions, and its retfie gives back the state it found, as a routine must.
    bool gie = false, inInterrupt = false;
    uint8_t savedPclath = 0, savedW = 0;
    bool savedWKnown = false;
    std::size_t interruptDepth = 0; // the stack with the interrupted address on it
    for (int n = 0; n < steps; ++n) {
        if (gie && !inInterrupt && stack.size() < 8 && rng() % 8 == 0) {
            stack.push_back(pc);
            interruptDepth = stack.size();
            savedPclath = pclath;
            savedW = w;
            savedWKnown = wKnown;
            inInterrupt = true;
            gie = false;
            pc = 0x004;
            wKnown = false;
            continue;
        }
        const auto index = image.indexOf(pc);
        if (!index) break;
        const uint32_t flags = trace.flags[*index];
        run.executed.push_back(pc);
        if ((flags & (WORD_PAGE_UNKNOWN | WORD_TARGETS_UNKNOWN)) != 0) break;
        disassembledInstruction d;
        decodeWord(d, {pc, image.wordAt(*index)}, set);
        const instructionInfo &row = *d.instruction;
        const auto k = static_cast<uint8_t>(row.firstLiteral >= 0 ? d.operands[0] : 0);
        const uint32_t f = row.numOperands > 0 ? static_cast<uint32_t>(d.operands[0]) : 0xFFFF;
        const bool toFile = row.numOperands > 1 && row.operandTypes[1] == OPERAND_DESTINATION
                                ? d.operands[1] != 0
                                : true;
        const auto bit = static_cast<uint8_t>(1u << (row.numOperands > 1 ? d.operands[1] & 7 : 0));
        uint32_t next = pc + 1;
        switch (row.effect) {
        case EFFECT_W_LITERAL:
            w = k;
            wKnown = true;
            break;
        case EFFECT_W_AND:
            w &= k;
            break;
        case EFFECT_RESULT:
            if (!toFile) {
                w = static_cast<uint8_t>(rng());
                wKnown = false;
            } else if (f == PCLATH) {
                pclath = static_cast<uint8_t>(rng());
            } else if (f == PCL) {
                // addwf PCL, F: a table; followed only where the trace bounds it and knows
                // PCLATH.
                bool followed = false;
                for (const jumpTable &t : trace.tables)
                    if (t.jump == pc) followed = t.bounded && t.pageKnown;
                if (!followed || !wKnown) return run;
                next = uint32_t{static_cast<uint8_t>(pclath & 0x1F)} << 8 | ((pc + 1 + w) & 0xFF);
            }
            break;
        case EFFECT_MOVWF:
            if (f == PCLATH) pclath = w;
            break;
        case EFFECT_CLRF:
            if (f == PCLATH) pclath = 0;
            break;
        case EFFECT_BSF:
            if (f == PCLATH) pclath |= bit;
            if (f == 0x0B && bit == 0x80) gie = true;
            break;
        case EFFECT_BCF:
            if (f == PCLATH) pclath = static_cast<uint8_t>(pclath & ~bit);
            break;
        default:
            break;
        }
        // W from movf ram: any value, which the executor does not know.
        if (row.effect == EFFECT_RESULT && !toFile) wKnown = false;
        switch (row.flow) {
        case FLOW_SKIP:
            if (rng() % 2 != 0) next = pc + 2;
            break;
        case FLOW_GOTO:
        case FLOW_CALL: {
            const uint32_t target =
                uint32_t{static_cast<uint8_t>(pclath >> 3 & 3)} << 11 | (d.operands[0] & 0x7FF);
            if (row.flow == FLOW_CALL) {
                if (stack.size() == 8) return run; // the stack would wrap
                stack.push_back(pc + 1);
                wKnown = false; // what comes back is not followed
            }
            next = target;
            break;
        }
        case FLOW_RETURN:
        case FLOW_RETFIE:
            if (stack.empty()) return run;
            next = stack.back();
            // Back from the interrupt, however it returns.
            stack.pop_back();
            wKnown = false;
            if (inInterrupt && stack.size() + 1 == interruptDepth) {
                pclath = savedPclath;
                w = savedW;
                wKnown = savedWKnown;
                inInterrupt = false;
            }
            if (row.flow == FLOW_RETFIE) gie = true;
            break;
        case FLOW_NEXT:
            break;
        default:
            return run;
        }
        pc = next;
    }
    return run;
}

TEST(RandomPrograms, EveryWordARunExecutesIsReached) {
    std::mt19937 rng(2026);
    int checkedRuns = 0, executedWords = 0;
    for (int program = 0; program < 1000; ++program) {
        // Two pages of 2K words, with words in both: page 0 from 0, page 1 from 0x800.
        const uint32_t words = 64 + rng() % 64;
        imageBuilder builder;
        for (uint32_t page = 0; page < 2; ++page)
            for (uint32_t a = 0; a < words; ++a)
                builder.add(page * 0x800 + a, randomWord(rng, words));
        const programImage image = builder.finish();
        const traceResult trace = traceProgram(image, traceFamilyOf(PIC_MIDRANGE, 0x1000), {});
        for (int r = 0; r < 20; ++r) {
            const runResult run = execute(image, trace, rng, 400);
            ++checkedRuns;
            for (uint32_t pc : run.executed) {
                ++executedWords;
                const auto index = image.indexOf(pc);
                ASSERT_TRUE(index);
                ASSERT_TRUE((trace.flags[*index] & WORD_REACHED) != 0)
                    << "program " << program << " run " << r << ": 0x" << std::hex << pc
                    << " executed but not reached";
            }
        }
    }
    // The runs must go somewhere for the check to mean anything.
    EXPECT_GT(executedWords, checkedRuns * 5);
}

} // namespace
