// The line readers: one line of a stream with fgets, and line after line from the buffer of
// a recordInput. Both must give the same lines and results, call by call, wherever the
// lines fall in the buffers.
#include "records/recordinput.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "record_streams.h"

namespace {

using namespace std::string_literals;

// What one call gives: its result and, for RECORD_OK, the line's text.
struct lineRead {
    int32_t result;
    std::string text = "";

    bool operator==(const lineRead &) const = default;
};

void PrintTo(const lineRead &read, std::ostream *os) {
    *os << "{" << read.result << ", \"" << read.text.size()
        << " characters: " << read.text.substr(0, 40) << "\"}";
}

const lineRead endOfInput{RECORD_ERROR_EOF};
const lineRead tooLong{RECORD_ERROR_INVALID_RECORD};
const lineRead readError{RECORD_ERROR_FILE};

lineRead resultOf(int32_t result, const recordLine &line, const recordFault &fault) {
    if (result == RECORD_ERROR_INVALID_RECORD) {
        EXPECT_EQ(fault.kind, recordFaultKind::lineTooLong);
    }
    if (result != RECORD_OK) return {result};
    return {result, std::string(line.text, line.length)};
}

// Every call up to the end of the input or a read error, with the one-line reader.
std::vector<lineRead> streamLines(std::FILE *in) {
    std::vector<lineRead> reads;
    for (;;) {
        char buffer[recordLineSize];
        recordLine line{};
        recordFault fault;
        reads.push_back(resultOf(readRecordLine(buffer, in, line, &fault), line, fault));
        if (reads.back().result == RECORD_ERROR_EOF || reads.back().result == RECORD_ERROR_FILE)
            return reads;
    }
}

// The same with a recordInput.
std::vector<lineRead> bufferedLines(std::FILE *in) {
    std::vector<lineRead> reads;
    recordInput input(in, inputReads::blocks);
    for (;;) {
        recordLine line{};
        recordFault fault;
        reads.push_back(resultOf(input.readLine(line, &fault), line, fault));
        if (reads.back().result == RECORD_ERROR_EOF || reads.back().result == RECORD_ERROR_FILE)
            return reads;
    }
}

struct linesCase {
    const char *what;
    std::string input;
    std::vector<lineRead> reads;
};

const std::string longest = std::string(maxRecordLineLength, 'y');

const std::vector<linesCase> linesCases = {
    {"empty input", "", {endOfInput}},
    {"line feeds", "ab\ncd\n", {{0, "ab"}, {0, "cd"}, endOfInput}},
    {"CR LF", "ab\r\ncd\r\n", {{0, "ab"}, {0, "cd"}, endOfInput}},
    {"blank lines", "\n\r\n\n", {{0, ""}, {0, ""}, {0, ""}, endOfInput}},
    {"last line without line feed", "ab\ncd", {{0, "ab"}, {0, "cd"}, endOfInput}},
    {"carriage return at the end of the input", "ab\r", {{0, "ab"}, endOfInput}},
    {"carriage returns alone end no line", "a\rb\rc\r", {{0, "a\rb\rc"}, endOfInput}},
    {"carriage return inside a CR LF line", "a\rb\r\n", {{0, "a\rb"}, endOfInput}},
    {"NUL inside a line", "ab\0cd\nef\n"s, {{0, "ab\0cd"s}, {0, "ef"}, endOfInput}},
    {"NUL ends the last line", "ab\ncd\0ef"s, {{0, "ab"}, {0, "cd"}, endOfInput}},
    {"NUL after a carriage return in the last line", "cd\r\0ef"s, {{0, "cd"}, endOfInput}},
    {"767 characters and CR LF", longest + "\r\nnext\n", {{0, longest}, {0, "next"}, endOfInput}},
    {"768 characters and LF fit too",
     longest + "y\nnext\n",
     {{0, longest + "y"}, {0, "next"}, endOfInput}},
    {"768 characters at the end of the input", longest + "y", {{0, longest + "y"}, endOfInput}},
    {"768 characters and CR LF", longest + "y\r\nnext\n", {tooLong, {0, "next"}, endOfInput}},
    {"769 characters and LF", longest + "yy\nnext\n", {tooLong, {0, "next"}, endOfInput}},
    {"769 characters at the end of the input", longest + "yy", {tooLong, endOfInput}},
    {"1536 characters", std::string(1536, 'x') + "\r\nnext", {tooLong, {0, "next"}, endOfInput}},
    {"a record inside an overlong line is not read",
     longest + ":00000001FF" + std::string(2000, ' ') + "\n:00000001FF\n",
     {tooLong, {0, ":00000001FF"}, endOfInput}},
    {"overlong last line", "ab\n" + std::string(5000, 'x'), {{0, "ab"}, tooLong, endOfInput}},
};

TEST(LineReaders, GiveTheLinesOfTheTable) {
    for (const linesCase &c : linesCases) {
        for (std::size_t bufferSize : {1, 64, 4096}) {
            SCOPED_TRACE(testing::Message() << c.what << ", stream buffer of " << bufferSize);
            File in = inputStream(c.input);
            ASSERT_NE(in, nullptr);
            std::vector<char> buffer(bufferSize);
            ASSERT_EQ(std::setvbuf(in.get(), buffer.data(), _IOFBF, buffer.size()), 0);
            EXPECT_EQ(streamLines(in.get()), c.reads);
        }
        SCOPED_TRACE(testing::Message() << c.what << ", recordInput");
        File in = inputStream(c.input);
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(bufferedLines(in.get()), c.reads);
    }
}

// The recordInput's first block ends after blockSize bytes: a line that starts d bytes before it
// is cut by the refill at every place, between its carriage return and line feed too.
TEST(RecordInput, ALineAcrossTheRefillIsOneLine) {
    const std::string record = ":10000000000102030405060708090A0B0C0D0E0F78";
    for (std::size_t d = 0; d <= record.size() + 3; ++d) {
        SCOPED_TRACE(testing::Message() << "the line starts " << d << " bytes before the refill");
        const std::size_t blankLines = recordInput::blockSize - d;
        File in = inputStream(std::string(blankLines, '\n') + record + "\r\nnext\n");
        ASSERT_NE(in, nullptr);
        const std::vector<lineRead> reads = bufferedLines(in.get());
        ASSERT_EQ(reads.size(), blankLines + 3);
        EXPECT_EQ(reads[blankLines - 1], (lineRead{0, ""}));
        EXPECT_EQ(reads[blankLines], (lineRead{0, record}));
        EXPECT_EQ(reads[blankLines + 1], (lineRead{0, "next"}));
    }
}

// An overlong line is dropped up to its line feed however many refills that takes; the
// reads end as the table says, and as the one-line reader's do.
TEST(RecordInput, AnOverlongLineAcrossTheRefillsIsOneLine) {
    const std::size_t block = recordInput::blockSize;
    const std::vector<linesCase> cases = {
        {"across one refill",
         std::string(block - 100, '\n') + std::string(2000, 'x') + "\nnext\n",
         {{0, ""}, tooLong, {0, "next"}, endOfInput}},
        {"longer than the buffer",
         "ab\n" + std::string(3 * block, 'x') + "\r\nnext",
         {{0, "ab"}, tooLong, {0, "next"}, endOfInput}},
        {"longer than the buffer at the end of the input",
         "ab\n" + std::string(3 * block, 'x'),
         {{0, "ab"}, tooLong, endOfInput}},
        {"two of them, one after the other",
         std::string(block - 1000, 'x') + "\n" + std::string(block - 1, 'x') + "\nnext\n",
         {tooLong, tooLong, {0, "next"}, endOfInput}},
    };
    for (const linesCase &c : cases) {
        SCOPED_TRACE(c.what);
        File in = inputStream(c.input), again = inputStream(c.input);
        ASSERT_NE(in, nullptr);
        const std::vector<lineRead> reads = bufferedLines(in.get());
        ASSERT_GE(reads.size(), c.reads.size());
        EXPECT_EQ(
            std::vector<lineRead>(reads.end() - static_cast<long>(c.reads.size()), reads.end()),
            c.reads);
        EXPECT_EQ(reads, streamLines(again.get()));
    }
}

// Many records of every length, with either line end, blank and broken lines between them,
// over several buffers: the lines of a recordInput are those of the one-line reader.
TEST(RecordInput, ManyLinesOverSeveralBuffersAsTheOneLineReaderReadsThem) {
    std::string input;
    for (int i = 0; i < 5000; ++i) {
        input +=
            ':' + std::string(static_cast<std::size_t>(i * 7 % 90), "0123456789ABCDEF"[i % 16]);
        input += i % 3 == 0 ? "\r\n" : "\n";
        if (i % 17 == 0) input += "\n";
        if (i % 101 == 0) input += std::string(800 + i % 50, 'z') + "\n";
        if (i % 211 == 0) input += "a\0b\r\n"s;
    }
    input += "end";
    File in = inputStream(input), again = inputStream(input);
    ASSERT_NE(in, nullptr);
    const std::vector<lineRead> reads = bufferedLines(in.get());
    EXPECT_GT(input.size(), 4 * recordInput::blockSize);
    EXPECT_EQ(reads, streamLines(again.get()));
    ASSERT_GE(reads.size(), 2u);
    EXPECT_EQ(reads[reads.size() - 2], (lineRead{0, "end"}));
}

// A stream that gives its text and then fails every read with EIO.
struct failingAfterText {
    std::string text;
    std::size_t at = 0;
};

File failingAfter(failingAfterText *source) {
    cookie_io_functions_t io{};
    io.read = [](void *cookie, char *buf, size_t size) -> ssize_t {
        auto *s = static_cast<failingAfterText *>(cookie);
        if (s->at == s->text.size()) {
            errno = EIO;
            return -1;
        }
        const std::size_t n = std::min(size, s->text.size() - s->at);
        s->text.copy(buf, n, s->at);
        s->at += n;
        return static_cast<ssize_t>(n);
    };
    return File(fopencookie(source, "r", io));
}

// The lines ahead of a read error are read; the line it cuts short is lost, and the error
// keeps its errno for the message, whatever changed errno since.
TEST(RecordInput, AReadErrorAfterLinesKeepsTheLinesAndItsErrno) {
    failingAfterText text{"ab\ncd\nef"};
    File in = failingAfter(&text);
    ASSERT_NE(in, nullptr);
    recordInput input(in.get(), inputReads::blocks);
    recordLine line{};
    recordFault fault;
    ASSERT_EQ(input.readLine(line, &fault), RECORD_OK);
    EXPECT_EQ(std::string(line.text, line.length), "ab");
    errno = 0;
    ASSERT_EQ(input.readLine(line, &fault), RECORD_OK);
    EXPECT_EQ(std::string(line.text, line.length), "cd");
    errno = ENOSPC; // as a failed write of the listing would leave it
    EXPECT_EQ(input.readLine(line, &fault), RECORD_ERROR_FILE);
    EXPECT_EQ(errno, EIO);

    failingAfterText same{"ab\ncd\nef"};
    File again = failingAfter(&same);
    EXPECT_EQ(streamLines(again.get()), (std::vector<lineRead>{{0, "ab"}, {0, "cd"}, readError}));
}

// The type detection reads the first character and puts it back: the first line is whole.
TEST(RecordInput, ACharacterPutBackIsReadFirst) {
    File in = inputStream("S9030000FC\n");
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(std::fgetc(in.get()), 'S');
    ASSERT_EQ(std::ungetc('S', in.get()), 'S');
    EXPECT_EQ(bufferedLines(in.get()), (std::vector<lineRead>{{0, "S9030000FC"}, endOfInput}));
}

TEST(RecordInput, ReadsARegularFileInBlocksAndAnythingElseALineAtATime) {
    File file = inputStream("S9030000FC\n");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(readsFor(file.get()), inputReads::blocks);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    File pipeEnd(fdopen(fds[0], "r"));
    close(fds[1]);
    ASSERT_NE(pipeEnd, nullptr);
    EXPECT_EQ(readsFor(pipeEnd.get()), inputReads::lines);
    char text[] = "S9030000FC\n";
    File memory(fmemopen(text, sizeof text - 1, "r"));
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(readsFor(memory.get()), inputReads::lines);
}

// Lines written into a pipe that stays open are read as they come: the reader takes the
// first line without waiting for more input, which a block would, and the second when it
// comes. The pipe does not block, so that a reader that waits fails here, with the error of
// a read that found nothing, instead of hanging.
TEST(RecordInput, ReadsTheLinesOfAPipeThatStaysOpenAsTheyCome) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    File in(fdopen(fds[0], "r"));
    ASSERT_NE(in, nullptr);
    recordInput input(in.get());
    recordLine line{};
    recordFault fault;
    for (const std::string text : {":0100000055AA", ":00000001FF"}) {
        const std::string written = text + "\n";
        ASSERT_EQ(write(fds[1], written.data(), written.size()),
                  static_cast<ssize_t>(written.size()));
        ASSERT_EQ(input.readLine(line, &fault), RECORD_OK);
        EXPECT_EQ(std::string(line.text, line.length), text);
    }
    close(fds[1]);
}

} // namespace
