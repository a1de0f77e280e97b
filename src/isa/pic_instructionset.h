// The instruction model and the constant instruction-set tables.
#pragma once

#include <array>
#include <bit>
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
    // PIC18
    OPERAND_ACCESS = 12,           // the access bit a: A (access bank) or B (the BSR's bank)
    OPERAND_FAST = 13,             // the fast-return bit s: 0 or 1
    OPERAND_FULL_REGISTER = 14,    // a 12-bit register address (movff source)
    OPERAND_FULL_DESTINATION = 15, // a 12-bit register written to (movff, movsf destination)
    OPERAND_FSR_NUMBER = 16,       // FSR 0 to 3, written as its number (lfsr, addfsr, subfsr)
    OPERAND_FSR2_OFFSET = 17,      // an offset from FSR2, written in brackets (extended set)
    OPERAND_RAW_BYTE = 18,         // one byte of the configuration, ID or EEPROM area ("db")
};

// Where execution goes after an instruction: what the trace follows.
enum flowKind : uint8_t {
    FLOW_UNSTATED = 0,  // a blank row only: every row with a mnemonic states its flow
    FLOW_NEXT,          // on to the next instruction
    FLOW_SKIP,          // the next instruction, or the one after it (a conditional skip)
    FLOW_BRANCH,        // the next instruction, or the relative target (PIC18 bc, bz, ...)
    FLOW_GOTO,          // to the absolute target only
    FLOW_CALL,          // to the absolute target, which returns to the next instruction
    FLOW_JUMP,          // to the relative target only (bra)
    FLOW_RCALL,         // to the relative target, which returns to the next instruction
    FLOW_RETURN,        // back to the caller (return, retlw)
    FLOW_RETFIE,        // back from an interrupt
    FLOW_COMPUTED_JUMP, // to an address the W register gives (brw)
    FLOW_COMPUTED_CALL, // a call to an address W and PCLATH give (callw)
    FLOW_RESET,         // a reset: execution starts again at the reset vector
    FLOW_STOP,          // no instruction (data): a path that comes here ends, its course unknown
};

// What an instruction writes that the trace follows: W, and the file register it names
// (the page bits live in PCLATH or STATUS, a computed jump writes PCL).
enum effectKind : uint8_t {
    EFFECT_UNSTATED = 0,   // a blank row only
    EFFECT_NONE,           // nothing the trace follows: no file register, no W
    EFFECT_RESULT,         // an unknown value into W or the file register, as d says
    EFFECT_FILE,           // an unknown value into the file register
    EFFECT_MOVWF,          // W into the file register
    EFFECT_CLRF,           // 0 into the file register
    EFFECT_SETF,           // 0xFF into the file register
    EFFECT_BSF,            // the bit b of the file register set
    EFFECT_BCF,            // the bit b of the file register cleared
    EFFECT_BTG,            // the bit b of the file register toggled
    EFFECT_W_LITERAL,      // k into W (movlw, retlw)
    EFFECT_W_CLEAR,        // 0 into W
    EFFECT_W_AND,          // W & k into W
    EFFECT_W_IOR,          // W | k into W
    EFFECT_W_XOR,          // W ^ k into W
    EFFECT_W_UNKNOWN,      // an unknown value into W
    EFFECT_PCLATH_LITERAL, // k into PCLATH (movlp)
    EFFECT_BSR_LITERAL,    // k into BSR (movlb)
    EFFECT_FULL_DEST,      // an unknown value into the 12-bit register of operand 1 (movff)
    EFFECT_INDIRECT,       // an unknown value into a register an FSR points at
    EFFECT_FSR,            // an FSR changed (lfsr, addfsr)
};

inline constexpr int32_t PIC_BASELINE = 0;
inline constexpr int32_t PIC_MIDRANGE = 1;
inline constexpr int32_t PIC_MIDRANGE_ENHANCED = 2;
inline constexpr int32_t PIC_PIC18 = 3;
// The Enhanced Mid-Range parts with 64 banks: "movlb" takes a 6-bit bank number.
inline constexpr int32_t PIC_MIDRANGE_ENHANCED64 = 4;
// PIC18 with the extended instructions and the indexed literal offset form (XINST set).
inline constexpr int32_t PIC_PIC18_EXTENDED = 5;
// The extended Baseline parts: the Baseline set with movlb, return and retfie.
inline constexpr int32_t PIC_BASELINE_EXTENDED = 6;

// One program word as taken from the input file.
struct assembledInstruction {
    uint32_t address; // program-word address
    uint16_t opcode;
};

// Where some bits of an operand of a two-word instruction lie: in which word, under which
// mask (one run of bits).
struct operandPart {
    uint8_t word; // 0: the first word, 1: the second
    uint16_t mask;

    constexpr bool operator==(const operandPart &) const = default;
};

// One row of an instruction-set table.
struct instructionInfo {
    // Not terminated when the mnemonic has all 7 characters: read it with mnemonicText().
    std::array<char, 7> mnemonic;
    uint16_t opcodeMask; // the fixed bits, once every operand-mask bit is cleared
    int32_t numOperands;
    // Masks at or beyond numOperands mark don't-care bits.
    std::array<uint16_t, 3> operandMasks;
    std::array<operandType, 3> operandTypes;
    // The don't-care bits as gpasm writes them when it assembles the row's line.
    uint16_t dontCareFill;
    // 0, or the row matches only words whose operand 0 is below it (the extended PIC18
    // set's indexed form takes offsets 0x00 to 0x5F only).
    uint16_t operandBound;

    // A two-word instruction (PIC18) has a second word with fixed bits of its own, and its
    // operands are gathered from parts in either word, high part first: the value is each
    // part's bits shifted in below those of the parts ahead of it. operandMasks then hold
    // the first word's bits of each operand, which may be none. A one-word row has a
    // secondFixedMask of 0 and no parts.
    uint16_t secondFixedBits;
    uint16_t secondFixedMask;
    std::array<std::array<operandPart, 2>, 3> operandParts;

    // What the trace follows: where execution goes, and what the instruction writes.
    flowKind flow;
    effectKind effect;

    // What follows from the fields above, worked out by withRowFacts() when the table is built.
    uint8_t mnemonicLength;
    uint16_t dontCareMask;    // the bits of the masks at or beyond numOperands
    int8_t firstLiteral;      // index of the first OPERAND_LITERAL operand, or -1
    int8_t firstRelative;     // index of the first OPERAND_RELATIVE_ADDRESS operand, or -1
    uint8_t signedOperands;   // bit i set: operand i is read as a two's-complement field
    uint8_t labelledOperands; // bit i set: operand i names an address (absolute or relative)
    // How far each operand mask lies from bit 0: a one-word operand is (word & mask) >> shift,
    // as every mask is one run of bits. 0 for an empty mask.
    std::array<uint8_t, 3> operandShifts;

    constexpr bool operator==(const instructionInfo &) const = default;
};

// One decoded word; it refers to its table row instead of copying it.
struct disassembledInstruction {
    uint32_t address;
    const instructionInfo *instruction;
    int32_t operands[3];
    disassembledInstruction *alternateInstruction;
    // The listing writes addresses and targets as address x addressUnit: 2 for PIC18, whose
    // program memory counts bytes, 1 for the word addresses of the other sets.
    uint32_t addressUnit = 1;
};

// The words without bit 14 or 15. No row of the 12- and 14-bit sets covers either bit, so
// every word from 0x4000 up matches none of their rows.
inline constexpr std::size_t indexedWords = 0x4000;
// PIC18 rows cover all 16 bits.
inline constexpr std::size_t indexedWords16 = 0x10000;

struct instructionSetInfo {
    const instructionInfo *instructionSet;
    int32_t numInstructions;
    // For each word below indexedWordCount, the index of the first row of the table, in
    // table order, that the word matches; found when the program is compiled. Null for a
    // set that the decoder refuses.
    const uint8_t *firstMatchingRows;
    uint32_t indexedWordCount;
    // Program addresses count in units of this many bytes a word: 1 for the 12- and
    // 14-bit sets (word addresses), 2 for PIC18 (byte addresses). A PIC18 image may hold a
    // lone byte in program memory, which is listed as a data word.
    uint32_t addressUnit;
    // 0, or the byte address from which every byte of the input is listed alone, as a "db"
    // line: PIC18's ID locations, configuration bytes and EEPROM lie from 0x200000 up.
    uint32_t byteDataFrom;
    // The word addresses where gpasm can place a line: for a 12- or 14-bit part an org at
    // 0x10000 or beyond wraps around to 0; PIC18 program memory is 2 MB.
    uint32_t wordSpace;
};

// The row's fields that follow from the others, filled in: the tables are built through it,
// and a row made by hand should be too.
constexpr instructionInfo withRowFacts(instructionInfo row) {
    std::size_t length = 0;
    while (length < row.mnemonic.size() && row.mnemonic[length] != '\0')
        ++length;
    row.mnemonicLength = static_cast<uint8_t>(length);
    row.dontCareMask = 0;
    row.firstLiteral = -1;
    row.firstRelative = -1;
    row.signedOperands = 0;
    row.labelledOperands = 0;
    for (int32_t i = 0; i < 3; ++i) {
        const uint16_t mask = row.operandMasks[i];
        row.operandShifts[i] = static_cast<uint8_t>(mask == 0 ? 0 : std::countr_zero(mask));
        if (i >= row.numOperands) {
            row.dontCareMask = static_cast<uint16_t>(row.dontCareMask | row.operandMasks[i]);
            continue;
        }
        const operandType type = row.operandTypes[i];
        if (type == OPERAND_LITERAL && row.firstLiteral < 0)
            row.firstLiteral = static_cast<int8_t>(i);
        if (type == OPERAND_RELATIVE_ADDRESS && row.firstRelative < 0)
            row.firstRelative = static_cast<int8_t>(i);
        if (type == OPERAND_RELATIVE_ADDRESS || type == OPERAND_SIGNED_LITERAL)
            row.signedOperands = static_cast<uint8_t>(row.signedOperands | (1u << i));
        if (type == OPERAND_ABSOLUTE_ADDRESS || type == OPERAND_RELATIVE_ADDRESS)
            row.labelledOperands = static_cast<uint8_t>(row.labelledOperands | (1u << i));
    }
    return row;
}

constexpr std::string_view mnemonicText(const instructionInfo &row) {
    return {row.mnemonic.data(), row.mnemonicLength};
}

// The index of the row's first literal operand (the one a character comment shows), or -1.
constexpr int32_t firstLiteralOperand(const instructionInfo &row) {
    return row.firstLiteral;
}

// The index of the row's first relative-address operand (a branch offset), or -1.
constexpr int32_t firstRelativeOperand(const instructionInfo &row) {
    return row.firstRelative;
}

// True when one of the row's operands is a two's-complement field.
constexpr bool hasSignedOperand(const instructionInfo &row) {
    return row.signedOperands != 0;
}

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

// True when the row's instruction takes two words; a word that matches the row is the first.
constexpr bool isTwoWord(const instructionInfo &row) {
    return row.secondFixedMask != 0;
}

// True when the word has the row's fixed bits once its operand bits are cleared, and its
// operand 0 lies below the row's bound, if it has one.
constexpr bool rowMatches(const instructionInfo &row, uint16_t word) {
    if ((word & ~operandBits(row)) != row.opcodeMask) return false;
    if (row.operandBound == 0) return true;
    const uint16_t mask = row.operandMasks[0]; // one run of bits, as rows have them
    uint16_t low = mask;
    int shift = 0;
    for (; low != 0 && (low & 1) == 0; low = static_cast<uint16_t>(low >> 1))
        ++shift;
    return ((word & mask) >> shift) < row.operandBound;
}

// The destinations gpasm refuses to write a movff or movsf for: PCL, TOSL, TOSH and TOSU.
inline constexpr std::array<uint16_t, 4> refusedFullDestinations = {0xFF9, 0xFFD, 0xFFE, 0xFFF};

// True when gpasm writes an operand of the type with this value: every value but the
// refused destinations.
constexpr bool gpasmTakesOperand(operandType type, int32_t value) {
    if (type != OPERAND_FULL_DESTINATION) return true;
    for (uint16_t refused : refusedFullDestinations)
        if (value == refused) return false;
    return true;
}

extern const std::array<instructionInfo, 34> instructionSet_Baseline;
extern const std::array<instructionInfo, 38> instructionSet_MidRange;
extern const std::array<instructionInfo, 56> instructionSet_MidRange_Enhanced;
extern const std::array<instructionInfo, 76> instructionSet_PIC18;
extern const std::array<instructionInfo, 56> instructionSet_MidRange_Enhanced64;
extern const std::array<instructionInfo, 119> instructionSet_PIC18_Extended;
extern const std::array<instructionInfo, 37> instructionSet_Baseline_Extended;

// The row of a "db" line: one byte beyond PIC18 program memory.
extern const instructionInfo byteDataRow;

// Indexed by PIC_BASELINE .. PIC_BASELINE_EXTENDED.
extern const std::array<instructionSetInfo, 7> allInstructionSets;
