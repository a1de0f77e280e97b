// The disassembly driver: records to program words, and the word step.
#pragma once

#include <cstdio>

#include "kestavo.h"
#include "pic_instructionset.h"

// Decodes and lists one word; in label mode writes an org line first when the word does
// not follow on from the previous one. Prints its own message on failure.
int32_t disassembleAndPrint(std::FILE *fileOut, const assembledInstruction *aInstruction,
                            formattingOptions fOptions, int32_t archSelect);

// Writes the closing "end" line of label mode.
int32_t finishDisassembly(std::FILE *fileOut, formattingOptions fOptions);

// Starts a new listing: the next word in label mode gets an org line.
void resetListingFrame();

// The drivers: read the records of fileIn up to the end record and list their words.
// inputName names the input in the messages of an input failure ("-" for standard input).
int32_t disassembleIHexFile(std::FILE *fileOut, std::FILE *fileIn, formattingOptions fOptions,
                            int32_t archSelect, const char *inputName = "-");
int32_t disassembleSRecordFile(std::FILE *fileOut, std::FILE *fileIn, formattingOptions fOptions,
                               int32_t archSelect, const char *inputName = "-");
