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
// The Enhanced Mid-Range parts with 64 banks: "movlb" takes a 6-bit bank number.
inline constexpr int32_t PIC_MIDRANGE_ENHANCED64 = 4;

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
    // The don't-care bits as gpasm writes them when it assembles the row's line.
    uint16_t dontCareFill;

    // What follows from the fields above, worked out by withRowFacts() when the table is built.
    uint8_t mnemonicLength;
    uint16_t dontCareMask;   // the bits of the masks at or beyond numOperands
    int8_t firstLiteral;     // index of the first OPERAND_LITERAL operand, or -1
    int8_t firstRelative;    // index of the first OPERAND_RELATIVE_ADDRESS operand, or -1
    uint8_t signedOperands;  // bit i set: operand i is read as a two's-complement field

    constexpr bool operator==(const instructionInfo &) const = default;
};

// One decoded word; it refers to its table row instead of copying it.
struct disassembledInstruction {
    uint32_t address;
    const instructionInfo *instruction;
    int32_t operands[3];
    disassembledInstruction *alternateInstruction;
};

// The words without bit 14 or 15. No row of the decoded sets covers either bit, so every
// word from 0x4000 up matches none of their rows.
inline constexpr std::size_t indexedWords = 0x4000;

struct instructionSetInfo {
    const instructionInfo *instructionSet;
    int32_t numInstructions;
    // For each word below indexedWords, the index of the first row of the table, in table
    // order, that the word matches; found when the program is compiled. Null for a set that
    // the decoder refuses.
    const std::array<uint8_t, indexedWords> *firstMatchingRows;
};

// The row's fields that follow from the others, filled in: the tables are built through it,
// and a row made by hand should be too.
constexpr instructionInfo withRowFacts(instructionInfo row) {
    std::size_t length = 0;
    while (length < row.mnemonic.size() && row.mnemonic[length] != '\0') ++length;
    row.mnemonicLength = static_cast<uint8_t>(length);
    row.dontCareMask = 0;
    row.firstLiteral = -1;
    row.firstRelative = -1;
    row.signedOperands = 0;
    for (int32_t i = 0; i < 3; ++i) {
        if (i >= row.numOperands) {
            row.dontCareMask = static_cast<uint16_t>(row.dontCareMask | row.operandMasks[i]);
            continue;
        }
        const operandType type = row.operandTypes[i];
        if (type == OPERAND_LITERAL && row.firstLiteral < 0) row.firstLiteral = static_cast<int8_t>(i);
        if (type == OPERAND_RELATIVE_ADDRESS && row.firstRelative < 0) row.firstRelative = static_cast<int8_t>(i);
        if (type == OPERAND_RELATIVE_ADDRESS || type == OPERAND_SIGNED_LITERAL)
            row.signedOperands = static_cast<uint8_t>(row.signedOperands | (1u << i));
    }
    return row;
}

constexpr std::string_view mnemonicText(const instructionInfo &row) {
    return {row.mnemonic.data(), row.mnemonicLength};
}

// The index of the row's first literal operand (the one a character comment shows), or -1.
constexpr int32_t firstLiteralOperand(const instructionInfo &row) { return row.firstLiteral; }

// The index of the row's first relative-address operand (a branch offset), or -1.
constexpr int32_t firstRelativeOperand(const instructionInfo &row) { return row.firstRelative; }

// True when one of the row's operands is a two's-complement field.
constexpr bool hasSignedOperand(const instructionInfo &row) { return row.signedOperands != 0; }

// The word gpasm writes for the line that lists word as this row: the row's don't-care bits
// as gpasm fills them, every other bit as in word.
constexpr uint16_t assembledWord(const instructionInfo &row, uint16_t word) {
    return static_cast<uint16_t>((word & ~row.dontCareMask) | row.dontCareFill);
}

// True when gpasm writes the word's line back as the very same word.
constexpr bool assemblesBack(const instructionInfo &row, uint16_t word) {
    return (word & row.dontCareMask) == row.dontCareFill;
}

// The same for a decoded word; word is the program word it was decoded from.
constexpr bool assemblesBack(const disassembledInstruction &instruction, uint16_t word) {
    return assemblesBack(*instruction.instruction, word);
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
extern const std::array<instructionInfo, 56> instructionSet_MidRange_Enhanced64;

// Indexed by PIC_BASELINE .. PIC_MIDRANGE_ENHANCED64.
extern const std::array<instructionSetInfo, 5> allInstructionSets;

