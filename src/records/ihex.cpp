// Intel HEX8 records: one text line each, ":" count address type data checksum.
#include "records/ihex.h"

#include <cstddef>
#include <cstring>

#include "records/hexfield.h"

namespace {

constexpr int32_t maxBuildDataLen = 256; // what the record holds
constexpr int32_t maxLineDataLen = 255;  // what a two-digit count field can say

constexpr std::size_t minLineLen = 11; // start character, count, address, type and checksum

// The fields of a line that is not blank, in their order, each byte added to the sum as it
// is read: the sum of a valid line, checksum included, is 0 modulo 256.
bool readFields(hexFieldScanner &scan, IHexRecord *rec) {
    scan.minLength = minLineLen;
    if (!scan.startCharacter(':')) return false;
    uint8_t count;
    if (!scan.byte(count)) return false;
    scan.fault->count = count;
    scan.minLength = static_cast<uint32_t>(minLineLen + 2 * count);
    uint8_t addressAndType[3];
    if (!scan.bytes(addressAndType, 3) || !scan.bytes(rec->data, count)) return false;
    const uint8_t needed = static_cast<uint8_t>(0x100u - (scan.sum & 0xFFu));
    uint8_t checksum;
    if (!scan.byte(checksum) || !scan.lineEnds()) return false;

    rec->address = static_cast<uint16_t>(addressAndType[0] << 8 | addressAndType[1]);
    // Any type is taken: which types matter is the caller's business.
    rec->type = addressAndType[2];
    rec->dataLen = count;
    rec->checksum = checksum;
    if (checksum != needed) return scan.checksumMismatch(checksum, needed);
    return true;
}

} // namespace

int32_t New_IHexRecord(int32_t type, uint16_t address, const uint8_t *data, int32_t dataLen,
                       IHexRecord *ihexRecord) {
    if (ihexRecord == nullptr || dataLen < 0 || dataLen > maxBuildDataLen || type < 0 ||
        type > 255) {
        return RECORD_ERROR_INVALID_ARGUMENTS;
    }
    ihexRecord->type = type;
    ihexRecord->address = address;
    if (dataLen > 0) {
        std::memcpy(ihexRecord->data, data, static_cast<std::size_t>(dataLen));
    }
    ihexRecord->dataLen = dataLen;
    ihexRecord->checksum = Checksum_IHexRecord(ihexRecord);
    return RECORD_OK;
}

int32_t Read_IHexRecord(IHexRecord *ihexRecord, std::FILE *in, recordFault *fault) {
    return readRecord<readFields>(ihexRecord, in, fault);
}

int32_t Read_IHexRecord(IHexRecord *ihexRecord, recordInput &input, recordFault *fault) {
    return readRecord<readFields>(ihexRecord, input, fault);
}

int32_t Write_IHexRecord(const IHexRecord *ihexRecord, std::FILE *out) {
    if (ihexRecord == nullptr || out == nullptr) {
        return RECORD_ERROR_INVALID_ARGUMENTS;
    }
    // Only what fits the two-digit count and type fields can be written as a line.
    if (ihexRecord->dataLen < 0 || ihexRecord->dataLen > maxLineDataLen || ihexRecord->type < 0 ||
        ihexRecord->type > 255) {
        return RECORD_ERROR_INVALID_RECORD;
    }

    if (std::fprintf(out, "%c%2.2X%2.4X%2.2X", ':', static_cast<unsigned>(ihexRecord->dataLen),
                     static_cast<unsigned>(ihexRecord->address),
                     static_cast<unsigned>(ihexRecord->type)) < 0) {
        return RECORD_ERROR_FILE;
    }
    for (int32_t i = 0; i < ihexRecord->dataLen; ++i) {
        if (std::fprintf(out, "%2.2X", static_cast<unsigned>(ihexRecord->data[i])) < 0) {
            return RECORD_ERROR_FILE;
        }
    }
    // The checksum is computed afresh; the stored one may be stale.
    unsigned checksum = Checksum_IHexRecord(ihexRecord);
    if (std::fprintf(out, "%2.2X\r\n", checksum) < 0) {
        return RECORD_ERROR_FILE;
    }
    return RECORD_OK;
}

void Print_IHexRecord(const IHexRecord *ihexRecord) {
    std::printf("Intel HEX8 Record Type: \t%d\n", static_cast<int>(ihexRecord->type));
    std::printf("Intel HEX8 Record Address: \t0x%2.4X\n",
                static_cast<unsigned>(ihexRecord->address));
    std::printf("Intel HEX8 Record Data: \t{");
    std::size_t dataLen = storedDataLen(ihexRecord->dataLen, maxBuildDataLen);
    for (std::size_t i = 0; i < dataLen; ++i) {
        std::printf(i + 1 < dataLen ? "0x%02X, " : "0x%02X",
                    static_cast<unsigned>(ihexRecord->data[i]));
    }
    std::printf("}\n");
    std::printf("Intel HEX8 Record Checksum: \t0x%2.2X\n",
                static_cast<unsigned>(ihexRecord->checksum));
}

uint8_t Checksum_IHexRecord(const IHexRecord *ihexRecord) {
    // Unsigned arithmetic wraps modulo 256 once cut to 8 bits; only the low bytes count.
    unsigned sum = static_cast<unsigned>(ihexRecord->dataLen) & 0xFFu;
    sum += static_cast<unsigned>(ihexRecord->type) & 0xFFu;
    sum += ihexRecord->address & 0xFFu;
    sum += (ihexRecord->address >> 8) & 0xFFu;
    std::size_t dataLen = storedDataLen(ihexRecord->dataLen, maxBuildDataLen);
    for (std::size_t i = 0; i < dataLen; ++i) {
        sum += ihexRecord->data[i];
    }
    return static_cast<uint8_t>(0x100u - (sum & 0xFFu));
}
