// The tests both record modules must pass, written once over a format: the reader over
// single lines and whole inputs, the builder, the writer and the dump. Each test file gives
// a format (its functions and its tables of cases) and instantiates the suite for it.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "record_streams.h"
#include "records/recordfault.h"
#include "records/recordinput.h"

// What a record holds, for both formats.
struct Fields {
    int32_t type;
    uint32_t address;
    std::vector<uint8_t> data;
    uint8_t checksum;
};

// One line, one call of the reader.
struct ReadCase {
    const char *what;
    std::string line;
    int32_t result;
    std::optional<Fields> fields =
        std::nullopt;        // what the record holds afterwards, where it matters
    std::string reason = ""; // why an invalid record is one
};

// Whole inputs, one reader call after another, down to the end of the input.
struct SequenceCase {
    const char *what;
    std::string input;
    std::vector<int32_t> results;
};

struct BuildCase {
    int32_t type;
    uint32_t address;
    int32_t dataLen;
    int32_t result;
};

struct WriteCase {
    const char *what;
    int32_t type;
    uint32_t address;
    std::vector<uint8_t> data;
    std::string line;
};

struct UnwritableCase {
    int32_t type;
    uint32_t address;
    int32_t dataLen;
};

struct DumpCase {
    int32_t type;
    uint32_t address;
    std::vector<uint8_t> data;
    uint8_t checksum;
    std::string text;
};

// A format gives: Record; read (from a stream), readFrom (from a recordInput), build, write,
// checksum and print, as its module names them;
// the tables readCases, sequenceCases, buildCases, writeCases, unwritableCases, dumpCases;
// twoRecords (a valid input of two records, the first of type firstType) and sampleLine,
// a valid line of type sampleType at sampleAddress with sampleData.
template <typename Format> class RecordModule : public testing::Test {};

TYPED_TEST_SUITE_P(RecordModule);

template <typename Record> void expectRecord(const Record &rec, const Fields &want) {
    EXPECT_EQ(rec.type, want.type);
    EXPECT_EQ(rec.address, want.address);
    ASSERT_EQ(rec.dataLen, static_cast<int32_t>(want.data.size()));
    EXPECT_EQ(std::vector<uint8_t>(rec.data, rec.data + rec.dataLen), want.data);
    EXPECT_EQ(rec.checksum, want.checksum);
}

// The two readers of a format, the one that reads a line of a stream and the one that reads
// the next line of a recordInput, run over the same cases: they must agree call by call.
enum class lineSource { stream, recordInput };

inline const char *nameOf(lineSource source) {
    return source == lineSource::stream ? "read from the stream" : "read from a recordInput";
}

// Reads records from one stream with the reader of source.
template <typename Format> struct recordReader {
    lineSource source;
    std::FILE *in;
    recordInput input{in};

    int32_t read(typename Format::Record *rec, recordFault *fault) {
        return source == lineSource::stream ? Format::read(rec, in, fault)
                                            : Format::readFrom(rec, input, fault);
    }
};

TYPED_TEST_P(RecordModule, EachLineReadsAsItsTableSays) {
    using Format = TypeParam;
    for (lineSource source : {lineSource::stream, lineSource::recordInput}) {
        for (const ReadCase &c : Format::readCases()) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << nameOf(source));
            File in = inputStream(c.line);
            ASSERT_NE(in, nullptr);
            recordReader<Format> reader{source, in.get()};
            auto rec = filledRecord<typename Format::Record>(0x5A);
            recordFault fault;
            EXPECT_EQ(reader.read(&rec, &fault), c.result);
            if (c.fields) expectRecord(rec, *c.fields);
            if (c.result == RECORD_ERROR_INVALID_RECORD)
                EXPECT_EQ(recordFaultReason(fault), c.reason);
            else
                EXPECT_EQ(fault.kind, recordFaultKind::none);
        }
    }
}

// Every input is read through streams of several buffer sizes, so that lines and overlong
// lines fall across the stream's refills in every way.
TYPED_TEST_P(RecordModule, InputsReadCallByCallWhateverTheStreamBuffer) {
    using Format = TypeParam;
    for (lineSource source : {lineSource::stream, lineSource::recordInput}) {
        for (const SequenceCase &c : Format::sequenceCases()) {
            for (std::size_t bufferSize : {1, 7, 64, 769, 770, 4096}) {
                SCOPED_TRACE(testing::Message() << c.what << ", stream buffer of " << bufferSize
                                                << ", " << nameOf(source));
                File in = inputStream(c.input);
                ASSERT_NE(in, nullptr);
                std::vector<char> buffer(bufferSize);
                ASSERT_EQ(std::setvbuf(in.get(), buffer.data(), _IOFBF, buffer.size()), 0);
                recordReader<Format> reader{source, in.get()};
                for (std::size_t call = 0; call < c.results.size(); ++call) {
                    SCOPED_TRACE(call);
                    typename Format::Record rec;
                    EXPECT_EQ(reader.read(&rec, nullptr), c.results[call]);
                }
            }
        }
    }
}

// A pipe is read as a file is: its end is the end of the input, not a failure.
TYPED_TEST_P(RecordModule, RecordsReadFromAPipe) {
    using Format = TypeParam;
    for (lineSource source : {lineSource::stream, lineSource::recordInput}) {
        SCOPED_TRACE(nameOf(source));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const std::string input = Format::twoRecords();
        ASSERT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
        close(fds[1]);
        File in(fdopen(fds[0], "r"));
        ASSERT_NE(in, nullptr);
        recordReader<Format> reader{source, in.get()};
        typename Format::Record rec;
        ASSERT_EQ(reader.read(&rec, nullptr), RECORD_OK);
        EXPECT_EQ(rec.type, Format::firstType);
        EXPECT_EQ(reader.read(&rec, nullptr), RECORD_OK);
        EXPECT_EQ(reader.read(&rec, nullptr), RECORD_ERROR_EOF);
    }
}

TYPED_TEST_P(RecordModule, NullArgumentsConsumeNothing) {
    using Format = TypeParam;
    File in = inputStream(Format::twoRecords());
    typename Format::Record rec;
    EXPECT_EQ(Format::read(nullptr, in.get(), nullptr), RECORD_ERROR_INVALID_ARGUMENTS);
    EXPECT_EQ(Format::read(&rec, nullptr, nullptr), RECORD_ERROR_INVALID_ARGUMENTS);
    ASSERT_EQ(Format::read(&rec, in.get(), nullptr), RECORD_OK);
    EXPECT_EQ(rec.type, Format::firstType);
}

TYPED_TEST_P(RecordModule, ReadFailureIsNotEndOfInput) {
    using Format = TypeParam;
    for (lineSource source : {lineSource::stream, lineSource::recordInput}) {
        SCOPED_TRACE(nameOf(source));
        File in = failingReadStream();
        ASSERT_NE(in, nullptr);
        recordReader<Format> reader{source, in.get()};
        typename Format::Record rec;
        EXPECT_EQ(reader.read(&rec, nullptr), RECORD_ERROR_FILE);
    }
}

TYPED_TEST_P(RecordModule, BuilderKeepsToItsLimitsAndLeavesARefusedRecordAlone) {
    using Format = TypeParam;
    const std::vector<uint8_t> data = bytesFrom(0x10, 300);
    for (const BuildCase &c : Format::buildCases()) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", address " << c.address
                                        << ", dataLen " << c.dataLen);
        auto rec = filledRecord<typename Format::Record>(0xA5);
        const auto before = rec;
        ASSERT_EQ(Format::build(c.type, c.address, data.data(), c.dataLen, &rec), c.result);
        if (c.result == RECORD_OK) {
            EXPECT_EQ(rec.type, c.type);
            EXPECT_EQ(rec.address, c.address);
            EXPECT_EQ(rec.dataLen, c.dataLen);
            EXPECT_EQ(0, std::memcmp(rec.data, data.data(), static_cast<std::size_t>(c.dataLen)));
            EXPECT_EQ(rec.checksum, Format::checksum(&rec));
        } else {
            EXPECT_EQ(0, std::memcmp(&rec, &before, sizeof rec));
        }
    }
    EXPECT_EQ(Format::build(1, 0, data.data(), 1, nullptr), RECORD_ERROR_INVALID_ARGUMENTS);
}

template <typename Format> typename Format::Record built(const Fields &fields) {
    typename Format::Record rec;
    EXPECT_EQ(Format::build(fields.type, fields.address, fields.data.data(),
                            static_cast<int32_t>(fields.data.size()), &rec),
              RECORD_OK);
    return rec;
}

TYPED_TEST_P(RecordModule, WrittenLinesReadBackAsTheSameRecord) {
    using Format = TypeParam;
    for (const WriteCase &c : Format::writeCases()) {
        SCOPED_TRACE(c.what);
        const auto rec = built<Format>(Fields{c.type, c.address, c.data, 0});
        File out = outputStream();
        ASSERT_EQ(Format::write(&rec, out.get()), RECORD_OK);
        EXPECT_EQ(writtenText(out.get()), c.line);
        File in = inputStream(c.line);
        typename Format::Record back;
        ASSERT_EQ(Format::read(&back, in.get(), nullptr), RECORD_OK);
        expectRecord(back, Fields{c.type, c.address, c.data, rec.checksum});
    }
}

TYPED_TEST_P(RecordModule, AWrongStoredChecksumIsWrittenCorrectly) {
    using Format = TypeParam;
    auto rec = built<Format>(Format::sampleRecord());
    rec.checksum = static_cast<uint8_t>(rec.checksum + 1);
    File out = outputStream();
    ASSERT_EQ(Format::write(&rec, out.get()), RECORD_OK);
    EXPECT_EQ(writtenText(out.get()), Format::sampleLine());
}

TYPED_TEST_P(RecordModule, UnwritableRecordsWriteNothing) {
    using Format = TypeParam;
    for (const UnwritableCase &c : Format::unwritableCases()) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", address " << c.address
                                        << ", dataLen " << c.dataLen);
        auto rec = filledRecord<typename Format::Record>(0);
        rec.type = c.type;
        rec.address = static_cast<decltype(rec.address)>(c.address);
        rec.dataLen = c.dataLen;
        File out = outputStream();
        EXPECT_EQ(Format::write(&rec, out.get()), RECORD_ERROR_INVALID_RECORD);
        EXPECT_EQ(writtenText(out.get()), "");
    }
}

TYPED_TEST_P(RecordModule, WriterRefusesNullArguments) {
    using Format = TypeParam;
    const auto rec = built<Format>(Format::sampleRecord());
    File out = outputStream();
    EXPECT_EQ(Format::write(nullptr, out.get()), RECORD_ERROR_INVALID_ARGUMENTS);
    EXPECT_EQ(Format::write(&rec, nullptr), RECORD_ERROR_INVALID_ARGUMENTS);
    EXPECT_EQ(writtenText(out.get()), "");
}

// A failing write ends the line with a file error; what went out before it stays.
TYPED_TEST_P(RecordModule, AFailedWriteIsAFileErrorAndKeepsWhatWentOut) {
    using Format = TypeParam;
    const auto rec = built<Format>(Format::sampleRecord());
    const std::string line = Format::sampleLine();
    for (std::size_t accepted = 0; accepted < line.size(); ++accepted) {
        SCOPED_TRACE(accepted);
        LimitedSink sink{"", accepted};
        File out = limitedWriteStream(&sink);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(Format::write(&rec, out.get()), RECORD_ERROR_FILE);
        EXPECT_EQ(sink.text, line.substr(0, accepted));
    }
    LimitedSink roomy{"", line.size()};
    File out = limitedWriteStream(&roomy);
    EXPECT_EQ(Format::write(&rec, out.get()), RECORD_OK);
    EXPECT_EQ(roomy.text, line);
}

// The dump shows the fields as they are stored, the checksum too, not a fresh one.
TYPED_TEST_P(RecordModule, DumpShowsTheStoredFields) {
    using Format = TypeParam;
    for (const DumpCase &c : Format::dumpCases()) {
        SCOPED_TRACE(c.text);
        auto rec = filledRecord<typename Format::Record>(0);
        rec.type = c.type;
        rec.address = static_cast<decltype(rec.address)>(c.address);
        rec.dataLen = static_cast<int32_t>(c.data.size());
        if (!c.data.empty()) std::memcpy(rec.data, c.data.data(), c.data.size());
        rec.checksum = c.checksum;
        testing::internal::CaptureStdout();
        Format::print(&rec);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
    }
}

REGISTER_TYPED_TEST_SUITE_P(RecordModule, EachLineReadsAsItsTableSays,
                            InputsReadCallByCallWhateverTheStreamBuffer, RecordsReadFromAPipe,
                            NullArgumentsConsumeNothing, ReadFailureIsNotEndOfInput,
                            BuilderKeepsToItsLimitsAndLeavesARefusedRecordAlone,
                            WrittenLinesReadBackAsTheSameRecord,
                            AWrongStoredChecksumIsWrittenCorrectly, UnwritableRecordsWriteNothing,
                            WriterRefusesNullArguments, AFailedWriteIsAFileErrorAndKeepsWhatWentOut,
                            DumpShowsTheStoredFields);
