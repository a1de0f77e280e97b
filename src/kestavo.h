// Types and status codes shared by every part of Kestavo.
#pragma once

#include <cstdint>

// The listing settings: built once from the command line, then passed by value.
struct formattingOptions {
    int32_t options;               // FORMAT_OPTION_* bits
    char addressLabelPrefix[8];    // at most 7 characters and a terminating NUL
    int32_t addressFieldWidth;     // minimum hex digits of addresses and data words
};

enum : int32_t {
    FORMAT_OPTION_ADDRESS_LABEL = 0x01,
    FORMAT_OPTION_ADDRESS = 0x02,
    FORMAT_OPTION_DESTINATION_COMMENT = 0x04,
    FORMAT_OPTION_LITERAL_HEX = 0x08,
    FORMAT_OPTION_LITERAL_BIN = 0x10,
    FORMAT_OPTION_LITERAL_DEC = 0x20,
    FORMAT_OPTION_LITERAL_ASCII = 0x40,
    FORMAT_OPTION_ORIGINAL_OPCODE = 0x80,
};

// Status of the decoder, the formatter, the word step and the drivers.
enum : int32_t {
    DISASM_OK = 0,
    DISASM_ERROR_ARGUMENTS = -1,
    DISASM_ERROR_OPERAND = -3,
    DISASM_ERROR_INPUT = -4,
    DISASM_ERROR_WRITE = -5,
    DISASM_ERROR_MEMORY = -6,
    DISASM_ERROR_IRRECOVERABLE = -7,
};

// Result of the record modules.
enum : int32_t {
    RECORD_OK = 0,
    RECORD_ERROR_FILE = -1,
    RECORD_ERROR_EOF = -2,
    RECORD_ERROR_INVALID_RECORD = -3,
    RECORD_ERROR_INVALID_ARGUMENTS = -4,
    RECORD_ERROR_BLANK_LINE = -5,
};
