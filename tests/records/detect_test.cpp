// The record format of an input from the first character of its first record: what the
// readers pass over ahead of it is passed over, the lines are counted, and the reader that
// follows reads the first record whole.
#include "records/detect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_streams.h"
#include "records/recordinput.h"

namespace {

using namespace std::string_literals;

// One input and what detection must say of it. The line is counted from 1 and is the one where
// detection stops.
struct detectionCase {
    const char *what;
    // Held as a std::string so that an input can contain a NUL. Such cases use the s suffix, which
    // keeps the characters after it.
    std::string input;
    recordFormat format;
    uint64_t line;
    std::string reason; // for no format; for a format, the line a recordInput reads next
};

// The table below is built from these two strings. Objects in one file are initialised in the
// order they are defined, so both must stay above it.
const std::string bom = "\xEF\xBB\xBF";
const std::string neither = " starts neither an Intel HEX record (':') nor an S-Record ('S')";

const std::vector<detectionCase> detectionCases = {
    {"Intel HEX", ":00000001FF\n", recordFormat::ihex, 1, ":00000001FF"},
    {"S-Records", "S9030000FC\r\n", recordFormat::srecord, 1, "S9030000FC"},
    {"blank lines first", "\n\r\n\n:00000001FF\n", recordFormat::ihex, 4, ":00000001FF"},
    {"a byte-order mark", bom + "S9030000FC", recordFormat::srecord, 1, "S9030000FC"},
    {"a byte-order mark and a blank line", bom + "\r\n:00000001FF", recordFormat::ihex, 2,
     ":00000001FF"},
    {"empty", "", recordFormat::none, 1, "the input is empty"},
    {"a byte-order mark alone", bom, recordFormat::none, 1, "the input is empty"},
    {"one line feed", "\n", recordFormat::none, 1, "the input holds only blank lines"},
    {"a carriage return at the end", "\n\r", recordFormat::none, 2,
     "the input holds only blank lines"},
    {"blank lines", "\n\r\n\n", recordFormat::none, 3, "the input holds only blank lines"},
    {"a carriage return alone", "\r:00000001FF\n", recordFormat::none, 1, "'\\x0D'" + neither},
    {"a byte-order mark after a line", "\n" + bom + ":00000001FF\n", recordFormat::none, 2,
     "'\\xEF'" + neither},
    {"half a byte-order mark", "\xEF\xBB:00000001FF\n", recordFormat::none, 1, "'\\xEF'" + neither},
    {"lower-case s", "s9030000FC\n", recordFormat::none, 1,
     "'s'" + neither + "; an S-Record starts with a capital 'S'"},
    {"a word with s", "start\n", recordFormat::none, 1, "'s'" + neither},
    {"a comment", "; x\n", recordFormat::none, 1,
     "';'" + neither + "; it looks like an assembly source"},
    {"a directive in any case", "  Processor 16f84a\r\n", recordFormat::none, 1,
     "' '" + neither + "; it looks like an assembly source"},
    {"a directive alone on its line", "__CONFIG\n", recordFormat::none, 1,
     "'_'" + neither + "; it looks like an assembly source"},
    {"a directive that starts a longer word", "lister\n", recordFormat::none, 1, "'l'" + neither},
    {"a NUL", "\0:00000001FF\n"s, recordFormat::none, 1,
     "'\\x00'" + neither + "; it looks like a binary file"},
    {"an escape", "\x1B[0m", recordFormat::none, 1,
     "'\\x1B'" + neither + "; it looks like a binary file"},
    {"UTF-16, big-endian", "\xFE\xFF\0:"s, recordFormat::none, 1,
     "'\\xFE'" + neither + "; it looks like UTF-16 text, and the records are ASCII"},
    {"no UTF-16", "\xFE\xFE", recordFormat::none, 1, "'\\xFE'" + neither},
};

TEST(DetectRecordFormat, ReadsUpToTheFirstRecord) {
    for (const detectionCase &c : detectionCases) {
        SCOPED_TRACE(c.what);
        File in = inputStream(c.input);
        ASSERT_NE(in, nullptr);
        const formatDetection detection = detectRecordFormat(in.get());
        EXPECT_FALSE(detection.readFailed);
        EXPECT_EQ(detection.format, c.format);
        EXPECT_EQ(detection.line, c.line);
        // Without a format there is no record to read next, so only the explanation is compared.
        if (c.format == recordFormat::none) {
            EXPECT_EQ(detectionReason(detection), c.reason);
            continue;
        }
        // The reader takes over the same stream where detection left it. Its first line must be
        // the record with its first character, so detection may not use that character up, while
        // the blank lines ahead of it must be gone, as the reader would return them as lines of
        // length 0.
        recordInput input(in.get());
        recordLine line{};
        recordFault fault;
        ASSERT_EQ(input.readLine(line, &fault), RECORD_OK);
        EXPECT_EQ(std::string(line.text, line.length), c.reason);
    }
}

TEST(DetectRecordFormat, AReadErrorIsNoFormat) {
    File in = failingReadStream();
    ASSERT_NE(in, nullptr);
    const formatDetection detection = detectRecordFormat(in.get());
    // A failed read also reports no format, so this flag is what tells it apart from an input that
    // was read and not recognised.
    EXPECT_TRUE(detection.readFailed);
    EXPECT_EQ(detection.format, recordFormat::none);
    EXPECT_EQ(detection.line, 1u);
}

// The reader of a whole input passes over a byte-order mark at its start, whatever the
// line holds; the one-line reader, which knows no start, keeps it, and so does every line
// after the first.
TEST(RecordInput, PassesOverAByteOrderMarkAtTheStartOnly) {
    for (inputReads reads : {inputReads::blocks, inputReads::lines}) {
        SCOPED_TRACE(reads == inputReads::blocks ? "blocks" : "lines");
        // Three lines: a mark and a record, a mark alone, and a mark with no line end after it.
        // Only the first loses its mark, and the last still counts as a line before the end is
        // reported.
        File in = inputStream(bom + ":00000001FF\r\n" + bom + "\n" + bom);
        ASSERT_NE(in, nullptr);
        recordInput input(in.get(), reads);
        recordLine line{};
        recordFault fault;
        ASSERT_EQ(input.readLine(line, &fault), RECORD_OK);
        EXPECT_EQ(std::string(line.text, line.length), ":00000001FF");
        ASSERT_EQ(input.readLine(line, &fault), RECORD_OK);
        EXPECT_EQ(std::string(line.text, line.length), bom);
        ASSERT_EQ(input.readLine(line, &fault), RECORD_OK);
        EXPECT_EQ(std::string(line.text, line.length), bom);
        EXPECT_EQ(input.readLine(line, &fault), RECORD_ERROR_EOF);
    }
    // Both inputs are a mark followed by a line with no text. In the second a NUL comes first, and
    // the x behind it does not count towards the length. Either way the result is a line of length
    // 0, not the end of the input.
    for (const std::string &text : {bom + "\r\n", bom + "\0x"s}) {
        File in = inputStream(text);
        ASSERT_NE(in, nullptr);
        recordInput input(in.get());
        recordLine line{};
        recordFault fault;
        ASSERT_EQ(input.readLine(line, &fault), RECORD_OK);
        EXPECT_EQ(line.length, 0u) << "a blank line";
    }
    {
        // With nothing at all after the mark there is not even a blank line, so the first read
        // already reports the end.
        File in = inputStream(bom);
        ASSERT_NE(in, nullptr);
        recordInput input(in.get(), inputReads::blocks);
        recordLine line{};
        recordFault fault;
        EXPECT_EQ(input.readLine(line, &fault), RECORD_ERROR_EOF) << "an empty input";
    }
    // Read in blocks, the mark is no part of the line: the longest line still fits after it.
    {
        // Together with the three bytes of the mark, the input's first line is longer than
        // maxLineBytes. It is accepted only if the mark is taken off before the length is judged.
        const std::string longest(maxLineBytes, 'y');
        File in = inputStream(bom + longest + "\n");
        ASSERT_NE(in, nullptr);
        recordInput input(in.get(), inputReads::blocks);
        recordLine line{};
        recordFault fault;
        ASSERT_EQ(input.readLine(line, &fault), RECORD_OK);
        EXPECT_EQ(std::string(line.text, line.length), longest);
    }
    File in = inputStream(bom + ":00000001FF\n");
    ASSERT_NE(in, nullptr);
    // This reader is called with a buffer and the stream and has no recordInput to remember a
    // position, so the mark stays in the text: 3 bytes and the 11 of the record make 14.
    char buffer[recordLineSize];
    recordLine line{};
    recordFault fault;
    ASSERT_EQ(readRecordLine(buffer, in.get(), line, &fault), RECORD_OK);
    EXPECT_EQ(std::string(line.text, line.length), bom + ":00000001FF");
}

} // namespace
