// The decoder: a linear search of the selected table, then a bit gather per operand.
#include "pic_disasm.h"

namespace {

// Index of the first row, from offset on, whose fixed bits equal the word once every bit
// of all three masks is cleared; numInstructions when no row matches.
int32_t lookupInstruction(uint16_t opcode, int32_t offset, int32_t instructionSetIndex) {
    const instructionSetInfo &set = allInstructionSets[instructionSetIndex];
    for (int32_t i = offset; i < set.numInstructions; ++i) {
        const instructionInfo &row = set.instructionSet[i];
        uint16_t operandBits = row.operandMasks[0] | row.operandMasks[1] | row.operandMasks[2];
        if (static_cast<uint16_t>(opcode & ~operandBits) == row.opcodeMask) return i;
    }
    return offset < set.numInstructions ? set.numInstructions : offset;
}

// Packs the bits of data that mask selects, in their order, into the low bits.
uint16_t extractDataFromMask(uint16_t data, uint16_t mask) {
    uint16_t result = 0;
    int j = 0;
    for (int i = 0; i < 16; ++i) {
        if ((mask >> i) & 1) {
            if ((data >> i) & 1) result |= static_cast<uint16_t>(1u << j);
            ++j;
        }
    }
    return result;
}

// Reads relative offsets and signed literals as two's-complement fields.
int32_t disassembleOperands(disassembledInstruction *dInstruction) {
    if (dInstruction == nullptr || dInstruction->instruction == nullptr) return -1;
    const instructionInfo &row = *dInstruction->instruction;
    for (int32_t i = 0; i < row.numOperands; ++i) {
        if (row.operandTypes[i] != OPERAND_RELATIVE_ADDRESS &&
            row.operandTypes[i] != OPERAND_SIGNED_LITERAL)
            continue;
        uint32_t mask = row.operandMasks[i];
        auto msb = static_cast<uint16_t>((mask + 1) >> 1);  // in 32 bits: 0xFFFF + 1 is no overflow
        if (dInstruction->operands[i] & msb) {
            uint32_t magnitude = (0u - static_cast<uint32_t>(dInstruction->operands[i])) & mask;
            dInstruction->operands[i] = -static_cast<int32_t>(magnitude);
        }
    }
    return 0;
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
    if (dInstruction == nullptr) return DISASM_ERROR_ARGUMENTS;
    if (instructionSetIndex != PIC_BASELINE && instructionSetIndex != PIC_MIDRANGE &&
        instructionSetIndex != PIC_MIDRANGE_ENHANCED)
        return DISASM_ERROR_ARGUMENTS;

    const uint16_t opcode = aInstruction->opcode;
    const instructionSetInfo &set = allInstructionSets[instructionSetIndex];
    int32_t instructionIndex = lookupInstruction(opcode, 0, instructionSetIndex);
    // Bit 14 or 15 set: no row covers the word. It is listed as data, all 16 bits of it,
    // so that padding and configuration words do not cut the listing short.
    const bool unmatched = instructionIndex >= set.numInstructions;
    if (unmatched) instructionIndex = catchAllIndex(set);

    dInstruction->address = aInstruction->address;
    dInstruction->instruction = &set.instructionSet[instructionIndex];
    dInstruction->alternateInstruction = nullptr;
    const instructionInfo &row = *dInstruction->instruction;
    for (int32_t i = 0; i < row.numOperands; ++i)
        dInstruction->operands[i] = extractDataFromMask(opcode, row.operandMasks[i]);
    if (unmatched) dInstruction->operands[0] = opcode;

    if (disassembleOperands(dInstruction) < 0) return DISASM_ERROR_ARGUMENTS;
    return DISASM_OK;
}
