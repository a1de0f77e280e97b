// Which record format an input holds, told from the first character of its first record:
// ':' for Intel HEX, 'S' for Motorola S-Record. What the record readers pass over ahead of
// the first record is passed over here too: a UTF-8 byte-order mark at the start and blank
// lines. Knows nothing of PIC words.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

enum class recordFormat : uint8_t { none, ihex, srecord };

// What an input that is neither format looks like, where that is cheap to tell from its
// first line.
enum class inputLook : uint8_t {
    unknown,
    empty,          // no byte at all
    blankLines,     // nothing but blank lines
    assemblySource, // a comment or a directive that starts a source file
    binary,         // a control character where text would stand
    utf16,          // a UTF-16 byte-order mark
    lowerCaseS,     // an S-Record written with a lower-case 's'
};

struct formatDetection {
    recordFormat format = recordFormat::none;
    bool readFailed = false; // the read failed: errno says why
    // The line that was looked at last, counted as an editor counts them: the first record's
    // line, the line where the input ends, or the line that starts with something else.
    uint64_t line = 1;
    char character = 0; // that something else
    inputLook look = inputLook::unknown;
};

// Reads the input up to the first character of its first record and puts that character
// back, so that a reader reads the record whole; line - 1 lines are passed over ahead of it.
// Where there is no record, or the read fails, more of the input may have been read.
formatDetection detectRecordFormat(std::FILE *in);

// Where no format was found: what was seen, for a line of the form "file:line: reason".
std::string detectionReason(const formatDetection &detection);
