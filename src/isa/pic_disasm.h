// The table-driven decoder.
#pragma once

#include <bit>

#include "isa/pic_instructionset.h"

// Decodes aInstruction->opcode against the set instructionSetIndex (PIC_BASELINE to
// PIC_BASELINE_EXTENDED). Returns DISASM_OK with dInstruction filled, or
// DISASM_ERROR_ARGUMENTS for a null dInstruction or an index that names no set.
// A word that no row matches (bit 14 or 15 set, in the 12- and 14-bit sets) decodes as the
// table's catch-all "data" row with the whole 16-bit word as its operand.
// A word that begins a two-word instruction (isTwoWord(*dInstruction->instruction)) is only
// half decoded: its operands are whole once completeTwoWordInstruction has taken the
// partner, or it is listed as data (disassembleAsData) when the partner fails.
int32_t disassembleInstruction(disassembledInstruction *dInstruction,
                               const assembledInstruction *aInstruction,
                               int32_t instructionSetIndex);

// Completes the two-word instruction whose first word, firstWord, dInstruction was decoded
// from, with the word that follows it. Returns true, with the operands gathered from both
// words, when secondWord is a partner gpasm writes back as it stands: the row's fixed bits
// of the second word (1111 and, for lfsr and movss, the zeros after it) and a destination
// gpasm takes (not PCL or a TOS register). Returns false, dInstruction untouched, otherwise.
bool completeTwoWordInstruction(disassembledInstruction *dInstruction, uint16_t firstWord,
                                uint16_t secondWord);

// Decodes the word as the set's catch-all "data" row, whatever it encodes: a first word
// whose partner is missing or refused.
int32_t disassembleAsData(disassembledInstruction *dInstruction,
                          const assembledInstruction *aInstruction, int32_t instructionSetIndex);

// The same for a caller that has checked the set once (the word step, once a listing):
// the set known to the decoder, or null for an index that names none.
const instructionSetInfo *knownInstructionSet(int32_t instructionSetIndex);

// decodeWord's word that no row matches (bit 14 or 15 set, in the 12- and 14-bit sets).
void decodeUnmatchedWord(disassembledInstruction &dInstruction, uint16_t opcode,
                         const instructionSetInfo &set);

// Reads relative offsets and signed literals as two's-complement fields. Most rows have
// neither, and the row says so.
void readSignedOperands(disassembledInstruction &dInstruction);

// The value of operand i of a two-word row, gathered from its parts in words, high part
// first. Each part's mask is one run of bits, as the tables prove.
inline int32_t gatherOperand(const instructionInfo &row, int32_t i, const uint16_t (&words)[2]) {
    uint32_t value = 0;
    for (const operandPart &part : row.operandParts[i]) {
        if (part.mask == 0) break;
        value =
            value << std::popcount(part.mask) |
            static_cast<uint32_t>((words[part.word] & part.mask) >> std::countr_zero(part.mask));
    }
    return static_cast<int32_t>(value);
}

// disassembleInstruction and disassembleAsData for a set that knownInstructionSet gave. The
// word step decodes every word here: it is inline, so that it is built into the step's loop
// wherever that is compiled.
[[gnu::always_inline]] inline void decodeWord(disassembledInstruction &dInstruction,
                                              const assembledInstruction &aInstruction,
                                              const instructionSetInfo &set) {
    const uint16_t opcode = aInstruction.opcode;
    const int32_t instructionIndex =
        opcode < set.indexedWordCount ? set.firstMatchingRows[opcode] : set.numInstructions;
    dInstruction.address = aInstruction.address;
    dInstruction.alternateInstruction = nullptr;
    dInstruction.addressUnit = set.addressUnit;
    if (instructionIndex >= set.numInstructions) [[unlikely]] {
        decodeUnmatchedWord(dInstruction, opcode, set);
        return;
    }
    const instructionInfo &row = set.instructionSet[instructionIndex];
    dInstruction.instruction = &row;
    if (isTwoWord(row)) [[unlikely]] {
        // The first word's parts, the second word's as zeros, until the partner comes.
        const uint16_t words[2] = {opcode, 0};
        for (int32_t i = 0; i < row.numOperands; ++i)
            dInstruction.operands[i] = gatherOperand(row, i, words);
        return;
    }
    // Each mask is one run of bits (the tables prove it): one shift per operand.
    for (int32_t i = 0; i < row.numOperands; ++i)
        dInstruction.operands[i] = (opcode & row.operandMasks[i]) >> row.operandShifts[i];
    if (hasSignedOperand(row)) readSignedOperands(dInstruction);
}
void decodeAsData(disassembledInstruction &dInstruction, const assembledInstruction &aInstruction,
                  const instructionSetInfo &set);
