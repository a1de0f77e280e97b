// Motorola S-Records: read, build, write, dump, checksum. Knows nothing of PIC words.
#pragma once

#include <cstdint>
#include <cstdio>

#include "kestavo.h"
#include "records/recordfault.h"
#include "records/recordinput.h"

struct SRecord {
    uint32_t address;
    uint8_t data[32];
    int32_t dataLen;
    int32_t type;
    uint8_t checksum;
};

int32_t New_SRecord(int32_t type, uint32_t address, const uint8_t *data, int32_t dataLen,
                    SRecord *srec);
// Reads one line of the stream, and no more of it. Where it is no valid record, *fault
// (when given) says why.
int32_t Read_SRecord(SRecord *srec, std::FILE *in, recordFault *fault = nullptr);
// The same for the next line of input, which reads the stream ahead in large blocks: the
// reader for a whole input.
int32_t Read_SRecord(SRecord *srec, recordInput &input, recordFault *fault = nullptr);
int32_t Write_SRecord(const SRecord *srec, std::FILE *out);
void Print_SRecord(const SRecord *srec);
uint8_t Checksum_SRecord(const SRecord *srec);
