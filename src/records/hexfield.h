// Shared by the record modules: reading one line, and reading its hex fields one byte at a
// time while their sum is kept. Knows nothing of the record formats themselves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "kestavo.h"
#include "records/recordfault.h"

// Room for a line of 767 characters, its carriage return and line feed, and fgets'
// terminator.
inline constexpr int recordLineSize = maxRecordLineLength + 3;

// The number of data bytes a checksum or a dump looks at: dataLen, kept within 0 and the
// record's capacity, so that nothing beyond the record's array is read.
inline std::size_t storedDataLen(int32_t dataLen, int32_t capacity) {
    return static_cast<std::size_t>(dataLen <= 0 ? 0 : dataLen > capacity ? capacity : dataLen);
}

// The value of a hex digit of either case, or -1 for any other character (NUL included).
inline constexpr std::array<int8_t, 256> hexDigitValues = [] {
    std::array<int8_t, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 10; ++i) values['0' + i] = static_cast<int8_t>(i);
    for (int i = 0; i < 6; ++i) {
        values['A' + i] = static_cast<int8_t>(10 + i);
        values['a' + i] = static_cast<int8_t>(10 + i);
    }
    return values;
}();
static_assert(hexDigitValues['0'] == 0 && hexDigitValues['9'] == 9 && hexDigitValues['f'] == 15 &&
              hexDigitValues['F'] == 15 && hexDigitValues['G'] == -1 && hexDigitValues[0] == -1);

inline int hexDigitValue(char c) {
    return hexDigitValues[static_cast<unsigned char>(c)];
}

// fgets writes the last byte of the line buffer only when the line fills it: a line that
// does not fit.
inline constexpr char unfilledMark = '#';

inline bool lineFilledBuffer(const char (&line)[recordLineSize]) {
    return line[recordLineSize - 1] == '\0' && line[recordLineSize - 2] != '\n';
}

// Reads one line with its line feed into line. A line that does not fit is one invalid
// record: the rest of it is read and dropped, so that the next call starts at the next
// line. Returns RECORD_OK, RECORD_ERROR_INVALID_RECORD (the line too long, in *fault),
// and when nothing could be read RECORD_ERROR_EOF at the end of the input, else
// RECORD_ERROR_FILE.
inline int32_t readRecordLine(char (&line)[recordLineSize], std::FILE *in, recordFault *fault) {
    line[recordLineSize - 1] = unfilledMark;
    if (std::fgets(line, recordLineSize, in) == nullptr) {
        return std::feof(in) ? RECORD_ERROR_EOF : RECORD_ERROR_FILE;
    }
    if (!lineFilledBuffer(line)) return RECORD_OK;

    fault->kind = recordFaultKind::lineTooLong;
    char rest[recordLineSize];
    do {
        rest[recordLineSize - 1] = unfilledMark;
    } while (std::fgets(rest, recordLineSize, in) != nullptr && lineFilledBuffer(rest));
    return RECORD_ERROR_INVALID_RECORD;
}

// Walks the fields of one line that readRecordLine has read, two hex digits to a byte,
// and keeps the sum of the bytes for the checksum. Every method that reads returns false
// with the fault set when the line holds no such field.
struct hexFieldScanner {
    const char *line;
    std::FILE *in;
    recordFault *fault;
    std::size_t pos = 0;
    unsigned sum = 0;      // of every byte read, modulo 256 where it is used
    uint32_t minLength = 0; // the length the fields read so far ask for

    // Whether pos is at the line's end: a line feed, a carriage return and line feed, or
    // the end of the text. fgets ends the text with a NUL; it reads on past a NUL in the
    // line up to the line feed, so a NUL that is not followed by the end of the input is
    // a character of the line.
    bool atLineEnd(std::size_t at) const {
        const char c = line[at];
        if (c == '\n') return true;
        if (c == '\r') return line[at + 1] == '\n' || (line[at + 1] == '\0' && inputEnded());
        return c == '\0' && inputEnded();
    }
    bool inputEnded() const { return std::feof(in) || std::ferror(in); }

    // No hex digit at pos, where one must stand: the record ends short, or holds another
    // character there.
    bool noDigit() {
        if (atLineEnd(pos)) {
            fault->kind = recordFaultKind::shorterThanCount;
            fault->found = static_cast<uint32_t>(pos);
            fault->needed = minLength;
        } else {
            fault->kind = recordFaultKind::notHexDigit;
            fault->character = line[pos];
            fault->column = pos + 1;
        }
        return false;
    }

    // Reads count bytes into bytes. The position and the sum are kept in locals meanwhile:
    // the stores into bytes could otherwise change them, as far as the compiler knows.
    bool bytes(uint8_t *bytes, std::size_t count) {
        const char *text = line + pos;
        unsigned bytesSum = sum;
        for (std::size_t i = 0; i < count; ++i, text += 2) {
            const int high = hexDigitValue(text[0]);
            const int low = hexDigitValue(text[1]);
            if (high < 0 || low < 0) {
                pos = static_cast<std::size_t>(text - line) + (high < 0 ? 0 : 1);
                return noDigit();
            }
            bytes[i] = static_cast<uint8_t>(high << 4 | low);
            bytesSum += bytes[i];
        }
        pos += 2 * count;
        sum = bytesSum;
        return true;
    }

    bool byte(uint8_t &value) { return bytes(&value, 1); }

    // Only the line end may follow the checksum.
    bool lineEnds() {
        if (atLineEnd(pos)) return true;
        fault->kind = recordFaultKind::afterChecksum;
        fault->column = pos + 1;
        return false;
    }

    bool checksumMismatch(uint8_t found, uint8_t needed) {
        fault->kind = recordFaultKind::checksum;
        fault->found = found;
        fault->needed = needed;
        return false;
    }
};
