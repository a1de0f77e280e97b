// The instruction model and the constant instruction-set tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kestavo.h"

enum operandType : int32_t {
    OPERAND_NONE = 0,
    OPERAND_REGISTER = 1,
    OPERAND_DESTINATION = 2,
    OPERAND_BIT = 3,
    OPERAND_LITERAL = 4,
    OPERAND_ABSOLUTE_ADDRESS = 5,
    OPERAND_RAW_WORD = 6,
    OPERAND_RELATIVE_ADDRESS = 7,
    OPERAND_SIGNED_LITERAL = 8,
    OPERAND_FSR = 9,
    OPERAND_INCREMENT_MODE = 10,
    OPERAND_INDF_INDEX = 11,
};

inline constexpr int32_t PIC_BASELINE = 0;
inline constexpr int32_t PIC_MIDRANGE = 1;
inline constexpr int32_t PIC_MIDRANGE_ENHANCED = 2;
inline constexpr int32_t PIC_PIC18 = 3;

// One program word as taken from the input file.
struct assembledInstruction {
    uint32_t address;  // program-word address
    uint16_t opcode;
};

// One row of an instruction-set table.
struct instructionInfo {
    // Not terminated when the mnemonic has all 7 characters: read it with mnemonicText().
    std::array<char, 7> mnemonic;
    uint16_t opcodeMask;  // the fixed bits, once every operand-mask bit is cleared
    int32_t numOperands;
    // Masks at or beyond numOperands mark don't-care bits.
    std::array<uint16_t, 3> operandMasks;
    std::array<operandType, 3> operandTypes;
};

// One decoded word; it refers to its table row instead of copying it.
struct disassembledInstruction {
    uint32_t address;
    const instructionInfo *instruction;
    int32_t operands[3];
    disassembledInstruction *alternateInstruction;
};

struct instructionSetInfo {
    const instructionInfo *instructionSet;
    int32_t numInstructions;
};

constexpr std::string_view mnemonicText(const instructionInfo &row) {
    std::size_t n = 0;
    while (n < row.mnemonic.size() && row.mnemonic[n] != '\0') ++n;
    return {row.mnemonic.data(), n};
}

// The bits of all three operand masks, the don't-care masks beyond numOperands included.
constexpr unsigned operandBits(const instructionInfo &row) {
    return row.operandMasks[0] | row.operandMasks[1] | row.operandMasks[2];
}

// True when the word has the row's fixed bits once its operand bits are cleared.
constexpr bool rowMatches(const instructionInfo &row, uint16_t word) {
    return (word & ~operandBits(row)) == row.opcodeMask;
}

extern const std::array<instructionInfo, 34> instructionSet_Baseline;
extern const std::array<instructionInfo, 38> instructionSet_MidRange;
extern const std::array<instructionInfo, 56> instructionSet_MidRange_Enhanced;
extern const std::array<instructionInfo, 74> instructionSet_PIC18;

// Indexed by PIC_BASELINE .. PIC_PIC18.
extern const std::array<instructionSetInfo, 4> allInstructionSets;

// The words without bit 14 or 15. No row of the three decoded sets covers either bit, so
// every word from 0x4000 up matches none of their rows.
inline constexpr std::size_t indexedWords = 0x4000;

// For PIC_BASELINE, PIC_MIDRANGE and PIC_MIDRANGE_ENHANCED, and for each word below
// indexedWords: the index of the first row of the set's table, in table order, that the word
// matches. Found when the program is compiled.
extern const std::array<std::array<uint8_t, indexedWords>, 3> firstMatchingRows;
