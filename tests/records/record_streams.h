// Helpers of the record tests: streams from and into strings, streams that fail, and
// record fixtures.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

struct FileCloser {
    void operator()(std::FILE *f) const {
        if (f != nullptr) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A stream holding exactly text (NUL bytes included), read from its start.
inline File inputStream(const std::string &text) {
    File f(std::tmpfile());
    if (f == nullptr) return f;
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), f.get());
    std::rewind(f.get());
    return f;
}

// An empty stream to write into; its text is taken with writtenText.
inline File outputStream() {
    return File(std::tmpfile());
}

inline std::string writtenText(std::FILE *f) {
    std::fflush(f);
    long size = std::ftell(f);
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    std::rewind(f);
    if (!text.empty() && std::fread(text.data(), 1, text.size(), f) != text.size()) text.clear();
    return text;
}

// A stream whose every read fails, as a broken device or pipe does.
inline File failingReadStream() {
    cookie_io_functions_t io{};
    io.read = [](void *, char *, size_t) -> ssize_t { return -1; };
    return File(fopencookie(nullptr, "r", io));
}

// An unbuffered stream that takes the first `accepted` characters into *sink and then
// fails every write.
struct LimitedSink {
    std::string text;
    std::size_t accepted;
};

inline File limitedWriteStream(LimitedSink *sink) {
    cookie_io_functions_t io{};
    io.write = [](void *cookie, const char *buf, size_t size) -> ssize_t {
        auto *s = static_cast<LimitedSink *>(cookie);
        std::size_t room = s->accepted - s->text.size();
        if (room == 0) return -1;
        std::size_t taken = size < room ? size : room;
        s->text.append(buf, taken);
        return static_cast<ssize_t>(taken);
    };
    File f(fopencookie(sink, "w", io));
    if (f != nullptr) std::setvbuf(f.get(), nullptr, _IONBF, 0);
    return f;
}

// Bytes first, first + 1, ... (wrapping), count of them.
inline std::vector<uint8_t> bytesFrom(uint8_t first, std::size_t count) {
    std::vector<uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

// The bytes as upper-case hex digits, two a byte.
inline std::string hexOf(const std::vector<uint8_t> &bytes) {
    std::string text;
    char digits[3];
    for (uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        text += digits;
    }
    return text;
}

// A record with every byte set to fill, so that a field a call did not write shows.
template <typename Record> Record filledRecord(uint8_t fill) {
    Record rec;
    std::memset(&rec, fill, sizeof rec);
    return rec;
}

// The fields a record must hold, compared one by one.
template <typename Record, typename Fields>
void expectFields(const Record &rec, const Fields &want) {
    EXPECT_EQ(rec.type, want.type);
    EXPECT_EQ(rec.address, want.address);
    ASSERT_EQ(rec.dataLen, static_cast<int32_t>(want.data.size()));
    EXPECT_EQ(std::vector<uint8_t>(rec.data, rec.data + rec.dataLen), want.data);
    EXPECT_EQ(rec.checksum, want.checksum);
}
