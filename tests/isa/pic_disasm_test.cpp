#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "isa/pic_disasm.h"

namespace {

struct decoderCase {
    int line;
    std::string text;
    int32_t set;
    uint16_t word;
    std::vector<uint16_t> partner; // the second word of a two-word case
    std::string mnemonic;
    std::vector<int32_t> operands;
};

std::vector<decoderCase> loadCases() {
    const std::string path = KESTAVO_TEST_DATA_DIR "/isa/pic_disasm_cases.txt";
    std::ifstream in(path);
    std::vector<decoderCase> cases;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        if (text.empty() || text[0] == '#') continue;
        std::istringstream fields(text);
        std::string set, word, arrow;
        decoderCase c{line, text, -1, 0, {}, {}, {}};
        fields >> set >> word >> arrow;
        if (arrow != "->") {
            c.partner.push_back(static_cast<uint16_t>(std::stoul(arrow, nullptr, 16)));
            fields >> arrow;
        }
        fields >> c.mnemonic;
        c.set = set == "baseline"            ? PIC_BASELINE
                : set == "baseline-extended" ? PIC_BASELINE_EXTENDED
                : set == "midrange"          ? PIC_MIDRANGE
                : set == "enhanced"          ? PIC_MIDRANGE_ENHANCED
                : set == "enhanced64"        ? PIC_MIDRANGE_ENHANCED64
                : set == "pic18"             ? PIC_PIC18
                : set == "pic18-extended"    ? PIC_PIC18_EXTENDED
                                             : -1;
        c.word = static_cast<uint16_t>(std::stoul(word, nullptr, 16));
        for (int32_t value; fields >> value;)
            c.operands.push_back(value);
        cases.push_back(c);
    }
    return cases;
}

TEST(DecoderTable, EveryCaseDecodesAsListed) {
    const std::vector<decoderCase> cases = loadCases();
    ASSERT_GT(cases.size(), 50u) << "the case table could not be read";
    for (const decoderCase &c : cases) {
        SCOPED_TRACE("pic_disasm_cases.txt:" + std::to_string(c.line) + ": " + c.text);
        ASSERT_NE(c.set, -1);
        assembledInstruction a{0x123, c.word};
        disassembledInstruction d{};
        d.alternateInstruction = &d;
        ASSERT_EQ(disassembleInstruction(&d, &a, c.set), DISASM_OK);
        ASSERT_NE(d.instruction, nullptr);
        // A two-word case names both words; the partner completes the instruction, or the
        // first word is data.
        ASSERT_EQ(isTwoWord(*d.instruction), !c.partner.empty());
        if (!c.partner.empty() && !completeTwoWordInstruction(&d, c.word, c.partner[0])) {
            ASSERT_EQ(disassembleAsData(&d, &a, c.set), DISASM_OK);
        }
        EXPECT_EQ(mnemonicText(*d.instruction), c.mnemonic);
        EXPECT_EQ(d.address, 0x123u);
        EXPECT_EQ(d.alternateInstruction, nullptr);
        ASSERT_EQ(d.instruction->numOperands, static_cast<int32_t>(c.operands.size()));
        for (size_t i = 0; i < c.operands.size(); ++i)
            EXPECT_EQ(d.operands[i], c.operands[i]);
    }
}

TEST(Decoder, RefusesSetsItDoesNotDecodeAndANullRecord) {
    assembledInstruction a{0, 0x1683};
    for (int32_t set : {-1, static_cast<int32_t>(allInstructionSets.size())}) {
        disassembledInstruction d{};
        EXPECT_EQ(disassembleInstruction(&d, &a, set), DISASM_ERROR_ARGUMENTS) << set;
        EXPECT_EQ(d.instruction, nullptr) << "nothing is written for a refused set";
        EXPECT_EQ(disassembleAsData(&d, &a, set), DISASM_ERROR_ARGUMENTS) << set;
        EXPECT_EQ(d.instruction, nullptr);
    }
    EXPECT_EQ(disassembleInstruction(nullptr, &a, PIC_MIDRANGE), DISASM_ERROR_ARGUMENTS);
    EXPECT_EQ(disassembleAsData(nullptr, &a, PIC_PIC18), DISASM_ERROR_ARGUMENTS);
    EXPECT_FALSE(completeTwoWordInstruction(nullptr, 0xC000, 0xF000));
}

// Places the low bits of value into the bits that mask selects, lowest first.
uint16_t depositIntoMask(uint32_t value, uint16_t mask) {
    uint16_t word = 0;
    for (int i = 0; i < 16; ++i) {
        if ((mask >> i) & 1) {
            if (value & 1) word |= static_cast<uint16_t>(1u << i);
            value >>= 1;
        }
    }
    return word;
}

// Over the whole 16-bit space, the decoded row and operands put back together give the
// word again: fields land where their masks say, signed fields extend correctly, and only
// don't-care bits are left out.
TEST(Decoder, EveryWordReassemblesFromItsDecodedFields) {
    for (int32_t set : {PIC_BASELINE, PIC_BASELINE_EXTENDED, PIC_MIDRANGE, PIC_MIDRANGE_ENHANCED,
                        PIC_MIDRANGE_ENHANCED64}) {
        const instructionSetInfo &info = allInstructionSets[set];
        for (uint32_t word = 0; word <= 0xFFFF; ++word) {
            SCOPED_TRACE(testing::Message() << "set " << set << " word 0x" << std::hex << word);
            assembledInstruction a{word, static_cast<uint16_t>(word)};
            disassembledInstruction d{};
            ASSERT_EQ(disassembleInstruction(&d, &a, set), DISASM_OK);
            const instructionInfo &row = *d.instruction;
            ASSERT_GE(&row, info.instructionSet);
            ASSERT_LT(&row, info.instructionSet + info.numInstructions);
            ASSERT_FALSE(mnemonicText(row).empty());
            if (word > 0x3FFF) {
                ASSERT_EQ(mnemonicText(row), "data");
                ASSERT_EQ(d.operands[0], static_cast<int32_t>(word));
                continue;
            }
            uint16_t rebuilt = row.opcodeMask;
            for (int i = 0; i < 3; ++i) {
                uint16_t mask = row.operandMasks[i];
                rebuilt |= i < row.numOperands
                               ? depositIntoMask(static_cast<uint32_t>(d.operands[i]), mask)
                               : static_cast<uint16_t>(word & mask);
                if (i < row.numOperands && row.operandTypes[i] != OPERAND_RELATIVE_ADDRESS &&
                    row.operandTypes[i] != OPERAND_SIGNED_LITERAL) {
                    ASSERT_GE(d.operands[i], 0);
                }
            }
            ASSERT_EQ(rebuilt, word);
        }
    }
}

// Over the whole 16-bit space, the decoded row is the first row in table order whose fixed
// bits the word has once all three masks are cleared; a word no row matches lists as data.
// A row with a bound takes only words whose operand 0 lies below it.
TEST(Decoder, EveryWordTakesTheFirstMatchingRow) {
    for (int32_t set : {PIC_BASELINE, PIC_BASELINE_EXTENDED, PIC_MIDRANGE, PIC_MIDRANGE_ENHANCED,
                        PIC_MIDRANGE_ENHANCED64, PIC_PIC18, PIC_PIC18_EXTENDED}) {
        const instructionSetInfo &info = allInstructionSets[set];
        for (uint32_t word = 0; word <= 0xFFFF; ++word) {
            int32_t first = 0;
            while (first < info.numInstructions) {
                const instructionInfo &row = info.instructionSet[first];
                const uint32_t masks =
                    row.operandMasks[0] | row.operandMasks[1] | row.operandMasks[2];
                const uint32_t operand0 = (word & row.operandMasks[0]) >>
                                          std::countr_zero(row.operandMasks[0] | 0x10000u);
                if ((word & ~masks) == row.opcodeMask &&
                    (row.operandBound == 0 || operand0 < row.operandBound))
                    break;
                ++first;
            }
            assembledInstruction a{word, static_cast<uint16_t>(word)};
            disassembledInstruction d{};
            ASSERT_EQ(disassembleInstruction(&d, &a, set), DISASM_OK);
            const int32_t decoded = static_cast<int32_t>(d.instruction - info.instructionSet);
            if (first == info.numInstructions) {
                ASSERT_GT(word, 0x3FFFu) << "set " << set << " word 0x" << std::hex << word;
                ASSERT_EQ(mnemonicText(*d.instruction), "data");
            } else {
                ASSERT_EQ(decoded, first) << "set " << set << " word 0x" << std::hex << word;
            }
        }
    }
}

// The 64-bank set decodes every word as the Enhanced set does, but for the two movlb
// encodings: its own at 0x0140 to 0x017F, and the 32-bank one, which the Mid-Range rows take.
TEST(Decoder, The64BankSetDiffersFromTheEnhancedSetInMovlbAlone) {
    for (uint32_t word = 0; word <= 0xFFFF; ++word) {
        SCOPED_TRACE(testing::Message() << "word 0x" << std::hex << word);
        const assembledInstruction a{word, static_cast<uint16_t>(word)};
        disassembledInstruction enhanced{}, banks64{};
        ASSERT_EQ(disassembleInstruction(&enhanced, &a, PIC_MIDRANGE_ENHANCED), DISASM_OK);
        ASSERT_EQ(disassembleInstruction(&banks64, &a, PIC_MIDRANGE_ENHANCED64), DISASM_OK);
        const bool movlb32 = word >= 0x0020 && word <= 0x003F,
                   movlb64 = word >= 0x0140 && word <= 0x017F;
        ASSERT_EQ(mnemonicText(*enhanced.instruction) == "movlb", movlb32);
        ASSERT_EQ(mnemonicText(*banks64.instruction) == "movlb", movlb64);
        if (movlb32) {
            ASSERT_EQ(mnemonicText(*banks64.instruction), word == 0x0020 ? "nop" : "data");
        } else if (movlb64) {
            ASSERT_EQ(mnemonicText(*enhanced.instruction), "clrw");
            ASSERT_EQ(banks64.operands[0], static_cast<int32_t>(word & 0x3F));
        } else {
            ASSERT_EQ(*banks64.instruction, *enhanced.instruction);
            for (int32_t i = 0; i < enhanced.instruction->numOperands; ++i)
                ASSERT_EQ(banks64.operands[i], enhanced.operands[i]);
        }
    }
}

// The extended Baseline set decodes every word as the Baseline set does, but for its own
// three instructions, which are data there.
TEST(Decoder, TheExtendedBaselineSetDiffersFromTheBaselineSetInItsOwnWordsAlone) {
    for (uint32_t word = 0; word <= 0xFFFF; ++word) {
        SCOPED_TRACE(testing::Message() << "word 0x" << std::hex << word);
        const assembledInstruction a{word, static_cast<uint16_t>(word)};
        disassembledInstruction baseline{}, extended{};
        ASSERT_EQ(disassembleInstruction(&baseline, &a, PIC_BASELINE), DISASM_OK);
        ASSERT_EQ(disassembleInstruction(&extended, &a, PIC_BASELINE_EXTENDED), DISASM_OK);
        const std::string_view own = word >= 0x0010 && word <= 0x0017 ? "movlb"
                                     : word == 0x001E                 ? "return"
                                     : word == 0x001F                 ? "retfie"
                                                                      : "";
        if (!own.empty()) {
            ASSERT_EQ(mnemonicText(*extended.instruction), own);
            ASSERT_EQ(mnemonicText(*baseline.instruction), "data");
            if (own == "movlb") {
                ASSERT_EQ(extended.operands[0], static_cast<int32_t>(word & 7));
            }
            continue;
        }
        ASSERT_EQ(*extended.instruction, *baseline.instruction);
        for (int32_t i = 0; i < baseline.instruction->numOperands; ++i)
            ASSERT_EQ(extended.operands[i], baseline.operands[i]);
    }
}

TEST(InstructionSets, TablesHaveTheirRowCounts) {
    EXPECT_EQ(allInstructionSets[PIC_BASELINE].numInstructions, 34);
    EXPECT_EQ(allInstructionSets[PIC_MIDRANGE].numInstructions, 38);
    EXPECT_EQ(allInstructionSets[PIC_MIDRANGE_ENHANCED].numInstructions, 56);
    EXPECT_EQ(allInstructionSets[PIC_PIC18].numInstructions, 76);
    EXPECT_EQ(allInstructionSets[PIC_MIDRANGE_ENHANCED64].numInstructions, 56);
    EXPECT_EQ(allInstructionSets[PIC_PIC18_EXTENDED].numInstructions, 119);
    EXPECT_EQ(allInstructionSets[PIC_PIC18].instructionSet, instructionSet_PIC18.data());
    EXPECT_EQ(allInstructionSets[PIC_PIC18_EXTENDED].instructionSet,
              instructionSet_PIC18_Extended.data());
    for (int32_t set : {PIC_BASELINE, PIC_BASELINE_EXTENDED, PIC_MIDRANGE, PIC_MIDRANGE_ENHANCED,
                        PIC_MIDRANGE_ENHANCED64})
        EXPECT_EQ(allInstructionSets[set].addressUnit, 1u) << set;
    EXPECT_EQ(allInstructionSets[PIC_PIC18].addressUnit, 2u);
    EXPECT_EQ(allInstructionSets[PIC_PIC18_EXTENDED].addressUnit, 2u);
}

TEST(InstructionSets, SevenCharacterMnemonicsAreReadWhole) {
    // These fill the field and carry no terminator.
    for (std::string_view name :
         {"tblrd*+", "tblrd*-", "tblwt*+", "tblwt+*", "addulnk", "subulnk"}) {
        const instructionInfo *row = nullptr;
        for (const instructionInfo &r : instructionSet_PIC18_Extended)
            if (std::string_view(r.mnemonic.data(), 7) == name) row = &r;
        ASSERT_NE(row, nullptr) << name;
        EXPECT_EQ(mnemonicText(*row), name);
    }
    const disassembledInstruction d = [] {
        const assembledInstruction a{0, 0x0008};
        disassembledInstruction out{};
        EXPECT_EQ(disassembleInstruction(&out, &a, PIC_PIC18), DISASM_OK);
        return out;
    }();
    EXPECT_EQ(mnemonicText(*d.instruction), "tblrd*");
}

// ---- PIC18 ----

disassembledInstruction decoded(int32_t set, uint16_t word) {
    const assembledInstruction a{0, word};
    disassembledInstruction d{};
    EXPECT_EQ(disassembleInstruction(&d, &a, set), DISASM_OK);
    return d;
}

// The two words a decoded instruction's fields give back: the fixed bits of both words,
// each operand's value spread over its parts, the low part last.
std::array<uint16_t, 2> rebuiltWords(const disassembledInstruction &d) {
    const instructionInfo &row = *d.instruction;
    std::array<uint16_t, 2> words = {row.opcodeMask, row.secondFixedBits};
    for (int32_t i = 0; i < row.numOperands; ++i) {
        auto value = static_cast<uint32_t>(d.operands[i]);
        for (int p = 1; p >= 0; --p) {
            const operandPart &part = row.operandParts[i][p];
            if (part.mask == 0) continue;
            words[part.word] |= depositIntoMask(value, part.mask);
            value >>= std::popcount(part.mask);
        }
        EXPECT_EQ(value, 0u) << "operand " << i << " has bits beyond its parts";
    }
    return words;
}

// Every first word of a two-word row with every second word: the partner is taken exactly
// when gpasm writes it back (the fixed bits of the second word, a destination it takes), and
// a taken pair comes back from its fields; a refused partner leaves the decoded word alone.
TEST(DecoderPIC18, EveryPartnerOfATwoWordForm) {
    struct form {
        uint16_t first;
        uint32_t taken; // second words taken of the 65536
    };
    const form forms[] = {
        {0xC123, 4096 - 4}, // movff: 12 bits, less PCL and the TOS registers
        {0xEC54, 4096},     // call, s = 0
        {0xED54, 4096},     // call, s = 1
        {0xEFAB, 4096},     // goto
        {0xEE2A, 256},      // lfsr: 8 bits, bits 11 to 8 zero
        {0xEB12, 4096 - 4}, // movsf (extended)
        {0xEB92, 128},      // movss (extended): 7 bits
    };
    for (const form &f : forms) {
        SCOPED_TRACE(testing::Message() << "first word 0x" << std::hex << f.first);
        const disassembledInstruction first = decoded(PIC_PIC18_EXTENDED, f.first);
        ASSERT_TRUE(isTwoWord(*first.instruction));
        uint32_t taken = 0;
        for (uint32_t second = 0; second <= 0xFFFF; ++second) {
            disassembledInstruction d = first;
            const bool complete =
                completeTwoWordInstruction(&d, f.first, static_cast<uint16_t>(second));
            if (!complete) {
                ASSERT_EQ(d.instruction, first.instruction);
                ASSERT_EQ(std::memcmp(d.operands, first.operands, sizeof d.operands), 0)
                    << "refused 0x" << second;
                continue;
            }

            ++taken;
            ASSERT_EQ((second & 0xF000), 0xF000u);
            const std::array<uint16_t, 2> words = rebuiltWords(d);
            ASSERT_EQ(words[0], f.first);
            ASSERT_EQ(words[1], second);
        }
        EXPECT_EQ(taken, f.taken);
    }
    // A one-word row takes no partner.
    disassembledInstruction d = decoded(PIC_PIC18, 0x2410);
    EXPECT_FALSE(completeTwoWordInstruction(&d, 0x2410, 0xF000));
}

// Every word of both PIC18 sets as a first word (with the partner 0xF000 where it takes
// one) comes back from its decoded fields.
TEST(DecoderPIC18, EveryWordReassemblesFromItsDecodedFields) {
    for (int32_t set : {PIC_PIC18, PIC_PIC18_EXTENDED}) {
        for (uint32_t word = 0; word <= 0xFFFF; ++word) {
            SCOPED_TRACE(testing::Message() << "set " << set << " word 0x" << std::hex << word);
            disassembledInstruction d = decoded(set, static_cast<uint16_t>(word));
            const instructionInfo &row = *d.instruction;
            if (isTwoWord(row)) {
                ASSERT_TRUE(completeTwoWordInstruction(&d, static_cast<uint16_t>(word), 0xF000));
                ASSERT_EQ(rebuiltWords(d),
                          (std::array<uint16_t, 2>{static_cast<uint16_t>(word), 0xF000}));
                continue;
            }
            ASSERT_EQ(row.dontCareMask, 0) << "PIC18 rows have no don't-care bits";
            uint16_t rebuilt = row.opcodeMask;
            for (int i = 0; i < row.numOperands; ++i)
                rebuilt |=
                    depositIntoMask(static_cast<uint32_t>(d.operands[i]), row.operandMasks[i]);
            ASSERT_EQ(rebuilt, word);
        }
    }
}

// The extended set decodes every word as the standard set, but for its own instructions
// (0x0014, 0xE800 to 0xEBFF) and the indexed form: a byte or bit word with a = 0 and f
// below 0x60 is the same row with the access operand left out and f an FSR2 offset.
TEST(DecoderPIC18, TheExtendedSetDiffersInItsOwnRowsAndTheIndexedForm) {
    int32_t indexed = 0;
    for (uint32_t word = 0; word <= 0xFFFF; ++word) {
        SCOPED_TRACE(testing::Message() << "word 0x" << std::hex << word);
        const disassembledInstruction standard = decoded(PIC_PIC18, static_cast<uint16_t>(word));
        const disassembledInstruction extended =
            decoded(PIC_PIC18_EXTENDED, static_cast<uint16_t>(word));
        const instructionInfo &s = *standard.instruction, &e = *extended.instruction;
        if (word == 0x0014 || (word >= 0xE800 && word <= 0xEBFF)) {
            ASSERT_EQ(mnemonicText(s), "data");
            ASSERT_NE(mnemonicText(e), "data");
            continue;
        }
        const int32_t last = s.numOperands - 1;
        if (last > 0 && s.operandTypes[last] == OPERAND_ACCESS && standard.operands[last] == 0 &&
            standard.operands[0] < 0x60) {
            ++indexed;
            ASSERT_EQ(mnemonicText(e), mnemonicText(s));
            ASSERT_EQ(e.numOperands, last);
            ASSERT_EQ(e.operandTypes[0], OPERAND_FSR2_OFFSET);
            for (int32_t i = 0; i < last; ++i) {
                if (i > 0) {
                    ASSERT_EQ(e.operandTypes[i], s.operandTypes[i]);
                }
                ASSERT_EQ(extended.operands[i], standard.operands[i]);
            }
            continue;
        }
        ASSERT_EQ(e, s);
        for (int32_t i = 0; i < s.numOperands; ++i)
            ASSERT_EQ(extended.operands[i], standard.operands[i]);
    }
    // 21 byte rows with d (1024 words with a = 0 each... 2 * 0x60 with f below 0x60), 9 without
    // d, 5 bit rows with 8 bit numbers.
    EXPECT_EQ(indexed, 21 * 2 * 0x60 + 9 * 0x60 + 5 * 8 * 0x60);
}

} // namespace
