// libFuzzer target: feeds the bytes as a stream to the S-Record reader, line by line, until
// the input is exhausted, and at the same time through a recordInput, which must read every
// line alike. Every record read is dumped, and every record whose address fits its type's
// field is built afresh from its fields, and written and read back: building and reading
// back must give the same fields again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "records/srecord.h"

namespace {

bool sameFields(const SRecord &a, const SRecord &b) {
    return a.type == b.type && a.address == b.address && a.dataLen == b.dataLen &&
           a.checksum == b.checksum &&
           std::memcmp(a.data, b.data, static_cast<std::size_t>(a.dataLen)) == 0;
}

void checkRoundTrip(const SRecord &rec) {
    if (rec.type < 0 || rec.type > 9 || rec.dataLen < 0 || rec.dataLen > 32) std::abort();
    Print_SRecord(&rec);
    SRecord built;
    int32_t result = New_SRecord(rec.type, rec.address, rec.data, rec.dataLen, &built);
    char line[100];
    std::FILE *out = fmemopen(line, sizeof line, "w");
    if (out == nullptr) return;
    int32_t written = Write_SRecord(&rec, out);
    std::fclose(out);
    // An address field written with a minus sign can leave bits above the field: such a
    // record is refused by the builder and the writer alike.
    if ((result == RECORD_OK) != (written == RECORD_OK)) std::abort();
    if (written != RECORD_OK) return;
    if (!sameFields(built, rec)) std::abort();
    std::FILE *in = fmemopen(line, std::strlen(line), "r");
    if (in == nullptr) return;
    SRecord back;
    int32_t read = Read_SRecord(&back, in);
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
        SRecord rec, buffered;
        recordFault fault, bufferedFault;
        for (;;) {
            int32_t result = Read_SRecord(&rec, in, &fault);
            if (Read_SRecord(&buffered, input, &bufferedFault) != result ||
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
