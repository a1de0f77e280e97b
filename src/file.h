// The disassembly driver: records to program words, and the word step.
#pragma once

#include <cstdio>
#include <string_view>

#include "format.h"
#include "kestavo.h"
#include "pic_instructionset.h"

// Decodes and lists one word into the listing's buffer; in label mode writes an org line
// first when the word does not follow on from the previous one. Prints its own message on
// failure.
int32_t disassembleAndPrint(listingBuffer &listing, const assembledInstruction *aInstruction,
                            formattingOptions fOptions, int32_t archSelect);

// Writes the closing lines of label mode into the listing's buffer: an equ line for every
// label that the listing names but no line of it defines, in address order, an equ line for
// every device name it has written (with -n), then "end".
int32_t finishDisassembly(listingBuffer &listing, formattingOptions fOptions);

// The same for a caller without a buffer: what they write is handed to fileOut before they
// return, a failed write reported as by the drivers.
int32_t disassembleAndPrint(std::FILE *fileOut, const assembledInstruction *aInstruction,
                            formattingOptions fOptions, int32_t archSelect);
int32_t finishDisassembly(std::FILE *fileOut, formattingOptions fOptions);

// Starts a new listing: the next word in label mode gets an org line, and no label counts
// as defined or named.
void resetListingFrame();

// The drivers: start a new listing, read the records of fileIn up to the end record and
// list their words, writing through a listingBuffer of their own that is flushed before
// they return. inputName names the input in the messages of an input failure ("-" for
// standard input). header is written ahead of the first record, as it stands (the lines an
// assembler needs ahead of a label-mode listing).
int32_t disassembleIHexFile(std::FILE *fileOut, std::FILE *fileIn, formattingOptions fOptions,
                            int32_t archSelect, const char *inputName = "-",
                            std::string_view header = {});
int32_t disassembleSRecordFile(std::FILE *fileOut, std::FILE *fileIn, formattingOptions fOptions,
                               int32_t archSelect, const char *inputName = "-",
                               std::string_view header = {});
