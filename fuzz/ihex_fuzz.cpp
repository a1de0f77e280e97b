// libFuzzer target: feeds the bytes as a stream to the Intel HEX reader, line by line, until
// the input is exhausted, and at the same time through a recordInput, which must read every
// line alike. Every record read is built afresh from its fields and dumped, and written and
// read back: building and reading back must give the same fields again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "records/ihex.h"

namespace {

bool sameFields(const IHexRecord &a, const IHexRecord &b) {
    return a.type == b.type && a.address == b.address && a.dataLen == b.dataLen &&
           a.checksum == b.checksum &&
           std::memcmp(a.data, b.data, static_cast<std::size_t>(a.dataLen)) == 0;
}

void checkRoundTrip(const IHexRecord &rec) {
    if (rec.dataLen < 0 || rec.dataLen > 255) std::abort();
    Print_IHexRecord(&rec);
    IHexRecord built;
    int32_t result = New_IHexRecord(rec.type, rec.address, rec.data, rec.dataLen, &built);
    if (result == RECORD_OK ? !sameFields(built, rec) : rec.type >= 0 && rec.type <= 255)
        std::abort();
    char line[600];
    std::FILE *out = fmemopen(line, sizeof line, "w");
    if (out == nullptr) return;
    int32_t written = Write_IHexRecord(&rec, out);
    std::fclose(out);
    if (written != RECORD_OK) {
        // Only a type that its two-digit field cannot hold is refused.
        if (rec.type >= 0 && rec.type <= 255) std::abort();
        return;
    }
    std::FILE *in = fmemopen(line, std::strlen(line), "r");
    if (in == nullptr) return;
    IHexRecord back;
    int32_t read = Read_IHexRecord(&back, in);
    std::fclose(in);
    if (read != RECORD_OK || !sameFields(back, rec)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    std::vector<char> bytes(data, data + size);
    std::FILE *in = fmemopen(bytes.data(), bytes.size(), "r");
    std::FILE *again = fmemopen(bytes.data(), bytes.size(), "r");
    if (in != nullptr && again != nullptr) {
        // The reader of a whole input must read every line as the one-line reader does.
        recordInput input(again, inputReads::blocks);
        IHexRecord rec, buffered;
        recordFault fault, bufferedFault;
        for (;;) {
            int32_t result = Read_IHexRecord(&rec, in, &fault);
            if (Read_IHexRecord(&buffered, input, &bufferedFault) != result ||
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
