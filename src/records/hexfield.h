// Shared by the record modules: reading the hex fields of a line one byte at a time while
// their sum is kept. Knows nothing of the record formats themselves.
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

// The same for the first digit of a byte, which stands for 16 times its value: or-ed with
// the value of the second digit, the pair gives the byte, or a negative number where either
// character is no digit.
inline constexpr std::array<int16_t, 256> highDigitValues = [] {
    std::array<int16_t, 256> values{};
    for (std::size_t c = 0; c < values.size(); ++c)
        values[c] = static_cast<int16_t>(hexDigitValues[c] < 0 ? -1 : hexDigitValues[c] * 16);
    return values;
}();
static_assert(highDigitValues['0'] == 0 && highDigitValues['9'] == 0x90 &&
              highDigitValues['f'] == 0xF0 && highDigitValues['G'] == -1);

// The byte of two hex digits, or a negative number where either is no digit.
inline int hexByteValue(const char *digits) {
    return highDigitValues[static_cast<unsigned char>(digits[0])] |
           hexDigitValues[static_cast<unsigned char>(digits[1])];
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

    // Reads count bytes into bytes. The position and the sum are kept in locals meanwhile:
    // the stores into bytes could otherwise change them, as far as the compiler knows.
    bool bytes(uint8_t *bytes, std::size_t count) {
        if (2 * count <= line.length - pos) {
            const char *text = line.text + pos;
            unsigned bytesSum = sum;
            std::size_t i = 0;
            for (; i < count; ++i, text += 2) {
                const int value = hexByteValue(text);
                if (value < 0) break;
                bytes[i] = static_cast<uint8_t>(value);
                bytesSum += static_cast<unsigned>(value);
            }
            if (i == count) {
                pos += 2 * count;
                sum = bytesSum;
                return true;
            }
        }
        // The line ends short, or holds a character that is no digit: the first of them.
        while (!atLineEnd(pos) && hexDigitValue(line.text[pos]) >= 0) ++pos;
        return noDigit();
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
