// The table-driven decoder.
#pragma once

#include "pic_instructionset.h"

// Decodes aInstruction->opcode against the set instructionSetIndex (PIC_BASELINE,
// PIC_MIDRANGE, PIC_MIDRANGE_ENHANCED or PIC_MIDRANGE_ENHANCED64). Returns DISASM_OK with
// dInstruction filled, or DISASM_ERROR_ARGUMENTS for a null dInstruction or a set it does
// not decode (PIC_PIC18 and every other index).
// A word that no row matches (bit 14 or 15 set) decodes as the table's catch-all
// "data" row with the whole 16-bit word as its operand.
int32_t disassembleInstruction(disassembledInstruction *dInstruction,
                               const assembledInstruction *aInstruction,
                               int32_t instructionSetIndex);
