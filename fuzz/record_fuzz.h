// What the record readers' libFuzzer targets share: the bytes fed as a stream to a reader's
// one-line Read_ function and at the same time through a recordInput, which must read every
// line alike, and each record read handed to the target's own round trip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "records/recordfault.h"
#include "records/recordinput.h"

// Whether two records of one format hold the same fields.
template <typename Record> bool sameFields(const Record &a, const Record &b) {
    return a.type == b.type && a.address == b.address && a.dataLen == b.dataLen &&
           a.checksum == b.checksum &&
           std::memcmp(a.data, b.data, static_cast<std::size_t>(a.dataLen)) == 0;
}

// Reads the bytes line by line until the input is exhausted, with readLine and with
// readBuffered on the same bytes, and aborts where the two differ in result, fault or
// record. Every record read goes to checkRoundTrip.
template <typename Record>
int fuzzRecordReader(const uint8_t *data, std::size_t size,
                     int32_t (*readLine)(Record *, std::FILE *, recordFault *),
                     int32_t (*readBuffered)(Record *, recordInput &, recordFault *),
                     void (*checkRoundTrip)(const Record &)) {
    if (size == 0) return 0;
    std::vector<char> bytes(data, data + size);
    // A byte-order mark at the start is the whole-input reader's to pass over: the one-line
    // reader reads the bytes after it.
    const std::size_t mark =
        size >= recordInput::byteOrderMarkBytes &&
                std::memcmp(data, recordInput::byteOrderMark, recordInput::byteOrderMarkBytes) == 0
            ? recordInput::byteOrderMarkBytes
            : 0;
    std::FILE *in = fmemopen(bytes.data() + mark, bytes.size() - mark, "r");
    std::FILE *again = fmemopen(bytes.data(), bytes.size(), "r");
    if (in != nullptr && again != nullptr) {
        // The reader of a whole input must read every line as the one-line reader does.
        recordInput input(again, inputReads::blocks);
        Record rec, buffered;
        recordFault fault, bufferedFault;
        for (;;) {
            int32_t result = readLine(&rec, in, &fault);
            if (readBuffered(&buffered, input, &bufferedFault) != result ||
                recordFaultReason(bufferedFault) != recordFaultReason(fault) ||
                (result == RECORD_OK && !sameFields(buffered, rec)))
                std::abort();
            if (result == RECORD_ERROR_EOF || result == RECORD_ERROR_FILE) break;
            if (result == RECORD_OK) checkRoundTrip(rec);
        }
    }
    if (in != nullptr) std::fclose(in);
    if (again != nullptr) std::fclose(again);
    return 0;
}
