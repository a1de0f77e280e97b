// Why a line is no valid record, as the readers find it, and the reason in words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

enum class recordFaultKind : uint8_t {
    none,
    lineTooLong,      // the line does not fit the reader's buffer
    noStartCharacter, // character: what stands in column 1; expected: the start character
    notHexDigit,      // character, column
    notARecordType,   // character, column: an S-Record type other than 0 to 9
    shorterThanCount, // found: the record's length; needed: what its count asks; count
    afterChecksum,    // column: the first character after the checksum
    checksum,         // found: the checksum of the line; needed: what the fields ask
    countTooSmall,    // count; needed: the least count the record's type allows
    tooManyDataBytes, // count; found: the data bytes it gives; needed: the most a record holds
};

// The first fault of a line. Columns count from 1, as an editor shows them.
struct recordFault {
    recordFaultKind kind = recordFaultKind::none;
    std::size_t column = 0;
    char character = 0;
    char expected = 0;
    int32_t count = -1; // the count field's value; -1 while it is not read
    uint32_t found = 0;
    uint32_t needed = 0;
};

// The longest line the readers take, not counting its line end.
inline constexpr int maxRecordLineLength = 767;

// A character as the reasons show it: 'h', or '\x1A' where it would not print.
inline std::string quotedCharacter(char c) {
    char text[8];
    const auto value = static_cast<unsigned char>(c);
    if (value >= 0x20 && value < 0x7F && c != '\'' && c != '\\')
        std::snprintf(text, sizeof text, "'%c'", c);
    else
        std::snprintf(text, sizeof text, "'\\x%02X'", value);
    return text;
}

// The fault in a few words, for a line of the form "file:line: reason".
inline std::string recordFaultReason(const recordFault &fault) {
    char text[160] = "";
    const std::string character = quotedCharacter(fault.character);
    switch (fault.kind) {
    case recordFaultKind::none:
        return "no fault";
    case recordFaultKind::lineTooLong:
        std::snprintf(text, sizeof text, "the line is longer than %d characters",
                      maxRecordLineLength);
        break;
    case recordFaultKind::noStartCharacter:
        std::snprintf(text, sizeof text, "the line starts with %s, not with '%c'",
                      character.c_str(), fault.expected);
        break;
    case recordFaultKind::notHexDigit:
        std::snprintf(text, sizeof text, "%s is not a hexadecimal digit (column %zu)",
                      character.c_str(), fault.column);
        break;
    case recordFaultKind::notARecordType:
        std::snprintf(text, sizeof text, "%s is not a record type, S0 to S9 (column %zu)",
                      character.c_str(), fault.column);
        break;
    case recordFaultKind::shorterThanCount:
        if (fault.count < 0)
            std::snprintf(text, sizeof text,
                          "the record has %u character%s, a record needs at least %u",
                          static_cast<unsigned>(fault.found), fault.found == 1 ? "" : "s",
                          static_cast<unsigned>(fault.needed));
        else
            std::snprintf(text, sizeof text,
                          "the record has %u character%s, its count 0x%02X needs %u",
                          static_cast<unsigned>(fault.found), fault.found == 1 ? "" : "s",
                          static_cast<unsigned>(fault.count), static_cast<unsigned>(fault.needed));
        break;
    case recordFaultKind::afterChecksum:
        std::snprintf(text, sizeof text, "characters after the checksum, from column %zu",
                      fault.column);
        break;
    case recordFaultKind::checksum:
        std::snprintf(text, sizeof text, "checksum is 0x%02X, the record needs 0x%02X",
                      static_cast<unsigned>(fault.found), static_cast<unsigned>(fault.needed));
        break;
    case recordFaultKind::countTooSmall:
        std::snprintf(text, sizeof text, "the count 0x%02X is below 0x%02X, the least of this type",
                      static_cast<unsigned>(fault.count), static_cast<unsigned>(fault.needed));
        break;
    case recordFaultKind::tooManyDataBytes:
        std::snprintf(text, sizeof text,
                      "the count 0x%02X gives %u data bytes, more than the %u a record holds",
                      static_cast<unsigned>(fault.count), static_cast<unsigned>(fault.found),
                      static_cast<unsigned>(fault.needed));
        break;
    }
    return text;
}
