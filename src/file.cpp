// The disassembly driver: hex records become program words, and each word is decoded and
// listed by the word step.
#include "file.h"

#include "format.h"
#include "pic_disasm.h"
#include "records/ihex.h"
#include "records/srecord.h"

namespace {

// The address the next word must have to follow on from the previous one. Starts at -5,
// not -1: it stays negative after the first word's increment, so the first word always
// gets an org line, also at address 0. 64 bits wide, so that word addresses of 0x7FFFFFFF
// and beyond still follow on without overflow.
int64_t currentAddress = -5;

constexpr const char *writeErrorMessage = "Error writing formatted disassembly to file!\n";
constexpr const char *irrecoverableMessage =
    "Encountered an irrecoverable error during disassembly!\n";

} // namespace

void resetListingFrame() {
    currentAddress = -5;
}

int32_t disassembleAndPrint(listingBuffer &listing, const assembledInstruction *aInstruction,
                            formattingOptions fOptions, int32_t archSelect) {
    if (fOptions.options & FORMAT_OPTION_ADDRESS_LABEL) {
        ++currentAddress;
        if (currentAddress < 0 || currentAddress != aInstruction->address) {
            currentAddress = aInstruction->address;
            if (printOrgLine(listing, aInstruction->address, fOptions) != DISASM_OK) {
                std::fputs(writeErrorMessage, stderr);
                return DISASM_ERROR_WRITE;
            }
        }
    }

    disassembledInstruction dInstruction;
    if (disassembleInstruction(&dInstruction, aInstruction, archSelect) != 0) {
        std::fputs(irrecoverableMessage, stderr);
        return DISASM_ERROR_IRRECOVERABLE;
    }

    switch (printDisassembledInstruction(listing, *aInstruction, dInstruction, fOptions)) {
    case DISASM_OK:
        return DISASM_OK;
    case DISASM_ERROR_WRITE:
        std::fputs(writeErrorMessage, stderr);
        return DISASM_ERROR_WRITE;
    default:
        std::fputs(irrecoverableMessage, stderr);
        return DISASM_ERROR_IRRECOVERABLE;
    }
}

int32_t finishDisassembly(listingBuffer &listing, formattingOptions fOptions) {
    if ((fOptions.options & FORMAT_OPTION_ADDRESS_LABEL) && printEndLine(listing) != DISASM_OK) {
        std::fputs(writeErrorMessage, stderr);
        return DISASM_ERROR_WRITE;
    }
    return DISASM_OK;
}

namespace {

// Ends a listing that went into the buffer, also one cut short by an error: whatever was
// written is flushed, so that the lines before the error stand in the output. A failure the
// driver has already reported is not reported again, whatever the flush finds.
int32_t finishListing(listingBuffer &listing, int32_t status) {
    if (!listing.flush() && status == DISASM_OK) {
        std::fputs(writeErrorMessage, stderr);
        return DISASM_ERROR_WRITE;
    }
    return status;
}

} // namespace

int32_t disassembleAndPrint(std::FILE *fileOut, const assembledInstruction *aInstruction,
                            formattingOptions fOptions, int32_t archSelect) {
    listingBuffer listing(fileOut);
    return finishListing(listing, disassembleAndPrint(listing, aInstruction, fOptions, archSelect));
}

int32_t finishDisassembly(std::FILE *fileOut, formattingOptions fOptions) {
    listingBuffer listing(fileOut);
    return finishListing(listing, finishDisassembly(listing, fOptions));
}

namespace {

// What differs between the two record formats, besides the reader.
struct recordMessages {
    const char *readError; // handed to perror
    const char *invalidRecord;
    const char *irrecoverable;
    const char *unpairedByte; // a data byte left without a partner
};

constexpr recordMessages ihexMessages = {
    "Error reading Intel HEX formatted file",
    "Invalid Intel HEX formatted file!\n",
    "Encountered an irrecoverable error during reading of Intel HEX formatted file!\n",
    "Intel HEX formatted file does not hold valid PIC binary!\n",
};

constexpr recordMessages srecordMessages = {
    "Error reading Motorola S-Record formatted file",
    "Invalid Motorola S-Record formatted file!\n",
    "Encountered an irrecoverable error during reading of Motorola S-Record formatted file!\n",
    "Motorola S-Record formatted file does not hold a valid PIC binary!\n",
};

// Pairs data bytes into little-endian words across records. A byte left over by an
// odd-length record is held and becomes the low byte of the next data record's first word.
struct wordAssembly {
    listingBuffer &listing;
    formattingOptions fOptions;
    int32_t archSelect;
    const recordMessages &messages;
    uint16_t dataFromPreviousOddRecord = 0;
    bool dataFromPreviousOddRecordAvailable = false;
};

int32_t disassembleData(wordAssembly &words, const uint8_t *data, int32_t dataLen,
                        uint32_t byteAddress) {
    assembledInstruction aInstruction{byteAddress >> 1, 0};
    // Copies the listing can never write over, unlike fields behind a reference.
    listingBuffer &listing = words.listing;
    const formattingOptions fOptions = words.fOptions;
    const int32_t archSelect = words.archSelect;
    int32_t i = 0;
    while (i < dataLen) {
        if (words.dataFromPreviousOddRecordAvailable) {
            // The held byte and this record's first byte form the record's first word,
            // also when this record brings no more than that one byte.
            aInstruction.opcode =
                static_cast<uint16_t>(data[i] << 8 | words.dataFromPreviousOddRecord);
            words.dataFromPreviousOddRecordAvailable = false;
            i += 1;
        } else if (i + 1 < dataLen) {
            aInstruction.opcode = static_cast<uint16_t>(data[i + 1] << 8 | data[i]);
            i += 2;
        } else if (dataLen % 2 == 0) {
            // Only a held byte shifts the pairing so that an even record ends alone.
            std::fputs(words.messages.unpairedByte, stderr);
            return DISASM_ERROR_INPUT;
        } else {
            words.dataFromPreviousOddRecord = data[i];
            words.dataFromPreviousOddRecordAvailable = true;
            break;
        }
        int32_t retVal = disassembleAndPrint(listing, &aInstruction, fOptions, archSelect);
        if (retVal < 0) return retVal;
        ++aInstruction.address;
    }
    return DISASM_OK;
}

// Turns a reader failure into its message and the driver's status.
int32_t readFailure(int32_t result, const recordMessages &messages) {
    if (result == RECORD_ERROR_FILE) {
        std::perror(messages.readError);
        return DISASM_ERROR_INPUT;
    }
    if (result == RECORD_ERROR_INVALID_RECORD) {
        std::fputs(messages.invalidRecord, stderr);
        return DISASM_ERROR_INPUT;
    }
    std::fputs(messages.irrecoverable, stderr);
    return DISASM_ERROR_IRRECOVERABLE;
}

// The end of the input: a byte still held has lost its partner; otherwise close the frame.
int32_t finishRecords(const wordAssembly &words) {
    if (words.dataFromPreviousOddRecordAvailable) {
        std::fputs(words.messages.unpairedByte, stderr);
        return DISASM_ERROR_INPUT;
    }
    return finishDisassembly(words.listing, words.fOptions);
}

// Reads every line of fileIn with readRecord and hands each record read to onRecord.
template <typename Record, typename Reader, typename OnRecord>
int32_t disassembleRecords(std::FILE *fileIn, wordAssembly &words, Reader readRecord,
                           OnRecord onRecord) {
    Record record;
    for (;;) {
        int32_t result = readRecord(&record, fileIn);
        if (result == RECORD_ERROR_BLANK_LINE) continue;
        if (result == RECORD_ERROR_EOF) return finishRecords(words);
        if (result != RECORD_OK) return readFailure(result, words.messages);
        int32_t retVal = onRecord(record);
        if (retVal < 0) return retVal;
    }
}

enum : int32_t {
    IHEX_TYPE_DATA = 0,
    IHEX_TYPE_EXTENDED_SEGMENT_ADDRESS = 2,
    IHEX_TYPE_EXTENDED_LINEAR_ADDRESS = 4,
};

} // namespace

int32_t disassembleIHexFile(std::FILE *fileOut, std::FILE *fileIn, formattingOptions fOptions,
                            int32_t archSelect) {
    listingBuffer listing(fileOut);
    wordAssembly words{listing, fOptions, archSelect, ihexMessages};
    // Set by extended address records; added to the 16-bit address of every later data record.
    uint32_t upperAddress = 0;
    const int32_t status = disassembleRecords<IHexRecord>(
        fileIn, words, Read_IHexRecord, [&](const IHexRecord &irec) -> int32_t {
            if (irec.type == IHEX_TYPE_DATA)
                return disassembleData(words, irec.data, irec.dataLen, upperAddress + irec.address);
            if (irec.type == IHEX_TYPE_EXTENDED_LINEAR_ADDRESS ||
                irec.type == IHEX_TYPE_EXTENDED_SEGMENT_ADDRESS) {
                if (irec.dataLen != 2) {
                    std::fputs(ihexMessages.invalidRecord, stderr);
                    return DISASM_ERROR_INPUT;
                }
                uint32_t base = static_cast<uint32_t>(irec.data[0]) << 8 | irec.data[1];
                upperAddress =
                    irec.type == IHEX_TYPE_EXTENDED_LINEAR_ADDRESS ? base << 16 : base << 4;
            }
            return DISASM_OK;
        });
    return finishListing(listing, status);
}

int32_t disassembleSRecordFile(std::FILE *fileOut, std::FILE *fileIn, formattingOptions fOptions,
                               int32_t archSelect) {
    listingBuffer listing(fileOut);
    wordAssembly words{listing, fOptions, archSelect, srecordMessages};
    const int32_t status = disassembleRecords<SRecord>(
        fileIn, words, Read_SRecord, [&](const SRecord &srec) -> int32_t {
            // S1, S2 and S3 carry data; every other type is passed over.
            if (srec.type < 1 || srec.type > 3) return DISASM_OK;
            return disassembleData(words, srec.data, srec.dataLen, srec.address);
        });
    return finishListing(listing, status);
}
