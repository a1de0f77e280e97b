// The decoder: a linear search of the selected table, then a bit gather per operand.
#include "pic_disasm.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <tuple>

namespace {

// What the search compares, eight rows side by side in the 16-bit lanes of a block: the
// word's bits outside each row's three operand masks, and the fixed bits they must equal.
// Derived from the tables once at start-up. The lanes after a table's last row compare no
// bits, so they match every word and end the search there.
using rowLanes = uint16_t __attribute__((vector_size(16)));
using laneFlags = int8_t __attribute__((vector_size(8)));
constexpr std::size_t rowsPerBlock = 8;

struct rowBlock {
    rowLanes fixedBitMasks;
    rowLanes fixedBits;
};

constexpr std::size_t maxRows = std::max({std::tuple_size_v<decltype(instructionSet_Baseline)>,
                                          std::tuple_size_v<decltype(instructionSet_MidRange)>,
                                          std::tuple_size_v<decltype(instructionSet_MidRange_Enhanced)>,
                                          std::tuple_size_v<decltype(instructionSet_PIC18)>});

// Room for every row and at least one lane after the last.
using setBlocks = std::array<rowBlock, maxRows / rowsPerBlock + 1>;

std::array<setBlocks, std::tuple_size_v<decltype(allInstructionSets)>> deriveRowBlocks() {
    std::array<setBlocks, std::tuple_size_v<decltype(allInstructionSets)>> blocks{};
    for (std::size_t s = 0; s < blocks.size(); ++s) {
        const instructionSetInfo &set = allInstructionSets[s];
        for (std::size_t i = 0; i < static_cast<std::size_t>(set.numInstructions); ++i) {
            const instructionInfo &row = set.instructionSet[i];
            uint16_t operandBits = row.operandMasks[0] | row.operandMasks[1] | row.operandMasks[2];
            rowBlock &block = blocks[s][i / rowsPerBlock];
            block.fixedBitMasks[i % rowsPerBlock] = static_cast<uint16_t>(~operandBits);
            block.fixedBits[i % rowsPerBlock] = row.opcodeMask;
        }
    }
    return blocks;
}

const auto rowBlocks = deriveRowBlocks();

// Index of the first row, from offset on, whose fixed bits equal the word once every bit
// of all three masks is cleared; numInstructions when no row matches.
int32_t lookupInstruction(uint16_t opcode, int32_t offset, int32_t instructionSetIndex) {
    const int32_t numInstructions = allInstructionSets[instructionSetIndex].numInstructions;
    if (offset >= numInstructions) return offset;
    const setBlocks &blocks = rowBlocks[static_cast<std::size_t>(instructionSetIndex)];
    const rowLanes word = rowLanes{} + opcode;  // the word in every lane
    const auto first = static_cast<std::size_t>(offset);
    // One byte a lane, all ones where the row matches; the lanes ahead of offset do not count.
    uint64_t counted = ~uint64_t{0} << (8 * (first % rowsPerBlock));
    for (std::size_t b = first / rowsPerBlock;; ++b, counted = ~uint64_t{0}) {
        const rowBlock &block = blocks[b];
        const laneFlags flags =
            __builtin_convertvector((word & block.fixedBitMasks) == block.fixedBits, laneFlags);
        uint64_t matches;
        std::memcpy(&matches, &flags, sizeof matches);
        matches &= counted;
        if (matches != 0) return static_cast<int32_t>(b * rowsPerBlock + std::countr_zero(matches) / 8);
    }
}

// Packs the bits of data that mask selects, in their order, into the low bits.
uint16_t extractDataFromMask(uint16_t data, uint16_t mask) {
    // A mask of one run of bits, as every operand mask of the tables is, needs one shift.
    const int shift = std::countr_zero(mask);
    const uint32_t run = static_cast<uint32_t>(mask) >> shift;  // 0 for the empty mask
    if ((run & (run + 1)) == 0) return static_cast<uint16_t>((data & mask) >> shift);

    // Otherwise bit by bit, lowest set bit of the mask first.
    uint16_t result = 0;
    int j = 0;
    for (uint32_t rest = mask; rest != 0; rest &= rest - 1, ++j) {
        if ((data >> std::countr_zero(rest)) & 1) result |= static_cast<uint16_t>(1u << j);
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
