// A stream that takes the first `limit` characters written to it and refuses the rest, for
// the tests of a listing cut short by its output.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>

struct LimitedSink {
    std::size_t limit;
    std::string accepted;
};

inline ssize_t limitedWrite(void *cookie, const char *data, std::size_t size) {
    auto *sink = static_cast<LimitedSink *>(cookie);
    const std::size_t taken = std::min(size, sink->limit - sink->accepted.size());
    sink->accepted.append(data, taken);
    return static_cast<ssize_t>(taken); // fewer than size: the stream reports a failed write
}

// An unbuffered stream into sink, as the program's listing stream is; null where it cannot
// be opened.
inline std::FILE *limitedStream(LimitedSink &sink) {
    std::FILE *out =
        fopencookie(&sink, "w", cookie_io_functions_t{nullptr, limitedWrite, nullptr, nullptr});
    if (out != nullptr) std::setvbuf(out, nullptr, _IONBF, 0);
    return out;
}
