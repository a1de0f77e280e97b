// What the record readers share: the digit table and the characters in the reasons.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "records/hexfield.h"

namespace {

TEST(HexDigits, EveryCharacterHasTheValueOfItsHexDigitOrNone) {
    // The int counter can reach 256 and end the loop; where char is signed, the casts below turn
    // 128 to 255 into negative values, so those are looked up too.
    for (int c = 0; c < 256; ++c) {
        const char text[2] = {static_cast<char>(c), '\0'};
        // strtol also gives 0 for text without a digit, so isxdigit has to tell '0' from a
        // character without a value.
        const int expected =
            std::isxdigit(c) ? static_cast<int>(std::strtol(text, nullptr, 16)) : -1;
        EXPECT_EQ(hexDigitValue(static_cast<char>(c)), expected) << "character " << c;
    }
}

// The quote and the backslash do print, yet they are expected in hex as well.
TEST(RecordFaultReason, CharactersThatWouldNotPrintAreWrittenInHex) {
    EXPECT_EQ(quotedCharacter('h'), "'h'");
    EXPECT_EQ(quotedCharacter(' '), "' '");
    EXPECT_EQ(quotedCharacter('\0'), "'\\x00'");
    EXPECT_EQ(quotedCharacter('\x1A'), "'\\x1A'");
    EXPECT_EQ(quotedCharacter('\x7F'), "'\\x7F'");
    EXPECT_EQ(quotedCharacter('\xC3'), "'\\xC3'");
    EXPECT_EQ(quotedCharacter('\''), "'\\x27'");
    EXPECT_EQ(quotedCharacter('\\'), "'\\x5C'");
}

} // namespace
