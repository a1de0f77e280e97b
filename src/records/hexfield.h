// Shared by the record modules: reading the hex fields of a line one byte at a time while
// their sum is kept, and the steps from the next line to its record. Knows nothing of the
// record formats themselves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "kestavo.h"
#include "records/recordfault.h"
#include "records/recordinput.h"

// The number of data bytes a checksum or a dump looks at: dataLen, kept within 0 and the
// record's capacity, so that nothing beyond the record's array is read.
inline std::size_t storedDataLen(int32_t dataLen, int32_t capacity) {
    return static_cast<std::size_t>(dataLen <= 0 ? 0 : dataLen > capacity ? capacity : dataLen);
}

// What a character is worth as a hex digit of either case: as the first digit of a byte, 16
// times its value, and as the second, its value; -1 for any other character (NUL included).
// Or-ed together, the worths of a byte's two digits give the byte, or a negative number
// where either character is no digit. One table for both digits: one base address to keep.
struct hexDigitWorth {
    int32_t first;
    int32_t second;
};

inline constexpr std::array<hexDigitWorth, 256> hexDigitWorths = [] {
    std::array<hexDigitWorth, 256> worths{};
    for (hexDigitWorth &worth : worths)
        worth = {-1, -1};
    const auto set = [&worths](char c, int value) {
        worths[static_cast<unsigned char>(c)] = {16 * value, value};
    };
    for (int i = 0; i < 10; ++i)
        set(static_cast<char>('0' + i), i);
    for (int i = 0; i < 6; ++i) {
        set(static_cast<char>('A' + i), 10 + i);
        set(static_cast<char>('a' + i), 10 + i);
    }
    return worths;
}();
static_assert(hexDigitWorths['0'].second == 0 && hexDigitWorths['9'].second == 9 &&
              hexDigitWorths['f'].second == 15 && hexDigitWorths['F'].first == 0xF0 &&
              hexDigitWorths['G'].first == -1 && hexDigitWorths['G'].second == -1 &&
              hexDigitWorths[0].second == -1);

// The value of a hex digit, or -1 for any other character.
inline int hexDigitValue(char c) {
    return hexDigitWorths[static_cast<unsigned char>(c)].second;
}

// The byte of two hex digits, or a negative number where either is no digit.
inline int hexByteValue(const char *digits) {
    return hexDigitWorths[static_cast<unsigned char>(digits[0])].first |
           hexDigitWorths[static_cast<unsigned char>(digits[1])].second;
}

// Walks the fields of one line, two hex digits to a byte, and keeps the sum of the bytes for
// the checksum. Every method that reads returns false with the fault set when the line holds
// no such field.
struct hexFieldScanner {
    recordLine line;
    recordFault *fault;
    std::size_t pos = 0;
    unsigned sum = 0;       // of every byte read, modulo 256 where it is used
    uint32_t minLength = 0; // the length the fields read so far ask for

    // Whether at is the line's end. No method reads past it, so at is never beyond it.
    bool atLineEnd(std::size_t at) const { return at == line.length; }

    // The record's start character in column 1 (a line that is not blank); the fields
    // follow it.
    bool startCharacter(char start) {
        if (line.text[0] != start) {
            fault->kind = recordFaultKind::noStartCharacter;
            fault->character = line.text[0];
            fault->expected = start;
            return false;
        }
        pos = 1;
        return true;
    }

    // No hex digit at pos, where one must stand: the record ends short, or holds another
    // character there.
    bool noDigit() {
        if (atLineEnd(pos)) {
            fault->kind = recordFaultKind::shorterThanCount;
            fault->found = static_cast<uint32_t>(pos);
            fault->needed = minLength;
        } else {
            fault->kind = recordFaultKind::notHexDigit;
            fault->character = line.text[pos];
            fault->column = pos + 1;
        }
        return false;
    }

    // Reads count bytes and hands each to take(i, value), i from 0. The position and the
    // sum are kept in locals meanwhile: take's stores could otherwise change them, as far as
    // the compiler knows.
    template <typename Take> bool read(std::size_t count, Take take) {
        if (2 * count <= line.length - pos) {
            const char *text = line.text + pos;
            unsigned bytesSum = sum;
            std::size_t i = 0;
            for (; i < count; ++i, text += 2) {
                const int value = hexByteValue(text);
                if (value < 0) break;
                take(i, static_cast<uint8_t>(value));
                bytesSum += static_cast<unsigned>(value);
            }
            if (i == count) {
                pos += 2 * count;
                sum = bytesSum;
                return true;
            }
        }
        // The line ends short, or holds a character that is no digit: the first of them.
        while (!atLineEnd(pos) && hexDigitValue(line.text[pos]) >= 0)
            ++pos;
        return noDigit();
    }

    bool bytes(uint8_t *bytes, std::size_t count) {
        return read(count, [bytes](std::size_t i, uint8_t value) { bytes[i] = value; });
    }

    bool byte(uint8_t &value) { return bytes(&value, 1); }

    // A number of count bytes, at most 4, the first byte the highest.
    bool number(uint32_t &value, std::size_t count) {
        uint32_t number = 0;
        if (!read(count, [&number](std::size_t, uint8_t byte) { number = number << 8 | byte; }))
            return false;
        value = number;
        return true;
    }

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

// ---- The next record of a stream, for the readers of each format ----

// The record of a line: lineRead is what reading the line gave. A blank line is
// RECORD_ERROR_BLANK_LINE; a line that readFields(scan, record) does not take apart is
// RECORD_ERROR_INVALID_RECORD, the reason in *fault. readFields is a template argument, not
// a function pointer, so that the compiler builds it into the reader's loop.
template <auto readFields, typename Record>
int32_t recordOfLine(int32_t lineRead, const recordLine &line, Record *record, recordFault *fault) {
    if (lineRead != RECORD_OK) return lineRead;
    if (line.length == 0) return RECORD_ERROR_BLANK_LINE;
    hexFieldScanner scan{line, fault};
    return readFields(scan, record) ? RECORD_OK : RECORD_ERROR_INVALID_RECORD;
}

// The record of the next line of in, read with readRecordLine: a reader's Read_ function on a
// FILE *. The fault is cleared first; fault may be null.
template <auto readFields, typename Record>
int32_t readRecord(Record *record, std::FILE *in, recordFault *fault) {
    if (record == nullptr || in == nullptr) return RECORD_ERROR_INVALID_ARGUMENTS;
    recordFault unused;
    if (fault == nullptr) fault = &unused;
    *fault = recordFault{};
    char buffer[recordLineSize];
    recordLine line;
    const int32_t lineRead = readRecordLine(buffer, in, line, fault);
    return recordOfLine<readFields>(lineRead, line, record, fault);
}

// The same for the next line of input.
template <auto readFields, typename Record>
int32_t readRecord(Record *record, recordInput &input, recordFault *fault) {
    if (record == nullptr) return RECORD_ERROR_INVALID_ARGUMENTS;
    recordFault unused;
    if (fault == nullptr) fault = &unused;
    *fault = recordFault{};
    recordLine line;
    const int32_t lineRead = input.readLine(line, fault);
    return recordOfLine<readFields>(lineRead, line, record, fault);
}
