// The lines the record readers take apart: one line at a time from a stream with fgets, or
// line after line out of a buffer of the reader's own. Knows nothing of the record formats.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "kestavo.h"
#include "records/recordfault.h"

// A line holds at most this many characters before its line feed, a carriage return
// included: 767 characters and the carriage return of a CR LF end. A longer line is one
// invalid record.
inline constexpr std::size_t maxLineBytes = maxRecordLineLength + 1;

// One line as the record readers see it: its characters without the line end.
struct recordLine {
    const char *text;
    std::size_t length;
};

// The line of the bytes before a line feed, or of the last bytes of the input where no line
// feed follows them. A carriage return before the line end belongs to the line end. In the
// last line, a NUL ends the line too: that line has always been read as a C string.
inline recordLine lineOf(const char *text, std::size_t bytes, bool lineFeedFollows) {
    if (!lineFeedFollows) {
        const void *nul = std::memchr(text, '\0', bytes);
        if (nul != nullptr) bytes = static_cast<std::size_t>(static_cast<const char *>(nul) - text);
    }
    if (bytes > 0 && text[bytes - 1] == '\r') --bytes;
    return {text, bytes};
}

// ---- One line from a stream ----

// Room for the longest line, its line feed and fgets' terminator.
inline constexpr int recordLineSize = static_cast<int>(maxLineBytes) + 2;

// Reads one line with fgets into buffer, and no more of the stream: this is how the record
// readers that take a FILE * read. A line that does not fit is one invalid record: the rest
// of it is read and dropped, so that the next call starts at the next line. Returns
// RECORD_OK with the line, RECORD_ERROR_INVALID_RECORD (the line too long, in *fault), and
// when nothing could be read RECORD_ERROR_EOF at the end of the input, else
// RECORD_ERROR_FILE.
inline int32_t readRecordLine(char (&buffer)[recordLineSize], std::FILE *in, recordLine &line,
                              recordFault *fault) {
    // fgets writes the last byte of the buffer only when the line fills it.
    buffer[recordLineSize - 1] = '#';
    if (std::fgets(buffer, recordLineSize, in) == nullptr) {
        return std::feof(in) ? RECORD_ERROR_EOF : RECORD_ERROR_FILE;
    }
    // fgets gives no length: the text ends at the first NUL, unless the line holds a NUL.
    const std::size_t text = std::strlen(buffer);
    if (text > 0 && buffer[text - 1] == '\n') {
        line = lineOf(buffer, text - 1, true);
        return RECORD_OK;
    }
    if (buffer[recordLineSize - 1] == '\0' && buffer[recordLineSize - 2] != '\n') {
        fault->kind = recordFaultKind::lineTooLong;
        char rest[recordLineSize];
        do {
            rest[recordLineSize - 1] = '#';
        } while (std::fgets(rest, recordLineSize, in) != nullptr &&
                 rest[recordLineSize - 1] == '\0' && rest[recordLineSize - 2] != '\n');
        return RECORD_ERROR_INVALID_RECORD;
    }
    if (std::feof(in) || std::ferror(in)) {
        line = lineOf(buffer, text, false); // the last line, without line feed
        return RECORD_OK;
    }
    // A NUL inside the line: fgets read on up to the line feed, the first one after the NUL.
    // What lies beyond it in the buffer was never written by this call.
    const auto *lineFeed =
        static_cast<const char *>(std::memchr(buffer + text, '\n', recordLineSize - text));
    line = lineFeed != nullptr ? lineOf(buffer, static_cast<std::size_t>(lineFeed - buffer), true)
                               : lineOf(buffer, text, false);
    return RECORD_OK;
}

// ---- Line after line from a buffer of its own ----

// How a recordInput reads its stream: in whole blocks, or one line at a time.
enum class inputReads { blocks, lines };

// Blocks for a regular file. Anything else, a pipe or a terminal, is read a line at a time:
// a block would wait for input that is not needed, after the end record, or never comes
// while the other end waits for the listing.
inline inputReads readsFor(std::FILE *in) {
    struct stat status;
    const int fd = fileno(in);
    return fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode) ? inputReads::blocks
                                                                         : inputReads::lines;
}

// Reads a stream in blocks with fread into a buffer of its own and hands out one line at a
// time where it lies in the buffer, without copying it. The bytes after the last whole line
// of a block, the start of a line no longer than the longest, move to just ahead of the
// place the next block goes, so that every block is read whole into the same place: a read
// as large as the stream's own buffer, or larger, goes straight into this one. A stream read
// a line at a time goes through readRecordLine. The lines and results are those of
// readRecordLine either way, call by call; only blocks read the stream ahead. A UTF-8
// byte-order mark, which some editors write at the start of a file, is passed over: read in
// blocks, the lines are those of the stream after it; read a line at a time, the first line
// loses it, and it counts towards that line's length.
class recordInput {
  public:
    static constexpr std::size_t blockSize = 16 * 1024;

    explicit recordInput(std::FILE *in) : recordInput(in, readsFor(in)) {}
    recordInput(std::FILE *in, inputReads reads) : in(in), reads(reads) {}
    recordInput(const recordInput &) = delete;
    recordInput &operator=(const recordInput &) = delete;

    // The next line, with the results of readRecordLine.
    int32_t readLine(recordLine &line, recordFault *fault) {
        if (reads == inputReads::lines) return readLineAlone(line, fault);
        for (;;) {
            const std::size_t bytes = end - start;
            const void *lineFeed = std::memchr(buffer + start, '\n', bytes);
            if (lineFeed != nullptr) {
                const auto length = static_cast<std::size_t>(static_cast<const char *>(lineFeed) -
                                                             (buffer + start));
                const std::size_t lineStart = start;
                start += length + 1;
                if (length > maxLineBytes) return lineTooLong(fault);
                line = lineOf(buffer + lineStart, length, true);
                return RECORD_OK;
            }
            if (bytes > maxLineBytes) return skipOverlongLine(fault);
            if (ended) return lastLine(line);
            fill();
        }
    }

    // The UTF-8 byte-order mark, EF BB BF.
    static constexpr char byteOrderMark[] = "\xEF\xBB\xBF";
    static constexpr std::size_t byteOrderMarkBytes = sizeof byteOrderMark - 1;

  private:
    // A line read alone with readRecordLine; the first loses a byte-order mark.
    int32_t readLineAlone(recordLine &line, recordFault *fault) {
        const int32_t result = readRecordLine(lineBuffer, in, line, fault);
        if (firstLine) {
            firstLine = false;
            if (result == RECORD_OK && line.length >= byteOrderMarkBytes &&
                std::memcmp(line.text, byteOrderMark, byteOrderMarkBytes) == 0) {
                line.text += byteOrderMarkBytes;
                line.length -= byteOrderMarkBytes;
            }
        }
        return result;
    }

    static constexpr std::size_t blockStart = maxLineBytes; // room for the start of a line

    std::FILE *in;
    inputReads reads;
    std::size_t start = blockStart; // the first byte not yet handed out
    std::size_t end = blockStart;   // past the last byte read
    bool ended = false;             // the stream gave less than asked: its end, or a read error
    bool failed = false;            // a read error, with the errno it set
    bool firstLine = true;          // nothing read yet
    int readErrno = 0;
    char buffer[blockStart + blockSize];
    char lineBuffer[recordLineSize]; // where a line read alone goes

    // Moves the bytes not yet handed out, at most blockStart of them, to just ahead of the
    // block, and reads the next block.
    void fill() {
        const std::size_t rest = end - start;
        std::memmove(buffer + blockStart - rest, buffer + start, rest);
        start = blockStart - rest;
        const std::size_t got = std::fread(buffer + blockStart, 1, blockSize, in);
        end = blockStart + got;
        if (firstLine) {
            // The first block: a byte-order mark at its start is passed over.
            firstLine = false;
            if (got >= byteOrderMarkBytes &&
                std::memcmp(buffer + blockStart, byteOrderMark, byteOrderMarkBytes) == 0)
                start += byteOrderMarkBytes;
        }
        if (got < blockSize) {
            ended = true;
            if (std::ferror(in)) {
                failed = true;
                readErrno = errno;
            }
        }
    }

    // The bytes after the last line feed. Lines ahead of a read error are handed out as
    // they are; the line it cuts short is lost, as fgets loses it.
    int32_t lastLine(recordLine &line) {
        if (failed) {
            errno = readErrno; // for the caller's message; writes since may have changed it
            return RECORD_ERROR_FILE;
        }
        if (start == end) return RECORD_ERROR_EOF;
        line = lineOf(buffer + start, end - start, false);
        start = end;
        return RECORD_OK;
    }

    // A line too long for any record: dropped up to its line feed, or to the end of the input.
    int32_t skipOverlongLine(recordFault *fault) {
        for (;;) {
            start = end;
            if (ended) return lineTooLong(fault);
            fill();
            const void *lineFeed = std::memchr(buffer + start, '\n', end - start);
            if (lineFeed != nullptr) {
                start = static_cast<std::size_t>(static_cast<const char *>(lineFeed) - buffer) + 1;
                return lineTooLong(fault);
            }
        }
    }

    static int32_t lineTooLong(recordFault *fault) {
        fault->kind = recordFaultKind::lineTooLong;
        return RECORD_ERROR_INVALID_RECORD;
    }
};
