// The decoder: the first matching row of the selected table, then a bit gather per operand.
#include "pic_disasm.h"

#include <algorithm>
#include <bit>

namespace {

// Index of the first row, from offset on, that the word matches; numInstructions when no row
// does (offset itself, when that lies at or past the end). From row 0 the answer was found
// when the program was compiled.
int32_t lookupInstruction(uint16_t opcode, int32_t offset, int32_t instructionSetIndex) {
    const instructionSetInfo &set = allInstructionSets[instructionSetIndex];
    if (offset == 0 && set.firstMatchingRows != nullptr) {
        return opcode < set.indexedWordCount ? set.firstMatchingRows[opcode] : set.numInstructions;
    }
    int32_t i = std::max(offset, int32_t{0});
    while (i < set.numInstructions && !rowMatches(set.instructionSet[i], opcode))
        ++i;
    return std::max(i, offset);
}

// Packs the bits of data that mask selects, in their order, into the low bits.
uint16_t extractDataFromMask(uint16_t data, uint16_t mask) {
    // A mask of one run of bits, as every operand mask of the tables is, needs one shift.
    // The bit above the mask's 16 makes the empty mask's shift 16 and its run 0.
    const int shift = std::countr_zero(static_cast<uint32_t>(mask) | 0x10000u);
    const uint32_t run = static_cast<uint32_t>(mask) >> shift;
    if ((run & (run + 1)) == 0) return static_cast<uint16_t>((data & mask) >> shift);

    // Otherwise bit by bit, lowest set bit of the mask first.
    uint16_t result = 0;
    int j = 0;
    for (uint32_t rest = mask; rest != 0; rest &= rest - 1, ++j) {
        if ((data >> std::countr_zero(rest)) & 1) result |= static_cast<uint16_t>(1u << j);
    }
    return result;
}

// Reads relative offsets and signed literals as two's-complement fields. Most rows have
// neither, and the row says so.
int32_t disassembleOperands(disassembledInstruction *dInstruction) {
    if (dInstruction == nullptr || dInstruction->instruction == nullptr) return -1;
    const instructionInfo &row = *dInstruction->instruction;
    if (!hasSignedOperand(row)) return 0;
    for (int32_t i = 0; i < row.numOperands; ++i) {
        if ((row.signedOperands & (1u << i)) == 0) continue;
        uint32_t mask = row.operandMasks[i];
        auto msb = static_cast<uint16_t>((mask + 1) >> 1);  // in 32 bits: 0xFFFF + 1 is no overflow
        if (dInstruction->operands[i] & msb) {
            uint32_t magnitude = (0u - static_cast<uint32_t>(dInstruction->operands[i])) & mask;
            dInstruction->operands[i] = -static_cast<int32_t>(magnitude);
        }
    }
    return 0;
}

// The value of operand i of a two-word row, gathered from its parts, high part first.
int32_t gatherOperand(const instructionInfo &row, int32_t i, const uint16_t (&words)[2]) {
    uint32_t value = 0;
    for (const operandPart &part : row.operandParts[i]) {
        if (part.mask == 0) break;
        value = value << std::popcount(part.mask) | extractDataFromMask(words[part.word], part.mask);
    }
    return static_cast<int32_t>(value);
}

bool isKnownSet(int32_t instructionSetIndex) {
    return instructionSetIndex >= 0 && instructionSetIndex < static_cast<int32_t>(allInstructionSets.size()) &&
           allInstructionSets[instructionSetIndex].firstMatchingRows != nullptr;
}

// The last row of a table that carries a mnemonic: the catch-all "data".
int32_t catchAllIndex(const instructionSetInfo &set) {
    int32_t i = set.numInstructions - 1;
    while (i > 0 && mnemonicText(set.instructionSet[i]).empty()) --i;
    return i;
}

} // namespace

int32_t disassembleInstruction(disassembledInstruction *dInstruction,
                               const assembledInstruction *aInstruction,
                               int32_t instructionSetIndex) {
    if (dInstruction == nullptr || !isKnownSet(instructionSetIndex)) return DISASM_ERROR_ARGUMENTS;

    const uint16_t opcode = aInstruction->opcode;
    const instructionSetInfo &set = allInstructionSets[instructionSetIndex];
    const int32_t instructionIndex = lookupInstruction(opcode, 0, instructionSetIndex);
    dInstruction->address = aInstruction->address;
    dInstruction->alternateInstruction = nullptr;
    dInstruction->addressUnit = set.addressUnit;
    if (instructionIndex >= set.numInstructions) [[unlikely]] {
        // Bit 14 or 15 set: no row covers the word. It is listed as data, all 16 bits of
        // it, so that padding and configuration words do not cut the listing short.
        dInstruction->instruction = &set.instructionSet[catchAllIndex(set)];
        dInstruction->operands[0] = opcode;
        return DISASM_OK;
    }

    const instructionInfo &row = set.instructionSet[instructionIndex];
    dInstruction->instruction = &row;
    if (isTwoWord(row)) [[unlikely]] {
        // The first word's parts, the second word's as zeros, until the partner comes.
        const uint16_t words[2] = {opcode, 0};
        for (int32_t i = 0; i < row.numOperands; ++i)
            dInstruction->operands[i] = gatherOperand(row, i, words);
        return DISASM_OK;
    }
    for (int32_t i = 0; i < row.numOperands; ++i)
        dInstruction->operands[i] = extractDataFromMask(opcode, row.operandMasks[i]);
    if (disassembleOperands(dInstruction) < 0) return DISASM_ERROR_ARGUMENTS;
    return DISASM_OK;
}

bool completeTwoWordInstruction(disassembledInstruction *dInstruction, uint16_t firstWord,
                                uint16_t secondWord) {
    if (dInstruction == nullptr || dInstruction->instruction == nullptr) return false;
    const instructionInfo &row = *dInstruction->instruction;
    if (!isTwoWord(row) || (secondWord & row.secondFixedMask) != row.secondFixedBits) return false;
    const uint16_t words[2] = {firstWord, secondWord};
    int32_t operands[3] = {};
    for (int32_t i = 0; i < row.numOperands; ++i) {
        operands[i] = gatherOperand(row, i, words);
        if (!gpasmTakesOperand(row.operandTypes[i], operands[i])) return false;
    }
    for (int32_t i = 0; i < row.numOperands; ++i)
        dInstruction->operands[i] = operands[i];
    return true;
}

int32_t disassembleAsData(disassembledInstruction *dInstruction, const assembledInstruction *aInstruction,
                          int32_t instructionSetIndex) {
    if (dInstruction == nullptr || aInstruction == nullptr || !isKnownSet(instructionSetIndex))
        return DISASM_ERROR_ARGUMENTS;
    const instructionSetInfo &set = allInstructionSets[instructionSetIndex];
    dInstruction->address = aInstruction->address;
    dInstruction->alternateInstruction = nullptr;
    dInstruction->addressUnit = set.addressUnit;
    dInstruction->instruction = &set.instructionSet[catchAllIndex(set)];
    dInstruction->operands[0] = aInstruction->opcode;
    return DISASM_OK;
}
