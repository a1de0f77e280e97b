// The listing formatter: one line per decoded word.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "kestavo.h"
#include "pic_instructionset.h"

// Writes the listing line of one decoded word to out, piece by piece. Returns DISASM_OK,
// DISASM_ERROR_WRITE, or the formatter's DISASM_ERROR_OPERAND / DISASM_ERROR_MEMORY.
int32_t printDisassembledInstruction(std::FILE *out, const assembledInstruction *aInstruction,
                                     const disassembledInstruction *dInstruction,
                                     formattingOptions fOptions);

// The text of operand operandNum, or no text (std::nullopt) for the operands that another
// operand shows. The printer is its only caller; it is declared here for the tests.
// On DISASM_ERROR_OPERAND strOperand is left untouched.
int32_t formatDisassembledOperand(std::optional<std::string> &strOperand, int32_t operandNum,
                                  const disassembledInstruction *dInstruction,
                                  formattingOptions fOptions);
