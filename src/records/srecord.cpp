// Motorola S-Records: one text line each, "S" type count address data checksum.
#include "records/srecord.h"

#include <cstddef>
#include <cstring>

#include "records/hexfield.h"

namespace {

// Hex digits of the address field, by record type.
constexpr int32_t SRecord_Address_Lengths[10] = {4, 4, 6, 8, 8, 4, 6, 8, 6, 4};

constexpr int32_t maxDataLen = 32;
constexpr int32_t maxAsciiDataLen = 2 * maxDataLen;

// Field positions of a line.
constexpr std::size_t typePos = 1;
constexpr std::size_t countPos = 2;
constexpr std::size_t addressPos = 4;
constexpr std::size_t minLineLen = 3; // start character, type and at least part of the count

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

int32_t Read_SRecord(SRecord *srec, std::FILE *in) {
    if (srec == nullptr || in == nullptr) {
        return RECORD_ERROR_INVALID_ARGUMENTS;
    }

    char recordBuff[recordLineSize];
    std::size_t lineLen = 0;
    int32_t result = readRecordLine(recordBuff, in, &lineLen);
    if (result != RECORD_OK) {
        return result;
    }
    if (lineLen < minLineLen || recordBuff[0] != 'S') {
        return RECORD_ERROR_INVALID_RECORD;
    }

    // One digit, so 0 to 15; a character that is no hex digit reads as type 0.
    srec->type = static_cast<int32_t>(hexFieldValue(recordBuff + typePos, 1));
    // On a three-character line the count field is cut short by the line's end; such a line
    // fails the address test below whatever its count.
    int64_t fieldDataCount = hexFieldValue(recordBuff + countPos, 2);
    if (!validType(srec->type)) {
        return RECORD_ERROR_INVALID_RECORD;
    }

    auto asciiAddressLen = static_cast<std::size_t>(SRecord_Address_Lengths[srec->type]);
    if (lineLen < asciiAddressLen + 4) {
        return RECORD_ERROR_INVALID_RECORD;
    }
    // Kept modulo 2^32: eight digits cover the whole range, and a minus sign wraps around.
    srec->address = static_cast<uint32_t>(hexFieldValue(recordBuff + addressPos, asciiAddressLen));

    // The count is -15 to 255, so this cannot overflow.
    int64_t asciiDataLen = 2 * fieldDataCount - static_cast<int64_t>(asciiAddressLen) - 2;
    if (asciiDataLen < 0 || asciiDataLen > maxAsciiDataLen) {
        return RECORD_ERROR_INVALID_RECORD;
    }
    auto dataDigits = static_cast<std::size_t>(asciiDataLen);
    if (lineLen < asciiAddressLen + 4 + dataDigits + 2) {
        return RECORD_ERROR_INVALID_RECORD;
    }

    std::size_t dataOffset = asciiAddressLen + 4;
    std::size_t dataLen = dataDigits / 2; // even, since the address length is
    for (std::size_t i = 0; i < dataLen; ++i) {
        srec->data[i] = static_cast<uint8_t>(hexFieldValue(recordBuff + dataOffset + 2 * i, 2));
    }
    srec->dataLen = static_cast<int32_t>(dataLen);
    srec->checksum = static_cast<uint8_t>(hexFieldValue(recordBuff + dataOffset + dataDigits, 2));

    if (srec->checksum != Checksum_SRecord(srec)) {
        return RECORD_ERROR_INVALID_RECORD;
    }
    return RECORD_OK;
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
