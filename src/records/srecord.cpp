// Motorola S-Records: one text line each, "S" type count address data checksum.
#include "records/srecord.h"

#include <cstddef>
#include <cstring>

#include "records/hexfield.h"

namespace {

// Hex digits of the address field, by record type.
constexpr int32_t SRecord_Address_Lengths[10] = {4, 4, 6, 8, 8, 4, 6, 8, 6, 4};

constexpr int32_t maxDataLen = 32;

bool validType(int32_t type) {
    return type >= 0 && type <= 9;
}

// The address length of a type; 0 for a type outside the table, so that nothing looks
// beyond it.
int32_t addressLength(int32_t type) {
    return validType(type) ? SRecord_Address_Lengths[type] : 0;
}

// Whether address fits the type's address field (a valid type).
bool addressFits(int32_t type, uint32_t address) {
    int32_t digits = SRecord_Address_Lengths[type];
    return digits >= 8 || (address >> (4 * digits)) == 0;
}

// The type digit: 0 to 9 only.
bool readType(hexFieldScanner &scan, int32_t &type) {
    if (scan.atLineEnd(scan.pos)) return scan.noDigit();
    const char c = scan.line.text[scan.pos];
    if (c < '0' || c > '9') {
        scan.fault->kind = recordFaultKind::notARecordType;
        scan.fault->character = c;
        scan.fault->column = scan.pos + 1;
        return false;
    }
    type = c - '0';
    ++scan.pos;
    return true;
}

// The fields of a line that is not blank, in their order, each byte after the type added
// to the sum as it is read: the sum of a valid line, checksum included, is 0xFF modulo 256.
bool readFields(hexFieldScanner &scan, SRecord *srec) {
    // The shortest record: a four-digit address and the checksum.
    scan.minLength = 4 + 2 * 3;
    if (!scan.startCharacter('S')) return false;
    int32_t type;
    uint8_t count;
    if (!readType(scan, type) || !scan.byte(count)) return false;
    scan.fault->count = count;
    scan.minLength = 4 + 2u * count;

    // The count covers the address, the data and the checksum.
    const uint32_t addressBytes = static_cast<uint32_t>(SRecord_Address_Lengths[type]) / 2;
    if (count < addressBytes + 1) {
        scan.fault->kind = recordFaultKind::countTooSmall;
        scan.fault->needed = addressBytes + 1;
        return false;
    }
    const uint32_t dataLen = count - addressBytes - 1;
    if (dataLen > static_cast<uint32_t>(maxDataLen)) {
        scan.fault->kind = recordFaultKind::tooManyDataBytes;
        scan.fault->found = dataLen;
        scan.fault->needed = static_cast<uint32_t>(maxDataLen);
        return false;
    }

    uint32_t address;
    if (!scan.number(address, addressBytes) || !scan.bytes(srec->data, dataLen)) return false;
    const uint8_t needed = static_cast<uint8_t>(~scan.sum & 0xFFu);
    uint8_t checksum;
    if (!scan.byte(checksum) || !scan.lineEnds()) return false;

    srec->type = type;
    srec->address = address;
    srec->dataLen = static_cast<int32_t>(dataLen);
    srec->checksum = checksum;
    if (checksum != needed) return scan.checksumMismatch(checksum, needed);
    return true;
}

} // namespace

int32_t New_SRecord(int32_t type, uint32_t address, const uint8_t *data, int32_t dataLen,
                    SRecord *srec) {
    if (srec == nullptr || dataLen < 0 || dataLen > maxDataLen || !validType(type) ||
        !addressFits(type, address)) {
        return RECORD_ERROR_INVALID_ARGUMENTS;
    }
    srec->type = type;
    srec->address = address;
    if (dataLen > 0) {
        std::memcpy(srec->data, data, static_cast<std::size_t>(dataLen));
    }
    srec->dataLen = dataLen;
    srec->checksum = Checksum_SRecord(srec);
    return RECORD_OK;
}

int32_t Read_SRecord(SRecord *srec, std::FILE *in, recordFault *fault) {
    return readRecord<readFields>(srec, in, fault);
}

int32_t Read_SRecord(SRecord *srec, recordInput &input, recordFault *fault) {
    return readRecord<readFields>(srec, input, fault);
}

int32_t Write_SRecord(const SRecord *srec, std::FILE *out) {
    if (srec == nullptr || out == nullptr) {
        return RECORD_ERROR_INVALID_ARGUMENTS;
    }
    // Only a record that its own line can carry is written: a known type, a data length the
    // count can say and an address that fits the type's field.
    if (!validType(srec->type) || srec->dataLen < 0 || srec->dataLen > maxDataLen ||
        !addressFits(srec->type, srec->address)) {
        return RECORD_ERROR_INVALID_RECORD;
    }

    int32_t asciiAddressLen = SRecord_Address_Lengths[srec->type];
    int32_t fieldDataCount = asciiAddressLen / 2 + srec->dataLen + 1;
    int32_t asciiAddressOffset = 8 - asciiAddressLen;

    if (std::fprintf(out, "%c%1.1X%2.2X", 'S', static_cast<unsigned>(srec->type),
                     static_cast<unsigned>(fieldDataCount)) < 0) {
        return RECORD_ERROR_FILE;
    }
    char strAddress[9];
    std::snprintf(strAddress, sizeof strAddress, "%2.8X", static_cast<unsigned>(srec->address));
    if (std::fprintf(out, "%s", strAddress + asciiAddressOffset) < 0) {
        return RECORD_ERROR_FILE;
    }
    for (int32_t i = 0; i < srec->dataLen; ++i) {
        if (std::fprintf(out, "%2.2X", static_cast<unsigned>(srec->data[i])) < 0) {
            return RECORD_ERROR_FILE;
        }
    }
    // The checksum is computed afresh; the stored one may be stale.
    if (std::fprintf(out, "%2.2X\r\n", static_cast<unsigned>(Checksum_SRecord(srec))) < 0) {
        return RECORD_ERROR_FILE;
    }
    return RECORD_OK;
}

void Print_SRecord(const SRecord *srec) {
    std::printf("S-Record Type: \t\tS%d\n", static_cast<int>(srec->type));
    std::printf("S-Record Address: \t0x%2.8X\n", static_cast<unsigned>(srec->address));
    std::printf("S-Record Data: \t\t{");
    std::size_t dataLen = storedDataLen(srec->dataLen, maxDataLen);
    for (std::size_t i = 0; i < dataLen; ++i) {
        std::printf(i + 1 < dataLen ? "0x%02X, " : "0x%02X", static_cast<unsigned>(srec->data[i]));
    }
    std::printf("}\n");
    std::printf("S-Record Checksum: \t0x%2.2X\n", static_cast<unsigned>(srec->checksum));
}

uint8_t Checksum_SRecord(const SRecord *srec) {
    // A type outside the table counts as an address length of 0. Unsigned arithmetic wraps
    // without fault; only the low 8 bits of the sum count.
    auto addressBytes = static_cast<unsigned>(addressLength(srec->type) / 2);
    unsigned sum = (addressBytes + static_cast<unsigned>(srec->dataLen) + 1u) & 0xFFu;
    for (int shift = 0; shift < 32; shift += 8) {
        sum += (srec->address >> shift) & 0xFFu;
    }
    std::size_t dataLen = storedDataLen(srec->dataLen, maxDataLen);
    for (std::size_t i = 0; i < dataLen; ++i) {
        sum += srec->data[i];
    }
    return static_cast<uint8_t>(~sum & 0xFFu);
}
