/*
 * Checks the PIC instruction decoder on single listed cases and on every 16-bit word. A raw word
 * goes into an assembledInstruction, and disassembleInstruction fills a disassembledInstruction
 * with a pointer to a row of the chosen set's table and the operand values. One sweep puts the
 * word together again from that row and its operands, another searches the table itself for the
 * row that should have been taken, and a third compares two sets with each other. The sweeps rely
 * on the row pointer leading into the table, not to a copy. The last tests pin down table sizes
 * and mnemonics.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pic_disasm.h"

namespace {

// One line of the case file. The line number and the text serve the failure message, and a set of
// -1 marks a set name that was not recognised.
struct decoderCase {
    int line;
    std::string text;
    int32_t set;
    uint16_t word;
    std::string mnemonic;
    std::vector<int32_t> operands;
};

std::vector<decoderCase> loadCases() {
    // The directory macro has to expand to a string literal, since it is joined to the file name
    // by literal concatenation. If the file cannot be opened, the loop does not run and the list
    // comes back empty.
    const std::string path = KESTAVO_TEST_DATA_DIR "/pic_disasm_cases.txt";
    std::ifstream in(path);
    std::vector<decoderCase> cases;
    std::string text;
    // The count advances in the loop header, so skipped comments and blank lines are counted too
    // and the number matches the file.
    for (int line = 1; std::getline(in, text); ++line) {
        if (text.empty() || text[0] == '#') continue;
        std::istringstream fields(text);
        std::string set, word, arrow;
        decoderCase c{line, text, -1, 0, {}, {}};
        // The third field only separates the word from the expected result; it is read to get past
        // it and then dropped.
        fields >> set >> word >> arrow >> c.mnemonic;
        c.set = set == "baseline" ? PIC_BASELINE
                : set == "midrange" ? PIC_MIDRANGE
                : set == "enhanced" ? PIC_MIDRANGE_ENHANCED
                : set == "enhanced64" ? PIC_MIDRANGE_ENHANCED64
                                    : -1;
        c.word = static_cast<uint16_t>(std::stoul(word, nullptr, 16));
        // Operands are read as decimal numbers until the line ends or a field is not a number, so
        // their count is whatever the line holds.
        for (int32_t value; fields >> value;) c.operands.push_back(value);
        cases.push_back(c);
    }
    return cases;
}

TEST(DecoderTable, EveryCaseDecodesAsListed) {
    const std::vector<decoderCase> cases = loadCases();
    // Without this an empty list would pass, as the loop below would have nothing to check.
    ASSERT_GT(cases.size(), 50u) << "the case table could not be read";
    for (const decoderCase &c : cases) {
        SCOPED_TRACE("pic_disasm_cases.txt:" + std::to_string(c.line) + ": " + c.text);
        ASSERT_NE(c.set, -1);
        assembledInstruction a{0x123, c.word};
        disassembledInstruction d{};
        // The field starts out non-null so that the null expected below can only come from the
        // decoder.
        d.alternateInstruction = &d;
        ASSERT_EQ(disassembleInstruction(&d, &a, c.set), DISASM_OK);
        ASSERT_NE(d.instruction, nullptr);
        EXPECT_EQ(mnemonicText(*d.instruction), c.mnemonic);
        EXPECT_EQ(d.address, 0x123u);
        EXPECT_EQ(d.alternateInstruction, nullptr);
        // The count must match before the loop runs, as the loop indexes the decoded operands by
        // the size of the expected list.
        ASSERT_EQ(d.instruction->numOperands, static_cast<int32_t>(c.operands.size()));
        for (size_t i = 0; i < c.operands.size(); ++i) EXPECT_EQ(d.operands[i], c.operands[i]);
    }
}

TEST(Decoder, RefusesSetsItDoesNotDecodeAndANullRecord) {
    assembledInstruction a{0, 0x1683};
    // PIC_PIC18 has a table in allInstructionSets, yet the decoder refuses it just as it does the
    // numbers beside it.
    for (int32_t set : {PIC_PIC18, -1, 5}) {
        disassembledInstruction d{};
        EXPECT_EQ(disassembleInstruction(&d, &a, set), DISASM_ERROR_ARGUMENTS) << set;
        EXPECT_EQ(d.instruction, nullptr) << "nothing is written for a refused set";
    }
    EXPECT_EQ(disassembleInstruction(nullptr, &a, PIC_MIDRANGE), DISASM_ERROR_ARGUMENTS);
}

// Places the low bits of value into the bits that mask selects, lowest first.
uint16_t depositIntoMask(uint32_t value, uint16_t mask) {
    uint16_t word = 0;
    for (int i = 0; i < 16; ++i) {
        // The value moves on only at a selected bit, so gaps in the mask use up none of it. With
        // mask 0x0180 and value 2, bit 7 gets 0 and bit 8 gets 1, which gives 0x0100. Bits left
        // over at the end are dropped, so a negative operand fits its field again.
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
    for (int32_t set : {PIC_BASELINE, PIC_MIDRANGE, PIC_MIDRANGE_ENHANCED, PIC_MIDRANGE_ENHANCED64}) {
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
            // Above 14 bits the operand is the whole word, so it is compared directly and not
            // through the masks.
            if (word > 0x3FFF) {
                ASSERT_EQ(mnemonicText(row), "data");
                ASSERT_EQ(d.operands[0], static_cast<int32_t>(word));
                continue;
            }
            uint16_t rebuilt = row.opcodeMask;
            for (int i = 0; i < 3; ++i) {
                uint16_t mask = row.operandMasks[i];
                // A slot beyond numOperands has a mask but no decoded value. Its bits are copied
                // from the word, or the comparison below would fail on every don't-care bit that
                // is set.
                rebuilt |= i < row.numOperands
                               ? depositIntoMask(static_cast<uint32_t>(d.operands[i]), mask)
                               : static_cast<uint16_t>(word & mask);
                // Rebuilding cannot show a literal that was sign-extended by mistake, because the
                // deposit drops the upper bits. This check does, for the types that are unsigned.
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
TEST(Decoder, EveryWordTakesTheFirstMatchingRow) {
    for (int32_t set : {PIC_BASELINE, PIC_MIDRANGE, PIC_MIDRANGE_ENHANCED, PIC_MIDRANGE_ENHANCED64}) {
        const instructionSetInfo &info = allInstructionSets[set];
        for (uint32_t word = 0; word <= 0xFFFF; ++word) {
            int32_t first = 0;
            while (first < info.numInstructions) {
                const instructionInfo &row = info.instructionSet[first];
                const uint32_t masks = row.operandMasks[0] | row.operandMasks[1] | row.operandMasks[2];
                // The bits outside the masks must equal the fixed bits exactly. A row with fixed
                // bits 0x3000 and masks covering 0x00FF would take 0x3012 but not 0x3112.
                if ((word & ~masks) == row.opcodeMask) break;
                ++first;
            }
            assembledInstruction a{word, static_cast<uint16_t>(word)};
            disassembledInstruction d{};
            ASSERT_EQ(disassembleInstruction(&d, &a, set), DISASM_OK);
            const int32_t decoded = static_cast<int32_t>(d.instruction - info.instructionSet);
            // Running off the table is accepted only above 0x3FFF, so in each of these sets every
            // 14-bit word must have a row of its own. For the others there is no index to compare,
            // only the name.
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
        const bool movlb32 = word >= 0x0020 && word <= 0x003F, movlb64 = word >= 0x0140 && word <= 0x017F;
        // Comparing the two truth values works both ways: movlb must appear throughout its range
        // and nowhere outside it.
        ASSERT_EQ(mnemonicText(*enhanced.instruction) == "movlb", movlb32);
        ASSERT_EQ(mnemonicText(*banks64.instruction) == "movlb", movlb64);
        if (movlb32) {
            ASSERT_EQ(mnemonicText(*banks64.instruction), word == 0x0020 ? "nop" : "data");
        } else if (movlb64) {
            ASSERT_EQ(mnemonicText(*enhanced.instruction), "clrw");
            ASSERT_EQ(banks64.operands[0], static_cast<int32_t>(word & 0x3F));
        } else {
            // The rows are compared by value, since the two sets may hold equal rows at different
            // addresses.
            ASSERT_EQ(*banks64.instruction, *enhanced.instruction);
            for (int32_t i = 0; i < enhanced.instruction->numOperands; ++i)
                ASSERT_EQ(banks64.operands[i], enhanced.operands[i]);
        }
    }
}

TEST(InstructionSets, TablesHaveTheirRowCounts) {
    EXPECT_EQ(allInstructionSets[PIC_BASELINE].numInstructions, 34);
    EXPECT_EQ(allInstructionSets[PIC_MIDRANGE].numInstructions, 38);
    EXPECT_EQ(allInstructionSets[PIC_MIDRANGE_ENHANCED].numInstructions, 56);
    EXPECT_EQ(allInstructionSets[PIC_PIC18].numInstructions, 74);
    EXPECT_EQ(allInstructionSets[PIC_MIDRANGE_ENHANCED64].numInstructions, 56);
    // This ties the set's entry to the very array that the next test indexes directly.
    EXPECT_EQ(allInstructionSets[PIC_PIC18].instructionSet, instructionSet_PIC18.data());
}

TEST(InstructionSets, SevenCharacterMnemonicsAreReadWhole) {
    // These fill the field and carry no terminator.
    EXPECT_EQ(mnemonicText(instructionSet_PIC18[66]), "tblrd*+");
    EXPECT_EQ(mnemonicText(instructionSet_PIC18[72]), "tblwt+*");
    // A six-character name leaves room for a terminator, so reading must stop there. The row
    // numbers in this test depend on the table's order and have to follow any change to it.
    EXPECT_EQ(mnemonicText(instructionSet_PIC18[65]), "tblrd*");
}

} // namespace
