// The disassembly driver: records to program words, and the word step.
#pragma once

#include <cstdio>
#include <string_view>

#include "isa/pic_instructionset.h"
#include "kestavo.h"
#include "listing/format.h"

// The message of a listing that could not be written, wherever the write fails: in the
// middle of the listing, or when its stream is closed.
inline constexpr const char *writeErrorMessage = "Error writing formatted disassembly to file!\n";

// Decodes and lists one word into the listing's buffer; in label mode writes an org line
// first when the word does not follow on from the previous one. Prints its own message on
// failure.
int32_t disassembleAndPrint(listingBuffer &listing, const assembledInstruction *aInstruction,
                            formattingOptions fOptions, int32_t archSelect);

// A word that begins a two-word instruction (PIC18) is held until the next word comes: the
// two make one line when the next word follows at the next address and is a partner the
// decoder takes; otherwise the held word is listed as data and the next word handled
// afresh. The end of the listing lists a word still held as data.

// One byte from 0x200000 up in PIC18's input (ID, configuration, EEPROM): a "db" line at
// its byte address, with an org line first in label mode when it does not follow on.
int32_t disassembleByte(listingBuffer &listing, uint32_t byteAddress, uint8_t value,
                        formattingOptions fOptions);

// A byte of PIC18 program memory without its partner: the data word it is half of, the
// missing half 0xFF, with a comment that says so.
int32_t disassembleLoneByte(listingBuffer &listing, uint32_t byteAddress, uint8_t value,
                            formattingOptions fOptions, int32_t archSelect);

// Writes a word still held as data, then the closing lines of label mode into the
// listing's buffer: an equ line for every label that the listing names but no line of it
// defines, in address order, an equ line for every device name it has written (with -n),
// then "end".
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
// assembler needs ahead of a label-mode listing). linesBefore lines of the input have been
// read before fileIn's first, and are counted in the line numbers of the messages.
int32_t disassembleIHexFile(std::FILE *fileOut, std::FILE *fileIn, formattingOptions fOptions,
                            int32_t archSelect, const char *inputName = "-",
                            std::string_view header = {}, uint64_t linesBefore = 0);
int32_t disassembleSRecordFile(std::FILE *fileOut, std::FILE *fileIn, formattingOptions fOptions,
                               int32_t archSelect, const char *inputName = "-",
                               std::string_view header = {}, uint64_t linesBefore = 0);
