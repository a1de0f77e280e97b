// Types and status codes shared by every part of Kestavo.
#pragma once

#include <cstdint>

// The listing settings: built once from the command line, then passed by value.
struct formattingOptions {
    int32_t options;            // FORMAT_OPTION_* bits
    char addressLabelPrefix[8]; // at most 7 characters and a terminating NUL
    int32_t addressFieldWidth;  // minimum hex digits of addresses and data words
};

inline constexpr int32_t FORMAT_OPTION_ADDRESS_LABEL = 0x01;
inline constexpr int32_t FORMAT_OPTION_ADDRESS = 0x02;
inline constexpr int32_t FORMAT_OPTION_DESTINATION_COMMENT = 0x04;
inline constexpr int32_t FORMAT_OPTION_LITERAL_HEX = 0x08;
inline constexpr int32_t FORMAT_OPTION_LITERAL_BIN = 0x10;
inline constexpr int32_t FORMAT_OPTION_LITERAL_DEC = 0x20;
inline constexpr int32_t FORMAT_OPTION_LITERAL_ASCII = 0x40;
inline constexpr int32_t FORMAT_OPTION_ORIGINAL_OPCODE = 0x80;
// addfsr names its register FSR0 or FSR1, as the Enhanced Mid-Range header of label mode
// defines them, in place of the FSR number.
inline constexpr int32_t FORMAT_OPTION_FSR_NAMES = 0x100;
// Register, bit and configuration names of the device (-n), from the listingNames that the
// listing is given.
inline constexpr int32_t FORMAT_OPTION_NAMES = 0x200;
// With FORMAT_OPTION_NAMES: the settings of configuration words and bytes in a comment.
inline constexpr int32_t FORMAT_OPTION_CONFIG_SETTINGS = 0x400;
// The JSON Lines listing (--json): every line of the listing as a JSON object with its text.
inline constexpr int32_t FORMAT_OPTION_JSON = 0x800;

// Label mode: labels in place of addresses, framed by org and end lines.
constexpr bool isLabelMode(const formattingOptions &fOptions) {
    return (fOptions.options & FORMAT_OPTION_ADDRESS_LABEL) != 0;
}

// Status of the decoder, the formatter, the word step and the drivers.
inline constexpr int32_t DISASM_OK = 0;
inline constexpr int32_t DISASM_ERROR_ARGUMENTS = -1;
inline constexpr int32_t DISASM_ERROR_OPERAND = -3;
inline constexpr int32_t DISASM_ERROR_INPUT = -4;
inline constexpr int32_t DISASM_ERROR_WRITE = -5;
inline constexpr int32_t DISASM_ERROR_MEMORY = -6;
inline constexpr int32_t DISASM_ERROR_IRRECOVERABLE = -7;

// Result of the record modules.
inline constexpr int32_t RECORD_OK = 0;
inline constexpr int32_t RECORD_ERROR_FILE = -1;
inline constexpr int32_t RECORD_ERROR_EOF = -2;
inline constexpr int32_t RECORD_ERROR_INVALID_RECORD = -3;
inline constexpr int32_t RECORD_ERROR_INVALID_ARGUMENTS = -4;
inline constexpr int32_t RECORD_ERROR_BLANK_LINE = -5;
