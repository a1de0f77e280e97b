// The JSON Lines listing (--json): every line of the text listing as one JSON object, its
// text the line as the text listing writes it and the facts the line stands for beside it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "devices/devices.h"
#include "isa/pic_instructionset.h"
#include "kestavo.h"
#include "listing/format.h"

// What the lines just written are; the kind of each line follows from it.
enum class jsonChunk : uint8_t {
    header,  // the lines ahead of a label-mode listing: each its directive
    word,    // the line of a word, a two-word instruction or a lone byte
    memory,  // the line of a word of the part's ID, configuration or EEPROM memory
    byte,    // a db line
    org,     // a blank line, then "org 0x..."
    comment, // comment lines (the trace's), blank lines among them
    equ,     // equ lines
    end,     // "end"
};

// The facts of the lines just written. A word's line carries its decoded instruction.
struct jsonLineFacts {
    jsonChunk chunk;
    const disassembledInstruction *decoded = nullptr;
    uint16_t words[2] = {0, 0};
    uint8_t wordCount = 0;
    bool lone = false; // a lone byte: byte is the byte of the input, words[0] its data word
    uint8_t byte = 0;  // of a db line or a lone byte
    bool exactWord = false;
    memoryKind memory = memoryKind::program;
    const traceLine *trace = nullptr; // a word of program memory in a traced listing
    uint32_t address = 0;             // of an org line, in the listing's unit
};

// The JSON objects of a listing, and the text its lines are taken from.
struct jsonListing {
    explicit jsonListing(std::FILE *stream) : out(stream) {}
    jsonListing(const jsonListing &) = delete;
    jsonListing &operator=(const jsonListing &) = delete;

    // Turns the lines that text holds (and those it handed to spill when it filled up) into
    // objects written to out, and empties both. A last line without its newline (a line
    // broken off) becomes an object too. Returns DISASM_OK, DISASM_ERROR_WRITE or
    // DISASM_ERROR_MEMORY.
    int32_t take(listingBuffer &text, const jsonLineFacts &facts, const formattingOptions &fOptions,
                 listingNames *names);

    listingBuffer out;  // the objects, one a line
    std::string spill;  // the text listing's lines that its buffer had no room for
    std::string object; // the object being written
};
