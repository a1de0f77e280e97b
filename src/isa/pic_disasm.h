// The table-driven decoder.
#pragma once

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

// disassembleInstruction and disassembleAsData for a set that knownInstructionSet gave.
void decodeWord(disassembledInstruction &dInstruction, const assembledInstruction &aInstruction,
                const instructionSetInfo &set);
void decodeAsData(disassembledInstruction &dInstruction, const assembledInstruction &aInstruction,
                  const instructionSetInfo &set);
