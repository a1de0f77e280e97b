// What the record readers share: the digit table, the line reader, the characters in the
// reasons.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "record_streams.h"
#include "records/hexfield.h"

namespace {

TEST(HexDigits, EveryCharacterHasTheValueOfItsHexDigitOrNone) {
    for (int c = 0; c < 256; ++c) {
        const char text[2] = {static_cast<char>(c), '\0'};
        const int expected = std::isxdigit(c) ? static_cast<int>(std::strtol(text, nullptr, 16)) : -1;
        EXPECT_EQ(hexDigitValue(static_cast<char>(c)), expected) << "character " << c;
    }
}

// A line too long for the buffer is one line: its rest is read and dropped, and the next
// call reads the line after it.
TEST(RecordLine, AnOverlongLineIsOneInvalidLine) {
    for (std::size_t length : {768u, 769u, 1536u, 5000u}) {
        SCOPED_TRACE(length);
        File in = inputStream(std::string(length, 'x') + "\r\nnext\n");
        char line[recordLineSize];
        recordFault fault;
        EXPECT_EQ(readRecordLine(line, in.get(), &fault), RECORD_ERROR_INVALID_RECORD);
        EXPECT_EQ(fault.kind, recordFaultKind::lineTooLong);
        fault = recordFault{};
        ASSERT_EQ(readRecordLine(line, in.get(), &fault), RECORD_OK);
        EXPECT_STREQ(line, "next\n");
        EXPECT_EQ(fault.kind, recordFaultKind::none);
        EXPECT_EQ(readRecordLine(line, in.get(), &fault), RECORD_ERROR_EOF);
    }
}

// 767 characters and the line end fill the buffer, and are still one whole line.
TEST(RecordLine, TheLongestLineFitsWithItsCarriageReturnAndLineFeed) {
    const std::string text = std::string(maxRecordLineLength, 'y') + "\r\n";
    File in = inputStream(text + "next\n");
    char line[recordLineSize];
    recordFault fault;
    ASSERT_EQ(readRecordLine(line, in.get(), &fault), RECORD_OK);
    EXPECT_EQ(std::string(line), text);
    ASSERT_EQ(readRecordLine(line, in.get(), &fault), RECORD_OK);
    EXPECT_STREQ(line, "next\n");
}

TEST(RecordLine, AFailedReadIsNotTheEndOfTheInput) {
    File in = failingReadStream();
    char line[recordLineSize];
    recordFault fault;
    EXPECT_EQ(readRecordLine(line, in.get(), &fault), RECORD_ERROR_FILE);
}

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
