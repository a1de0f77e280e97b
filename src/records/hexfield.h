// Shared by the record modules: reading one line, converting one hex field of it, and the
// bound on the data bytes a record is read for. Knows nothing of the record formats themselves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kestavo.h"

// One line of at most 767 characters and its terminator.
inline constexpr int recordLineSize = 768;

// The widest field a reader converts: an eight-digit address.
inline constexpr std::size_t maxHexFieldLength = 8;

// The number of data bytes a checksum or a dump looks at: dataLen, kept within 0 and the
// record's capacity, so that nothing beyond the record's array is read.
inline std::size_t storedDataLen(int32_t dataLen, int32_t capacity) {
    return static_cast<std::size_t>(dataLen <= 0 ? 0 : dataLen > capacity ? capacity : dataLen);
}

// Takes the next line from in's buffer when the buffer already holds all of it, its line
// feed within the first 767 characters, as fgets would read it: the characters up to the
// line feed are copied to line and terminated there. Returns false, having taken nothing,
// when the line is not all there, so that fgets reads it; also on other C libraries.
inline bool takeBufferedLine(char (&line)[recordLineSize], std::FILE *in) {
#ifdef __GLIBC__
    // A byte-oriented stream, the same read pointers that glibc's getc_unlocked macro uses.
    if (in->_mode > 0 || in->_IO_read_ptr >= in->_IO_read_end) {
        return false;
    }
    const auto buffered = static_cast<std::size_t>(in->_IO_read_end - in->_IO_read_ptr);
    const void *lineFeed =
        std::memchr(in->_IO_read_ptr, '\n', buffered < recordLineSize - 1 ? buffered : recordLineSize - 1);
    if (lineFeed == nullptr) {
        return false;
    }
    const auto textLen = static_cast<std::size_t>(static_cast<const char *>(lineFeed) - in->_IO_read_ptr);
    std::memcpy(line, in->_IO_read_ptr, textLen);
    line[textLen] = '\0';
    in->_IO_read_ptr += textLen + 1;
    return true;
#else
    (void)line;
    (void)in;
    return false;
#endif
}

// Reads one line of at most 767 characters into line and cuts it at its first carriage
// return or line feed (or at a NUL, where the text ends anyway). The rest of an overlong
// line stays in the stream and is read by the next call as a line of its own. Returns
// RECORD_OK with the text's length in *len, RECORD_ERROR_BLANK_LINE for an empty text, and
// when nothing could be read RECORD_ERROR_EOF at the end of the input, else
// RECORD_ERROR_FILE.
inline int32_t readRecordLine(char (&line)[recordLineSize], std::FILE *in, std::size_t *len) {
    if (!takeBufferedLine(line, in) && std::fgets(line, recordLineSize, in) == nullptr) {
        return std::feof(in) ? RECORD_ERROR_EOF : RECORD_ERROR_FILE;
    }
    std::size_t textLen = std::strcspn(line, "\r\n");
    line[textLen] = '\0';
    if (textLen == 0) {
        return RECORD_ERROR_BLANK_LINE;
    }
    *len = textLen;
    return RECORD_OK;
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

// The value of every two-character field of hex digits, indexed by the first character
// times 256 plus the second; -1 where either is not a hex digit.
inline constexpr std::array<int16_t, 65536> hexPairValues = [] {
    std::array<int16_t, 65536> values{};
    for (std::size_t first = 0; first < 256; ++first) {
        for (std::size_t second = 0; second < 256; ++second) {
            const int high = hexDigitValues[first];
            const int low = hexDigitValues[second];
            values[first << 8 | second] = static_cast<int16_t>(high < 0 || low < 0 ? -1 : high << 4 | low);
        }
    }
    return values;
}();

// The value of the two characters at text as a field of two hex digits, or -1.
inline int32_t hexPairValue(const char *text) {
    return hexPairValues[static_cast<std::size_t>(static_cast<unsigned char>(text[0])) << 8 |
                         static_cast<unsigned char>(text[1])];
}

// Reads the first len characters of text (fewer if a NUL comes first, at most
// maxHexFieldLength) by the base-16 rule of strtol: leading white space, an optional sign,
// an optional 0x or 0X before a digit, then hex digits of either case up to the first
// character that is not one; a minus negates; no digit gives 0. Eight digits and a sign
// always fit in 64 bits, so the value is exact; callers keep the width they need (the low
// bits, or the value modulo 2^32 for an address). All of the first len characters (at most
// maxHexFieldLength) must be readable, also those after a NUL.
inline int64_t hexFieldValue(const char *text, std::size_t len) {
    if (len > maxHexFieldLength) {
        len = maxHexFieldLength;
    }
    // A fast path for a field of plain digits, as every valid record has, two digits at a
    // time; anything else takes the standard conversion.
    int64_t value = 0;
    std::size_t digits = 0;
    bool plain = true;
    for (; digits + 2 <= len; digits += 2) {
        const int32_t pair = hexPairValue(text + digits);
        plain = plain && pair >= 0;
        value = value << 8 | (pair & 0xFF);
    }
    if (digits < len) {
        const int32_t digit = hexDigitValues[static_cast<unsigned char>(text[digits])];
        plain = plain && digit >= 0;
        value = value << 4 | (digit & 0xF);
    }
    if (plain) {
        return value;
    }

    // The field is copied into a terminated buffer first, so that nothing beyond it is
    // looked at.
    char field[maxHexFieldLength + 1];
    std::size_t copied = 0;
    while (copied < len && text[copied] != '\0') {
        field[copied] = text[copied];
        ++copied;
    }
    field[copied] = '\0';
    return static_cast<int64_t>(std::strtoll(field, nullptr, 16));
}
