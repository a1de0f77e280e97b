// libFuzzer target: feeds the bytes as a stream to the S-Record reader, line by line, until
// the input is exhausted, and at the same time through a recordInput, which must read every
// line alike. Every record read is dumped, and every record whose address fits its type's
// field is built afresh from its fields, and written and read back: building and reading
// back must give the same fields again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "record_fuzz.h"
#include "records/srecord.h"

namespace {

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
    return fuzzRecordReader<SRecord>(data, size, Read_SRecord, Read_SRecord, checkRoundTrip);
}
