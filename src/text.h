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
inline char *writeText(char *to, std::string_view text) {
    for (char c : text) *to++ = c;
    return to;
}

// The two hexadecimal digits of one byte, "00" to "FF".
inline char *writeHexPair(char *to, uint8_t byte) {
    to[0] = hexPairs[2 * byte];
    to[1] = hexPairs[2 * byte + 1];
    return to + 2;
}

// value in upper-case hexadecimal, at least width characters: fill characters ahead of the
// digits make up the difference. What printf writes for "%X" (width 1), "%02X" (width 2,
// fill '0') or "%4X" (width 4, fill ' ').
//
// Always inlined: its callers pass constant widths and fills, and the steps that those make
// needless (no fill for width 1, say) then fall away.
[[gnu::always_inline]] inline char *writeHex(char *to, uint32_t value, int32_t width, char fill) {
    // One digit for every four bits, and one digit for zero.
    const int32_t digits = value == 0 ? 1 : (std::bit_width(value) + 3) / 4;
    for (int32_t i = digits; i < width; ++i) *to++ = fill;
    // The digits are written from the last one backwards, a byte (two digits) at a time; a
    // number with an odd count of digits has a single digit left at its front.
    char *const end = to + digits;
    char *digit = end;
    for (; value > 0xF; value >>= 8) {
        digit -= 2;
        writeHexPair(digit, static_cast<uint8_t>(value));
    }
    if (digit != to) *to = hexPairs[2 * value + 1];
    return end;
}

// value in signed decimal, with a minus sign when negative: printf's "%d".
char *writeDecimal(char *to, int32_t value);

// Bits 7 down to 0 of value, always eight digits of '0' and '1'.
char *writeBinary8(char *to, uint32_t value);

// A byte as it stands between the quotes of a character comment: printable ASCII as
// itself, and every other byte as a backslash escape ("\n", "\0", "\x7F"), so that the
// line stays one line of printable text.
char *writeEscapedCharacter(char *to, uint8_t c);

// The longest text writeDecimal and writeEscapedCharacter write: "-2147483648", "\xFF".
inline constexpr std::size_t maxDecimalLength = 11;
inline constexpr std::size_t maxEscapedCharacterLength = 4;
