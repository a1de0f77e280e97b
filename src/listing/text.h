// The text primitives of the listing: numbers in hexadecimal, decimal and binary, and the
// escaped character of the character comment.
//
// Each one writes its characters at `to` and returns the place after the last of them. The
// caller makes sure there is room: the listing reserves room for its longest line before it
// writes one (see listingBuffer in format.h). Nothing here adds a terminating NUL.
//
// The listing writes a handful of short numbers per line. These small functions cost far
// less than the printf family, which parses a format string for every number.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The lower-case form of an ASCII letter; every other character as it is. Device, register
// and option names are ASCII, and a C locale's tolower would make the answer depend on it.
constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether two texts are the same but for the case of their ASCII letters.
constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

// The two hexadecimal digits of every byte value, "00" to "FF", one after the other: the
// digits of byte b are hexPairs[2 * b] and hexPairs[2 * b + 1]. Looking up two digits at
// once halves the steps of every hexadecimal number; the table takes 512 bytes.
inline constexpr std::array<char, 512> hexPairs = [] {
    constexpr char hexDigits[] = "0123456789ABCDEF";
    std::array<char, 512> pairs{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
        pairs[2 * byte] = hexDigits[byte >> 4];
        pairs[2 * byte + 1] = hexDigits[byte & 0xF];
    }
    return pairs;
}();
static_assert(hexPairs[0] == '0' && hexPairs[2 * 0xA5] == 'A' && hexPairs[2 * 0xA5 + 1] == '5' &&
              hexPairs[511] == 'F');

// The text as it stands, character by character.
[[gnu::always_inline]] inline char *writeText(char *to, std::string_view text) {
    for (char c : text)
        *to++ = c;
    return to;
}

// The two hexadecimal digits of one byte, "00" to "FF".
inline char *writeHexPair(char *to, uint8_t byte) {
    to[0] = hexPairs[2 * byte];
    to[1] = hexPairs[2 * byte + 1];
    return to + 2;
}

// value in upper-case hexadecimal, zero-filled to at least width digits: what printf writes
// for "%X" (width 1), "%02X" (width 2) or "%0*X". A width below 1 adds no zeros.
//
// The digits are written from the last one backwards, two at a time from the value's low
// byte, which is then shifted out. Once the value's own digits are written, the value is 0
// and its pairs are "00": the zero fill comes from the same table. A count of digits that
// is odd leaves one digit at the front, the low digit of what remains of the value.
//
// Always inlined: its callers mostly pass a constant width, and the steps that the width
// makes needless then fall away.
[[gnu::always_inline]] inline char *writeHex(char *to, uint32_t value, int32_t width) {
    // Most numbers of a listing are below 0x100, in one or two digits: no count to make.
    if (value <= 0xFF && width <= 2) {
        if (value > 0xF || width == 2) return writeHexPair(to, static_cast<uint8_t>(value));
        *to = hexPairs[2 * value + 1];
        return to + 1;
    }
    // One digit for every four bits, and one digit for zero.
    const int32_t valueDigits = value == 0 ? 1 : (std::bit_width(value) + 3) / 4;
    char *const end = to + (width > valueDigits ? width : valueDigits);
    char *digit = end;
    while (digit - to >= 2) {
        digit -= 2;
        writeHexPair(digit, static_cast<uint8_t>(value));
        value >>= 8;
    }
    if (digit != to) *to = hexPairs[2 * (value & 0xF) + 1];
    return end;
}

// value in signed decimal, with a minus sign when negative: printf's "%d".
inline char *writeDecimal(char *to, int32_t value) {
    // The magnitude in unsigned arithmetic, so that INT32_MIN has one too.
    uint32_t magnitude =
        value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    if (value < 0) *to++ = '-';
    // Count the digits, then write them from the last one backwards.
    int32_t digits = 1;
    for (uint32_t rest = magnitude / 10; rest != 0; rest /= 10)
        ++digits;
    char *const end = to + digits;
    char *digit = end;
    do {
        *--digit = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    return end;
}

// Bits 7 down to 0 of value, always eight digits of '0' and '1'.
char *writeBinary8(char *to, uint32_t value);

// value in binary, at least eight digits: the eight of writeBinary8, or as many as a wider
// value takes (PIC18's 12-bit lfsr literal).
char *writeBinary(char *to, uint32_t value);

// A byte as it stands between the quotes of a character comment: printable ASCII as
// itself, and every other byte as a backslash escape ("\n", "\0", "\x7F"), so that the
// line stays one line of printable text.
char *writeEscapedCharacter(char *to, uint8_t c);

// The longest text writeEscapedCharacter writes: "\xFF".
inline constexpr std::size_t maxEscapedCharacterLength = 4;
