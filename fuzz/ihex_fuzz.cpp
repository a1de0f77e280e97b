// libFuzzer target: feeds the bytes as a stream to the Intel HEX reader, line by line, until
// the input is exhausted, and at the same time through a recordInput, which must read every
// line alike. Every record read is built afresh from its fields and dumped, and written and
// read back: building and reading back must give the same fields again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "record_fuzz.h"
#include "records/ihex.h"

namespace {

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
    return fuzzRecordReader<IHexRecord>(data, size, Read_IHexRecord, Read_IHexRecord,
                                        checkRoundTrip);
}
