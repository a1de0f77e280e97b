// Intel HEX8 records: read, build, write, dump, checksum. Knows nothing of PIC words.
#pragma once

#include <cstdint>
#include <cstdio>

#include "kestavo.h"
#include "records/recordfault.h"
#include "records/recordinput.h"

struct IHexRecord {
    uint16_t address;
    uint8_t data[256];
    int32_t dataLen;
    int32_t type;
    uint8_t checksum;
};

int32_t New_IHexRecord(int32_t type, uint16_t address, const uint8_t *data, int32_t dataLen,
                       IHexRecord *ihexRecord);
// Reads one line of the stream, and no more of it. Where it is no valid record, *fault
// (when given) says why.
int32_t Read_IHexRecord(IHexRecord *ihexRecord, std::FILE *in, recordFault *fault = nullptr);
// The same for the next line of input, which reads the stream ahead in large blocks: the
// reader for a whole input.
int32_t Read_IHexRecord(IHexRecord *ihexRecord, recordInput &input, recordFault *fault = nullptr);
int32_t Write_IHexRecord(const IHexRecord *ihexRecord, std::FILE *out);
void Print_IHexRecord(const IHexRecord *ihexRecord);
uint8_t Checksum_IHexRecord(const IHexRecord *ihexRecord);
