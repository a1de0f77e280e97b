// The decoder: the first matching row of the selected table, then a bit gather per operand.
#include "isa/pic_disasm.h"

#include <bit>

namespace {} // namespace

// Sign-extends in place, so the operands must already be shifted down to bit 0. The tables
// guarantee that a signed field's mask includes bit 0, which makes mask + 1 a power of two and
// half of it the sign bit.
void readSignedOperands(disassembledInstruction &dInstruction) {
    const instructionInfo &row = *dInstruction.instruction;
    for (int32_t i = 0; i < row.numOperands; ++i) {
        if ((row.signedOperands & (1u << i)) == 0) continue;
        uint32_t mask = row.operandMasks[i];
        auto msb = static_cast<uint16_t>((mask + 1) >> 1); // in 32 bits: 0xFFFF + 1 is no overflow
        if (dInstruction.operands[i] & msb) {
            // Negating within the mask gives the distance below zero. For the 9-bit mask 0x1FF,
            // operand 0x1FF has magnitude 1 and becomes -1, while 0x100 becomes -256.
            uint32_t magnitude = (0u - static_cast<uint32_t>(dInstruction.operands[i])) & mask;
            dInstruction.operands[i] = -static_cast<int32_t>(magnitude);
        }
    }
}

namespace {

// The last row of a table that carries a mnemonic: the catch-all "data".
int32_t catchAllIndex(const instructionSetInfo &set) {
    // The Enhanced tables end in two blank rows, so the search there steps back from row 55 to row
    // 53.
    int32_t i = set.numInstructions - 1;
    while (i > 0 && mnemonicText(set.instructionSet[i]).empty())
        --i;
    return i;
}

} // namespace

const instructionSetInfo *knownInstructionSet(int32_t instructionSetIndex) {
    if (instructionSetIndex < 0 ||
        instructionSetIndex >= static_cast<int32_t>(allInstructionSets.size()))
        return nullptr;
    const instructionSetInfo &set = allInstructionSets[instructionSetIndex];
    // decodeWord reads firstMatchingRows without a check of its own, so a set that lacks the index
    // counts as unknown.
    return set.firstMatchingRows != nullptr ? &set : nullptr;
}

void decodeUnmatchedWord(disassembledInstruction &dInstruction, uint16_t opcode,
                         const instructionSetInfo &set) {
    // Bit 14 or 15 set: no row covers the word. It is listed as data, all 16 bits of it, so
    // that padding and configuration words do not cut the listing short.
    dInstruction.instruction = &set.instructionSet[catchAllIndex(set)];
    // The opcode is stored unmasked: the "data" mask of these tables is 0x3FFF, which would turn
    // 0xFFFF into 0x3FFF.
    dInstruction.operands[0] = opcode;
}

int32_t disassembleInstruction(disassembledInstruction *dInstruction,
                               const assembledInstruction *aInstruction,
                               int32_t instructionSetIndex) {
    if (dInstruction == nullptr || knownInstructionSet(instructionSetIndex) == nullptr)
        return DISASM_ERROR_ARGUMENTS;
    decodeWord(*dInstruction, *aInstruction, allInstructionSets[instructionSetIndex]);
    return DISASM_OK;
}

bool completeTwoWordInstruction(disassembledInstruction *dInstruction, uint16_t firstWord,
                                uint16_t secondWord) {
    if (dInstruction == nullptr || dInstruction->instruction == nullptr) return false;
    const instructionInfo &row = *dInstruction->instruction;
    if (!isTwoWord(row) || (secondWord & row.secondFixedMask) != row.secondFixedBits) return false;
    const uint16_t words[2] = {firstWord, secondWord};
    // Operands collect here first, so a refusal halfway through leaves the first word's decoding
    // intact.
    int32_t operands[3] = {};
    for (int32_t i = 0; i < row.numOperands; ++i) {
        // For call, the words 0xEC34 0xF012 give 0x012 as the high part and 0x34 as the low part,
        // hence 0x1234.
        operands[i] = gatherOperand(row, i, words);
        if (!gpasmTakesOperand(row.operandTypes[i], operands[i])) return false;
    }
    for (int32_t i = 0; i < row.numOperands; ++i)
        dInstruction->operands[i] = operands[i];
    return true;
}

void decodeAsData(disassembledInstruction &dInstruction, const assembledInstruction &aInstruction,
                  const instructionSetInfo &set) {
    dInstruction.address = aInstruction.address;
    dInstruction.alternateInstruction = nullptr;
    dInstruction.addressUnit = set.addressUnit;
    dInstruction.instruction = &set.instructionSet[catchAllIndex(set)];
    // Only slot 0 is written. The "data" row has one operand, so slots 1 and 2 may hold values
    // from an earlier decode and readers must stop at numOperands.
    dInstruction.operands[0] = aInstruction.opcode;
}

int32_t disassembleAsData(disassembledInstruction *dInstruction,
                          const assembledInstruction *aInstruction, int32_t instructionSetIndex) {
    const instructionSetInfo *set = knownInstructionSet(instructionSetIndex);
    if (dInstruction == nullptr || aInstruction == nullptr || set == nullptr)
        return DISASM_ERROR_ARGUMENTS;
    decodeAsData(*dInstruction, *aInstruction, *set);
    return DISASM_OK;
}
