// Intel HEX8 records: reading lines, building, writing, dumping.
#include "records/ihex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "record_streams.h"

namespace {

struct Fields {
    int32_t type;
    uint16_t address;
    std::vector<uint8_t> data;
    uint8_t checksum;
};

// The longest record: 255 bytes 00..FE at address FFFF (checksum worked out by hand).
const std::string longestLine = ":FFFFFF00" + hexOf(bytesFrom(0, 255)) + "82";

// One line, one call of the reader.
struct ReadCase {
    const char *what;
    std::string line;
    int32_t result;
    std::optional<Fields> fields; // what the record holds afterwards, where it matters
};

const std::vector<ReadCase> readCases = {
    {"end-of-file record", ":00000001FF", RECORD_OK, Fields{1, 0, {}, 0xFF}},
    {"with LF", ":00000001FF\n", RECORD_OK, Fields{1, 0, {}, 0xFF}},
    {"with CR LF", ":00000001FF\r\n", RECORD_OK, Fields{1, 0, {}, 0xFF}},
    {"trailing matter ignored", ":00000001FF junk 123\r\n", RECORD_OK, Fields{1, 0, {}, 0xFF}},
    {"CR alone ends the text", ":00000001FF\rjunk\n", RECORD_OK, Fields{1, 0, {}, 0xFF}},
    {"data record", ":02010000214696\r\n", RECORD_OK, Fields{0, 0x0100, {0x21, 0x46}, 0x96}},
    {"four bytes", ":0412340000308A00FC\n", RECORD_OK,
     Fields{0, 0x1234, {0x00, 0x30, 0x8A, 0x00}, 0xFC}},
    {"lower-case digits", ":02010000abcd85\n", RECORD_OK, Fields{0, 0x0100, {0xAB, 0xCD}, 0x85}},
    {"type not validated", ":00000006FA\n", RECORD_OK, Fields{6, 0, {}, 0xFA}},
    {"type with minus keeps its value", ":000000-101\n", RECORD_OK, Fields{-1, 0, {}, 0x01}},
    {"non-hex data field converts to 0", ":01000000G1FF\n", RECORD_OK, Fields{0, 0, {0x00}, 0xFF}},
    {"leading digits of a field count", ":010000001GFE\n", RECORD_OK, Fields{0, 0, {0x01}, 0xFE}},
    {"0x prefix in a field", ":000x1200EE\n", RECORD_OK, Fields{0, 0x0012, {}, 0xEE}},
    {"address with minus keeps low 16 bits", ":00-FFF000F\n", RECORD_OK,
     Fields{0, 0xF001, {}, 0x0F}},
    {"white space before a field's digits", ": 100000000FF\n", RECORD_OK,
     Fields{0, 0, {0x00}, 0xFF}},
    {"longest record, 521 characters", longestLine + "\r\n", RECORD_OK,
     Fields{0, 0xFFFF, bytesFrom(0, 255), 0x82}},
    {"checksum one off", ":00000001FE\n", RECORD_ERROR_INVALID_RECORD, Fields{1, 0, {}, 0xFE}},
    {"data checksum one off", ":02010000214697\n", RECORD_ERROR_INVALID_RECORD,
     Fields{0, 0x0100, {0x21, 0x46}, 0x97}},
    {"LF only", "\n", RECORD_ERROR_BLANK_LINE, std::nullopt},
    {"CR LF only", "\r\n", RECORD_ERROR_BLANK_LINE, std::nullopt},
    {"NUL first", std::string("\0:00000001FF\n", 13), RECORD_ERROR_BLANK_LINE, std::nullopt},
    {"spaces", "           \n", RECORD_ERROR_INVALID_RECORD, std::nullopt},
    {"8 characters", ":0000000\n", RECORD_ERROR_INVALID_RECORD, std::nullopt},
    {"10 characters: short of the count", ":00000001F\n", RECORD_ERROR_INVALID_RECORD,
     std::nullopt},
    {"shorter than its count", ":0201000021469\n", RECORD_ERROR_INVALID_RECORD, std::nullopt},
    {"longest record less one character", longestLine.substr(0, 520) + "\n",
     RECORD_ERROR_INVALID_RECORD, std::nullopt},
    {"NUL ends the text",
     std::string(":0000000\0"
                 "1FF\n",
                 13),
     RECORD_ERROR_INVALID_RECORD, std::nullopt},
    {"leading space", " :00000001FF\n", RECORD_ERROR_INVALID_RECORD, std::nullopt},
    {"wrong start character", ";00000001FF\n", RECORD_ERROR_INVALID_RECORD, std::nullopt},
    {"S-Record", "S9030000FC\n", RECORD_ERROR_INVALID_RECORD, std::nullopt},
};

TEST(IHexRead, LinesGiveResultAndFields) {
    for (const ReadCase &c : readCases) {
        SCOPED_TRACE(c.what);
        File in = inputStream(c.line);
        ASSERT_NE(in, nullptr);
        IHexRecord rec = filledRecord<IHexRecord>(0x5A);
        EXPECT_EQ(Read_IHexRecord(&rec, in.get()), c.result);
        if (c.fields) expectFields(rec, *c.fields);
    }
}

// A count field with a minus sign would place the checksum before the line's start.
TEST(IHexRead, NegativeCountRefusedBeforeAnyDataPosition) {
    for (const char *line : {":-5000000\n", ":-1000000FF\n", ":-F000000\n", ":-2000000FFFF\n"}) {
        SCOPED_TRACE(line);
        File in = inputStream(line);
        IHexRecord rec = filledRecord<IHexRecord>(0x5A);
        const IHexRecord before = rec;
        EXPECT_EQ(Read_IHexRecord(&rec, in.get()), RECORD_ERROR_INVALID_RECORD);
        EXPECT_EQ(rec.dataLen, before.dataLen);
        EXPECT_EQ(rec.checksum, before.checksum);
        EXPECT_EQ(0, std::memcmp(rec.data, before.data, sizeof rec.data));
    }
}

// Whole inputs, one reader call after another, down to the end of the input.
struct SequenceCase {
    const char *what;
    std::string input;
    std::vector<int32_t> results;
};

const std::string eofRecord = ":00000001FF";

const std::vector<SequenceCase> sequenceCases = {
    {"empty input", "", {RECORD_ERROR_EOF, RECORD_ERROR_EOF}},
    {"last line without line end",
     ":02010000214696\n" + eofRecord,
     {RECORD_OK, RECORD_OK, RECORD_ERROR_EOF}},
    {"blank lines between records",
     "\n" + eofRecord + "\r\n\r\n\n" + eofRecord + "\n",
     {RECORD_ERROR_BLANK_LINE, RECORD_OK, RECORD_ERROR_BLANK_LINE, RECORD_ERROR_BLANK_LINE,
      RECORD_OK, RECORD_ERROR_EOF}},
    {"767 characters, then the line feed alone",
     eofRecord + std::string(756, 'x') + "\n",
     {RECORD_OK, RECORD_ERROR_BLANK_LINE, RECORD_ERROR_EOF}},
    {"767 characters, then CR LF",
     eofRecord + std::string(756, 'x') + "\r\n",
     {RECORD_OK, RECORD_ERROR_BLANK_LINE, RECORD_ERROR_EOF}},
    {"766 characters and CR: the CR counts among the 767",
     eofRecord + std::string(755, 'x') + "\r\n",
     {RECORD_OK, RECORD_ERROR_BLANK_LINE, RECORD_ERROR_EOF}},
    {"766 characters: one call",
     eofRecord + std::string(755, 'x') + "\n",
     {RECORD_OK, RECORD_ERROR_EOF}},
    {"overlong rest is invalid",
     eofRecord + std::string(757, 'x') + "\n",
     {RECORD_OK, RECORD_ERROR_INVALID_RECORD, RECORD_ERROR_EOF}},
    {"overlong rest is a record of its own",
     eofRecord + std::string(756, 'x') + ":00000006FA\n",
     {RECORD_OK, RECORD_OK, RECORD_ERROR_EOF}},
    {"two pieces of 767, then the rest",
     std::string(767, ' ') + std::string(767, 'y') + eofRecord,
     {RECORD_ERROR_INVALID_RECORD, RECORD_ERROR_INVALID_RECORD, RECORD_OK, RECORD_ERROR_EOF}},
};

TEST(IHexRead, InputsGiveResultsCallByCall) {
    for (const SequenceCase &c : sequenceCases) {
        SCOPED_TRACE(c.what);
        File in = inputStream(c.input);
        ASSERT_NE(in, nullptr);
        for (std::size_t call = 0; call < c.results.size(); ++call) {
            SCOPED_TRACE(call);
            IHexRecord rec;
            EXPECT_EQ(Read_IHexRecord(&rec, in.get()), c.results[call]);
        }
    }
}

TEST(IHexRead, NullArgumentsConsumeNothing) {
    File in = inputStream(":00000006FA\n:00000001FF\n");
    IHexRecord rec;
    EXPECT_EQ(Read_IHexRecord(nullptr, in.get()), RECORD_ERROR_INVALID_ARGUMENTS);
    EXPECT_EQ(Read_IHexRecord(&rec, nullptr), RECORD_ERROR_INVALID_ARGUMENTS);
    ASSERT_EQ(Read_IHexRecord(&rec, in.get()), RECORD_OK);
    EXPECT_EQ(rec.type, 6);
}

TEST(IHexRead, ReadFailureIsNotEndOfInput) {
    File in = failingReadStream();
    ASSERT_NE(in, nullptr);
    IHexRecord rec;
    EXPECT_EQ(Read_IHexRecord(&rec, in.get()), RECORD_ERROR_FILE);
}

// Builder.
TEST(IHexNew, LimitsOfLengthAndType) {
    const std::vector<uint8_t> data = bytesFrom(0x10, 257);
    struct Case {
        int32_t type;
        int32_t dataLen;
        int32_t result;
    };
    for (const Case &c : std::vector<Case>{{0, 0, RECORD_OK},
                                           {0, 256, RECORD_OK},
                                           {255, 1, RECORD_OK},
                                           {0, -1, RECORD_ERROR_INVALID_ARGUMENTS},
                                           {0, 257, RECORD_ERROR_INVALID_ARGUMENTS},
                                           {-1, 1, RECORD_ERROR_INVALID_ARGUMENTS},
                                           {256, 1, RECORD_ERROR_INVALID_ARGUMENTS}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", dataLen " << c.dataLen);
        IHexRecord rec = filledRecord<IHexRecord>(0xA5);
        const IHexRecord before = rec;
        ASSERT_EQ(New_IHexRecord(c.type, 0x4321, data.data(), c.dataLen, &rec), c.result);
        if (c.result == RECORD_OK) {
            EXPECT_EQ(rec.type, c.type);
            EXPECT_EQ(rec.address, 0x4321);
            EXPECT_EQ(rec.dataLen, c.dataLen);
            EXPECT_EQ(0, std::memcmp(rec.data, data.data(), static_cast<std::size_t>(c.dataLen)));
            EXPECT_EQ(rec.checksum, Checksum_IHexRecord(&rec));
        } else {
            EXPECT_EQ(0, std::memcmp(&rec, &before, sizeof rec));
        }
    }
    EXPECT_EQ(New_IHexRecord(0, 0, data.data(), 1, nullptr), RECORD_ERROR_INVALID_ARGUMENTS);
}

TEST(IHexNew, ChecksumWithoutData) {
    IHexRecord rec;
    ASSERT_EQ(New_IHexRecord(0x12, 0xABCD, nullptr, 0, &rec), RECORD_OK);
    EXPECT_EQ(rec.checksum, 0x76); // 0x100 - (0x12 + 0xAB + 0xCD) % 0x100
}

TEST(IHexChecksum, FullRecordAndStaleField) {
    IHexRecord rec;
    const std::vector<uint8_t> data = bytesFrom(0, 255);
    ASSERT_EQ(New_IHexRecord(0, 0xFFFF, data.data(), 255, &rec), RECORD_OK);
    EXPECT_EQ(rec.checksum, 0x82);
    rec.checksum = 0;
    EXPECT_EQ(Checksum_IHexRecord(&rec), 0x82); // the stored field plays no part
}

// Writer.
struct WriteCase {
    const char *what;
    int32_t type;
    uint16_t address;
    std::vector<uint8_t> data;
    std::string line;
};

const std::vector<WriteCase> writeCases = {
    {"two bytes", 0, 0x0100, {0x21, 0x46}, ":02010000214696\r\n"},
    {"four bytes", 0, 0x1234, {0x00, 0x30, 0x8A, 0x00}, ":0412340000308A00FC\r\n"},
    {"end of file", 1, 0, {}, ":00000001FF\r\n"},
    {"upper case, high type", 0xAB, 0xBEEF, {0xCD}, ":01BEEFABCDDA\r\n"},
    {"255 bytes", 0, 0xFFFF, bytesFrom(0, 255), longestLine + "\r\n"},
};

TEST(IHexWrite, RecordsGiveLines) {
    for (const WriteCase &c : writeCases) {
        SCOPED_TRACE(c.what);
        IHexRecord rec;
        ASSERT_EQ(New_IHexRecord(c.type, c.address, c.data.data(),
                                 static_cast<int32_t>(c.data.size()), &rec),
                  RECORD_OK);
        File out = outputStream();
        ASSERT_EQ(Write_IHexRecord(&rec, out.get()), RECORD_OK);
        EXPECT_EQ(writtenText(out.get()), c.line);
        // The line reads back as the same record.
        File in = inputStream(c.line);
        IHexRecord back;
        ASSERT_EQ(Read_IHexRecord(&back, in.get()), RECORD_OK);
        expectFields(back, Fields{c.type, c.address, c.data, rec.checksum});
    }
}

TEST(IHexWrite, WrongStoredChecksumIsWrittenCorrectly) {
    IHexRecord rec;
    const uint8_t data[] = {0x21, 0x46};
    ASSERT_EQ(New_IHexRecord(0, 0x0100, data, 2, &rec), RECORD_OK);
    rec.checksum = 0x11;
    File out = outputStream();
    ASSERT_EQ(Write_IHexRecord(&rec, out.get()), RECORD_OK);
    EXPECT_EQ(writtenText(out.get()), ":02010000214696\r\n");
}

TEST(IHexWrite, UnwritableRecordsWriteNothing) {
    struct Case {
        int32_t type;
        int32_t dataLen;
    };
    for (const Case &c : std::vector<Case>{{0, 256}, {0, -1}, {256, 0}, {-1, 0}, {0, 1 << 30}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", dataLen " << c.dataLen);
        IHexRecord rec = filledRecord<IHexRecord>(0);
        rec.type = c.type;
        rec.dataLen = c.dataLen;
        File out = outputStream();
        EXPECT_EQ(Write_IHexRecord(&rec, out.get()), RECORD_ERROR_INVALID_RECORD);
        EXPECT_EQ(writtenText(out.get()), "");
    }
}

TEST(IHexWrite, NullArguments) {
    IHexRecord rec;
    ASSERT_EQ(New_IHexRecord(1, 0, nullptr, 0, &rec), RECORD_OK);
    File out = outputStream();
    EXPECT_EQ(Write_IHexRecord(nullptr, out.get()), RECORD_ERROR_INVALID_ARGUMENTS);
    EXPECT_EQ(Write_IHexRecord(&rec, nullptr), RECORD_ERROR_INVALID_ARGUMENTS);
    EXPECT_EQ(writtenText(out.get()), "");
}

// A failing write ends the line with a file error; what went out before it stays.
TEST(IHexWrite, FailedWriteIsFileError) {
    IHexRecord rec;
    const uint8_t data[] = {0x21, 0x46};
    ASSERT_EQ(New_IHexRecord(0, 0x0100, data, 2, &rec), RECORD_OK);
    for (std::size_t accepted : {0u, 9u, 11u, 14u, 16u}) {
        SCOPED_TRACE(accepted);
        LimitedSink sink{"", accepted};
        File out = limitedWriteStream(&sink);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(Write_IHexRecord(&rec, out.get()), RECORD_ERROR_FILE);
        EXPECT_EQ(sink.text, std::string(":02010000214696\r\n").substr(0, accepted));
    }
    LimitedSink roomy{"", 17};
    File out = limitedWriteStream(&roomy);
    EXPECT_EQ(Write_IHexRecord(&rec, out.get()), RECORD_OK);
    EXPECT_EQ(roomy.text, ":02010000214696\r\n");
}

// Dump.
std::string dumpOf(const IHexRecord &rec) {
    testing::internal::CaptureStdout();
    Print_IHexRecord(&rec);
    return testing::internal::GetCapturedStdout();
}

TEST(IHexPrint, DumpText) {
    IHexRecord rec;
    const uint8_t data[] = {0x21, 0x46};
    ASSERT_EQ(New_IHexRecord(0, 0x0100, data, 2, &rec), RECORD_OK);
    EXPECT_EQ(dumpOf(rec), "Intel HEX8 Record Type: \t0\n"
                           "Intel HEX8 Record Address: \t0x0100\n"
                           "Intel HEX8 Record Data: \t{0x21, 0x46}\n"
                           "Intel HEX8 Record Checksum: \t0x96\n");

    ASSERT_EQ(New_IHexRecord(1, 0, nullptr, 0, &rec), RECORD_OK);
    rec.checksum = 0x0A; // the stored checksum is shown, not a fresh one
    EXPECT_EQ(dumpOf(rec), "Intel HEX8 Record Type: \t1\n"
                           "Intel HEX8 Record Address: \t0x0000\n"
                           "Intel HEX8 Record Data: \t{}\n"
                           "Intel HEX8 Record Checksum: \t0x0A\n");

    const uint8_t one[] = {0x07};
    ASSERT_EQ(New_IHexRecord(4, 0xBEEF, one, 1, &rec), RECORD_OK);
    rec.type = -2;
    EXPECT_EQ(dumpOf(rec), "Intel HEX8 Record Type: \t-2\n"
                           "Intel HEX8 Record Address: \t0xBEEF\n"
                           "Intel HEX8 Record Data: \t{0x07}\n"
                           "Intel HEX8 Record Checksum: \t0x47\n");
}

} // namespace
