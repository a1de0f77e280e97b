// The disassembly driver: hex records become program words, and each word is decoded and
// listed by the word step.
#include "listing/file.h"

#include <bit>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <new>
#include <vector>

#include "isa/pic_disasm.h"
#include "listing/format.h"
#include "records/ihex.h"
#include "records/srecord.h"

namespace {

// The byte address the next line must start at to follow on from the previous one; -1
// before the first line of a listing, so that the first line always gets an org line, also
// at address 0. A word takes two bytes, a db line one. 64 bits wide, so that word addresses
// of 0x7FFFFFFF and beyond still follow on without overflow.
int64_t nextByteAddress = -1;

// A word that begins a two-word instruction waits here for its partner: the next word, if
// it comes at the following address and the decoder takes it. Otherwise the held word is
// listed as data. The word step holds no more than this one word.
struct heldFirstWord {
    bool held = false;
    assembledInstruction word;
    disassembledInstruction decoded;
    const instructionSetInfo *set;
};
heldFirstWord heldWord;

constexpr const char *irrecoverableMessage =
    "Encountered an irrecoverable error during disassembly!\n";
constexpr const char *memoryMessage =
    "Error allocating sufficient memory for formatted disassembly!\n";

// How far the set's relative branches reach: the largest magnitude of their offsets, one
// more than the largest forward offset. 0 for a set without relative branches.
uint32_t branchReach(const instructionSetInfo &set) {
    uint32_t reach = 0;
    for (int32_t r = 0; r < set.numInstructions; ++r) {
        const instructionInfo &row = set.instructionSet[r];
        const int32_t i = firstRelativeOperand(row);
        if (i < 0) continue;
        const uint32_t magnitude = 1u << (std::popcount(row.operandMasks[i]) - 1);
        if (magnitude > reach) reach = magnitude;
    }
    return reach;
}

// The labels of a label-mode listing, one bit per word address: the addresses that a line
// defines and those that a call, goto or branch names. Their bits cover every address
// where gpasm can place a line (the set's wordSpace), and as far beyond it, on both sides, as a
// branch from there reaches (a branch from address 0 back to 0xFFFFFF01), so that their size
// follows from the instruction set, never from the input. A target outside them can only come from
// a line beyond the space, which gpasm refuses anyway; it gets no equ line.
struct labelBook {
    const instructionSetInfo *set =
        nullptr;        // the set the bits were laid out for; null before the first word
    uint32_t reach = 0; // bit i stands for the address i - reach
    uint32_t bits = 0;
    std::vector<uint64_t> defined, named;

    // Sets the bit of an address, in 32 bits (0xFFFFFFFF is the bit below 0); an address
    // outside the bits is passed over.
    void note(std::vector<uint64_t> &words, uint32_t address) {
        const uint32_t bit = address + reach;
        if (bit < bits) words[bit >> 6] |= uint64_t{1} << (bit & 63);
    }
    static bool test(const std::vector<uint64_t> &words, uint32_t bit) {
        return (words[bit >> 6] >> (bit & 63) & 1) != 0;
    }
};

labelBook labels;

// Lays the bits out for the set of the listing's first word, before its labels are noted.
// Returns DISASM_ERROR_MEMORY, with its message, when they cannot be allocated. Kept out of
// the word step's loop: it runs once a listing.
[[gnu::noinline]] int32_t prepareLabels(const instructionSetInfo &set) {
    try {
        labels.reach = branchReach(set);
        labels.bits = set.wordSpace + 2 * labels.reach;
        labels.defined.assign((labels.bits + 63) / 64, 0);
        labels.named.assign((labels.bits + 63) / 64, 0);
    } catch (const std::bad_alloc &) {
        labels = labelBook{};
        std::fputs(memoryMessage, stderr);
        return DISASM_ERROR_MEMORY;
    }
    labels.set = &set;
    return DISASM_OK;
}

// The equ lines of the labels named but not defined, in address order: from 0 up, then
// those below 0, which are the highest 32-bit addresses.
int32_t printEquLines(listingBuffer &listing, const formattingOptions &fOptions) {
    if (labels.set == nullptr) return DISASM_OK;
    const uint32_t unit = labels.set->addressUnit; // PIC18: bytes
    const struct { uint32_t from, to; } runs[] = {{labels.reach, labels.bits}, {0, labels.reach}};
    for (const auto &run : runs) {
        for (uint32_t bit = run.from; bit < run.to; ++bit) {
            if (labelBook::test(labels.named, bit) && !labelBook::test(labels.defined, bit) &&
                printEquLine(listing, (bit - labels.reach) * unit, fOptions) != DISASM_OK)
                return DISASM_ERROR_WRITE;
        }
    }
    return DISASM_OK;
}

// The set's address unit; 1 for no set (an index the decoder refuses).
uint32_t addressUnitOf(const instructionSetInfo *set) {
    return set != nullptr ? set->addressUnit : 1;
}

// The status of a printed line, with the message of a failure.
int32_t printed(int32_t status) {
    switch (status) {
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

// In label mode, notes the labels of a line about to be written: word is its (first) word,
// exactWord whether the line lists it as its exact word (listsAsExactWord), whose operands
// then stand in a comment and name no label. Returns DISASM_ERROR_MEMORY, with its message,
// when the bits cannot be allocated. Inlined: every line of label mode comes here.
[[gnu::always_inline]] inline int32_t labelLine(const assembledInstruction &word,
                                                const disassembledInstruction &dInstruction,
                                                bool exactWord, const instructionSetInfo &set,
                                                const formattingOptions &fOptions) {
    if (!isLabelMode(fOptions)) return DISASM_OK;
    if (labels.set == nullptr) [[unlikely]] {
        if (const int32_t prepared = prepareLabels(set); prepared != DISASM_OK) return prepared;
    }
    labels.note(labels.defined, word.address);
    if (exactWord) return DISASM_OK;
    // With -n, a configuration word is listed as its exact word too, with its settings.
    if ((fOptions.options & FORMAT_OPTION_NAMES) != 0 &&
        listsAsConfigWord(dInstruction, word.opcode, fOptions))
        return DISASM_OK;
    // The row knows which operands name an address: most name none.
    for (unsigned rest = dInstruction.instruction->labelledOperands; rest != 0; rest &= rest - 1)
        labels.note(labels.named, *labelledAddress(dInstruction, std::countr_zero(rest)));
    return DISASM_OK;
}

// In label mode, the org line ahead of a line at byteAddress that does not follow on from
// the one before; shownAddress is the address the org line names. The frame moves past the
// line's size bytes.
int32_t frameLine(listingBuffer &listing, uint64_t byteAddress, uint32_t size,
                  uint32_t shownAddress, const formattingOptions &fOptions) {
    if (!isLabelMode(fOptions)) return DISASM_OK;
    const bool followsOn =
        nextByteAddress >= 0 && static_cast<uint64_t>(nextByteAddress) == byteAddress;
    nextByteAddress = static_cast<int64_t>(byteAddress + size);
    if (followsOn) return DISASM_OK;
    return printed(printOrgLine(listing, shownAddress, fOptions));
}

// The held word, whose partner failed or never came, as a data line of its own; it was
// framed when it came.
int32_t releaseHeldWord(listingBuffer &listing, const formattingOptions &fOptions) {
    if (!heldWord.held) return DISASM_OK;
    heldWord.held = false;
    disassembledInstruction data;
    decodeAsData(data, heldWord.word, *heldWord.set);
    const bool exactWord = listsAsExactWord(heldWord.word, data, fOptions);
    if (const int32_t noted = labelLine(heldWord.word, data, exactWord, *heldWord.set, fOptions);
        noted != DISASM_OK)
        return noted;
    return printed(printHeldWordLine(listing, heldWord.word, data, fOptions));
}

// A word after a held first word. When the two make one line, writes it and sets paired;
// otherwise lists the held word as data, and the word is listed on its own after it.
[[gnu::noinline]] int32_t listHeldWord(listingBuffer &listing, const assembledInstruction &word,
                                       const formattingOptions &fOptions,
                                       const instructionSetInfo *set, bool &paired) {
    paired = word.address == heldWord.word.address + 1 &&
             completeTwoWordInstruction(&heldWord.decoded, heldWord.word.opcode, word.opcode);
    if (!paired) return releaseHeldWord(listing, fOptions);
    const int32_t framed = frameLine(listing, uint64_t{word.address} * 2, 2,
                                     word.address * addressUnitOf(set), fOptions);
    if (framed != DISASM_OK) return framed;
    heldWord.held = false;
    const bool exactWord = listsAsExactWord(heldWord.word, heldWord.decoded, fOptions);
    if (const int32_t noted = labelLine(heldWord.word, heldWord.decoded, exactWord, *set, fOptions);
        noted != DISASM_OK)
        return noted;
    return printed(
        printTwoWordInstruction(listing, heldWord.word, word.opcode, heldWord.decoded, fOptions));
}

// The word step: decodes the word and writes its line, set being the set the decoder
// knows or null. The line of one word is the common case and is written here; a held word
// and a word that begins a two-word instruction take their own path.
inline int32_t listWord(listingBuffer &listing, const assembledInstruction &word,
                        const formattingOptions &fOptions, const instructionSetInfo *set) {
    if (heldWord.held) [[unlikely]] {
        bool paired = false;
        const int32_t retVal = listHeldWord(listing, word, fOptions, set, paired);
        if (retVal != DISASM_OK || paired) return retVal;
    }
    // Label mode: the org line of a new run, and the labels of the line.
    const bool labelMode = isLabelMode(fOptions);
    if (labelMode) {
        const int32_t framed = frameLine(listing, uint64_t{word.address} * 2, 2,
                                         word.address * addressUnitOf(set), fOptions);
        if (framed != DISASM_OK) return framed;
    }
    if (set == nullptr) [[unlikely]] {
        std::fputs(irrecoverableMessage, stderr);
        return DISASM_ERROR_IRRECOVERABLE;
    }
    disassembledInstruction dInstruction;
    decodeWord(dInstruction, word, *set);
    if (isTwoWord(*dInstruction.instruction)) [[unlikely]] {
        heldWord = {true, word, dInstruction, set};
        return DISASM_OK;
    }
    const bool exactWord = listsAsExactWord(word, dInstruction, fOptions);
    if (labelMode) {
        const int32_t noted = labelLine(word, dInstruction, exactWord, *set, fOptions);
        if (noted != DISASM_OK) return noted;
    }
    return printed(printWordLine(listing, word, dInstruction, exactWord, fOptions));
}

} // namespace

void resetListingFrame() {
    nextByteAddress = -1;
    heldWord.held = false;
    labels = labelBook{};
}

int32_t disassembleAndPrint(listingBuffer &listing, const assembledInstruction *aInstruction,
                            formattingOptions fOptions, int32_t archSelect) {
    return listWord(listing, *aInstruction, fOptions, knownInstructionSet(archSelect));
}

int32_t disassembleByte(listingBuffer &listing, uint32_t byteAddress, uint8_t value,
                        formattingOptions fOptions) {
    int32_t retVal = releaseHeldWord(listing, fOptions);
    if (retVal == DISASM_OK) retVal = frameLine(listing, byteAddress, 1, byteAddress, fOptions);
    if (retVal != DISASM_OK) return retVal;
    return printed(printByteLine(listing, byteAddress, value, fOptions));
}

int32_t disassembleLoneByte(listingBuffer &listing, uint32_t byteAddress, uint8_t value,
                            formattingOptions fOptions, int32_t archSelect) {
    int32_t retVal = releaseHeldWord(listing, fOptions);
    const uint32_t wordAddress = byteAddress >> 1;
    if (retVal == DISASM_OK)
        retVal = frameLine(listing, uint64_t{wordAddress} * 2, 2, wordAddress * 2, fOptions);
    if (retVal != DISASM_OK) return retVal;
    const instructionSetInfo *set = knownInstructionSet(archSelect);
    if (set == nullptr) return printed(DISASM_ERROR_IRRECOVERABLE);
    // The missing half is 0xFF, as erased flash reads.
    const assembledInstruction word{
        wordAddress,
        static_cast<uint16_t>((byteAddress & 1) != 0 ? value << 8 | 0xFF : 0xFF00 | value)};
    disassembledInstruction data;
    decodeAsData(data, word, *set);
    const bool exactWord = listsAsExactWord(word, data, fOptions);
    if (const int32_t noted = labelLine(word, data, exactWord, *set, fOptions); noted != DISASM_OK)
        return noted;
    return printed(printLoneByteLine(listing, loneByte{byteAddress, value}, data, fOptions));
}

int32_t finishDisassembly(listingBuffer &listing, formattingOptions fOptions) {
    const int32_t retVal = releaseHeldWord(listing, fOptions);
    if (retVal != DISASM_OK) return retVal;
    if ((fOptions.options & FORMAT_OPTION_ADDRESS_LABEL) &&
        (printEquLines(listing, fOptions) != DISASM_OK ||
         ((fOptions.options & FORMAT_OPTION_NAMES) != 0 && listingNamesInUse() != nullptr &&
          printNameEquLines(listing, *listingNamesInUse()) != DISASM_OK) ||
         printEndLine(listing) != DISASM_OK)) {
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
    const char *noEndRecord;
    const char *noEndRecordReason; // the same, on the line that says where
};

constexpr recordMessages ihexMessages = {
    "Error reading Intel HEX formatted file",
    "Invalid Intel HEX formatted file!\n",
    "Encountered an irrecoverable error during reading of Intel HEX formatted file!\n",
    "Intel HEX formatted file does not hold valid PIC binary!\n",
    "Intel HEX formatted file ends without an end-of-file record!\n",
    "the input ends without an end-of-file record",
};

constexpr recordMessages srecordMessages = {
    "Error reading Motorola S-Record formatted file",
    "Invalid Motorola S-Record formatted file!\n",
    "Encountered an irrecoverable error during reading of Motorola S-Record formatted file!\n",
    "Motorola S-Record formatted file does not hold a valid PIC binary!\n",
    "Motorola S-Record formatted file ends without a termination record!\n",
    "the input ends without a termination record (S7, S8 or S9)",
};

// Pairs data bytes into little-endian words by their address: the byte at 2w is the low
// byte of word w, the byte at 2w + 1 its high byte. A low byte that ends a record is held
// until the next data record, which must then start with its high byte.
struct wordAssembly {
    listingBuffer &listing;
    formattingOptions fOptions;
    int32_t archSelect;
    const recordMessages &messages;
    const char *inputName;
    uint64_t lineNumber = 0; // of the line read last
    uint8_t dataFromPreviousOddRecord = 0;
    bool dataFromPreviousOddRecordAvailable = false;
    uint64_t heldByteAddress = 0;
    // PIC18: a lone byte of program memory is a data word, and from byteDataFrom up every
    // byte is a db line of its own.
    bool loneBytesAreData = false;
    uint64_t byteDataFrom = 0;
    const instructionSetInfo *set = nullptr; // of archSelect, null for an index the decoder refuses
};

// The pairing rules of the set: PIC18 lists what the other sets refuse.
wordAssembly &withSetRules(wordAssembly &words) {
    words.set = knownInstructionSet(words.archSelect);
    if (words.set != nullptr) {
        words.loneBytesAreData = words.set->addressUnit == 2;
        words.byteDataFrom = words.set->byteDataFrom;
    }
    return words;
}

// The second line of every input failure: program, file, line and what is wrong.
void reportWhere(const wordAssembly &words, const char *reason) {
    std::fprintf(stderr, "kestavo: %s:%" PRIu64 ": %s\n", words.inputName, words.lineNumber,
                 reason);
}

int32_t unpairedByte(const wordAssembly &words, uint64_t byteAddress, uint64_t partnerAddress) {
    std::fputs(words.messages.unpairedByte, stderr);
    char reason[96];
    std::snprintf(reason, sizeof reason,
                  "the byte at 0x%04" PRIX64 " has no partner at 0x%04" PRIX64, byteAddress,
                  partnerAddress);
    reportWhere(words, reason);
    return DISASM_ERROR_INPUT;
}

// A byte without its partner: an input failure, but in PIC18 program memory a data word of
// its own, the other half 0xFF (compilers write tables of odd length).
int32_t loneByteOf(const wordAssembly &words, uint64_t byteAddress, uint8_t value) {
    if (!words.loneBytesAreData) return unpairedByte(words, byteAddress, byteAddress ^ 1);
    return disassembleLoneByte(words.listing, static_cast<uint32_t>(byteAddress), value,
                               words.fOptions, words.archSelect);
}

int32_t disassembleData(wordAssembly &words, const uint8_t *data, int32_t dataLen,
                        uint64_t byteAddress) {
    if (dataLen <= 0) return DISASM_OK; // a held byte waits on
    // PIC18: from byteDataFrom up, each byte is a line of its own. The bytes below it are
    // paired first.
    if (words.byteDataFrom != 0 &&
        byteAddress + static_cast<uint64_t>(dataLen) > words.byteDataFrom) [[unlikely]] {
        int32_t below = byteAddress < words.byteDataFrom
                            ? static_cast<int32_t>(words.byteDataFrom - byteAddress)
                            : 0;
        int32_t retVal = disassembleData(words, data, below, byteAddress);
        if (retVal == DISASM_OK && words.dataFromPreviousOddRecordAvailable) {
            words.dataFromPreviousOddRecordAvailable = false;
            retVal = loneByteOf(words, words.heldByteAddress, words.dataFromPreviousOddRecord);
        }
        for (int32_t i = below; i < dataLen && retVal == DISASM_OK; ++i)
            retVal = disassembleByte(words.listing,
                                     static_cast<uint32_t>(byteAddress + static_cast<uint64_t>(i)),
                                     data[i], words.fOptions);
        return retVal;
    }
    // Copies the listing can never write over, unlike fields behind a reference.
    listingBuffer &listing = words.listing;
    const formattingOptions fOptions = words.fOptions;
    const instructionSetInfo *const set = words.set;
    bool completeHeldByte = false;
    int32_t i = 0;
    if (words.dataFromPreviousOddRecordAvailable) {
        if (byteAddress != words.heldByteAddress + 1) {
            words.dataFromPreviousOddRecordAvailable = false;
            int32_t retVal =
                loneByteOf(words, words.heldByteAddress, words.dataFromPreviousOddRecord);
            if (retVal != DISASM_OK) return retVal;
        } else {
            completeHeldByte = true;
        }
    }
    if (!completeHeldByte && (byteAddress & 1)) {
        // A high byte whose low byte is not in the input.
        int32_t retVal = loneByteOf(words, byteAddress, data[0]);
        if (retVal != DISASM_OK) return retVal;
        i = 1;
    }
    assembledInstruction aInstruction{
        static_cast<uint32_t>((byteAddress + static_cast<uint64_t>(i)) >> 1), 0};
    // One call of the word step for every word, so that it can be compiled into the loop.
    for (;;) {
        if (completeHeldByte) {
            // The held byte and this record's first byte form the word the held byte starts.
            aInstruction.opcode =
                static_cast<uint16_t>(data[0] << 8 | words.dataFromPreviousOddRecord);
            words.dataFromPreviousOddRecordAvailable = false;
            completeHeldByte = false;
            i = 1;
        } else if (i + 1 < dataLen) {
            aInstruction.opcode = static_cast<uint16_t>(data[i + 1] << 8 | data[i]);
            i += 2;
        } else {
            break;
        }
        int32_t retVal = listWord(listing, aInstruction, fOptions, set);
        if (retVal < 0) return retVal;
        ++aInstruction.address;
    }
    if (i < dataLen) {
        words.dataFromPreviousOddRecord = data[i];
        words.dataFromPreviousOddRecordAvailable = true;
        words.heldByteAddress = byteAddress + static_cast<uint64_t>(i);
    }
    return DISASM_OK;
}

// Turns a reader failure into its messages and the driver's status.
int32_t readFailure(const wordAssembly &words, int32_t result, const recordFault &fault) {
    if (result == RECORD_ERROR_FILE) {
        const int readErrno = errno;
        std::perror(words.messages.readError);
        reportWhere(words, std::strerror(readErrno));
        return DISASM_ERROR_INPUT;
    }
    if (result == RECORD_ERROR_INVALID_RECORD) {
        std::fputs(words.messages.invalidRecord, stderr);
        reportWhere(words, recordFaultReason(fault).c_str());
        return DISASM_ERROR_INPUT;
    }
    std::fputs(words.messages.irrecoverable, stderr);
    return DISASM_ERROR_IRRECOVERABLE;
}

// The end record: a byte still held has lost its partner; otherwise close the frame.
int32_t finishRecords(wordAssembly &words) {
    if (words.dataFromPreviousOddRecordAvailable) {
        words.dataFromPreviousOddRecordAvailable = false;
        const int32_t retVal =
            loneByteOf(words, words.heldByteAddress, words.dataFromPreviousOddRecord);
        if (retVal != DISASM_OK) return retVal;
    }
    return finishDisassembly(words.listing, words.fOptions);
}

// An input that breaks off keeps the lines written before the failure, the word held for
// its partner among them, as data.
int32_t withHeldWordListed(const wordAssembly &words, int32_t status) {
    if (status == DISASM_ERROR_INPUT) releaseHeldWord(words.listing, words.fOptions);
    return status;
}

// A new listing, and its header ahead of it: no device name counts as used yet.
int32_t startListing(listingBuffer &listing, std::string_view header,
                     const formattingOptions &fOptions) {
    resetListingFrame();
    if ((fOptions.options & FORMAT_OPTION_NAMES) != 0 && listingNamesInUse() != nullptr)
        listingNamesInUse()->used = usedNames{};
    if (printText(listing, header) != DISASM_OK) {
        std::fputs(writeErrorMessage, stderr);
        return DISASM_ERROR_WRITE;
    }
    return DISASM_OK;
}

// What a record asks of the driver after it has been read.
enum : int32_t {
    RECORDS_GO_ON = 1,
    RECORDS_END = 2,
};

// Reads the lines of fileIn with readRecord and hands each record read to onRecord, up to
// the end record; nothing after it is read. An input that ends before it is incomplete,
// unless endsComplete() says that the records read so far are the whole image.
template <typename Record, typename OnRecord, typename EndsComplete>
int32_t disassembleRecords(std::FILE *fileIn, wordAssembly &words,
                           int32_t (*readRecord)(Record *, recordInput &, recordFault *),
                           OnRecord onRecord, EndsComplete endsComplete) {
    recordInput input(fileIn);
    Record record;
    recordFault fault;
    for (;;) {
        ++words.lineNumber;
        int32_t result = readRecord(&record, input, &fault);
        if (result == RECORD_ERROR_BLANK_LINE) continue;
        if (result == RECORD_ERROR_EOF) {
            // No line is left: the input ends on the line read last, an empty one on line 1.
            if (words.lineNumber > 1) --words.lineNumber;
            if (endsComplete()) return finishRecords(words);
            // The lines already written stay; the listing gets no end line.
            std::fputs(words.messages.noEndRecord, stderr);
            reportWhere(words, words.messages.noEndRecordReason);
            return DISASM_ERROR_INPUT;
        }
        if (result != RECORD_OK) return readFailure(words, result, fault);
        int32_t retVal = onRecord(record);
        if (retVal == RECORDS_END) return finishRecords(words);
        if (retVal < 0) return retVal;
    }
}

enum : int32_t {
    IHEX_TYPE_DATA = 0,
    IHEX_TYPE_END_OF_FILE = 1,
    IHEX_TYPE_EXTENDED_SEGMENT_ADDRESS = 2,
    IHEX_TYPE_EXTENDED_LINEAR_ADDRESS = 4,
};

} // namespace

int32_t disassembleIHexFile(std::FILE *fileOut, std::FILE *fileIn, formattingOptions fOptions,
                            int32_t archSelect, const char *inputName, std::string_view header,
                            uint64_t linesBefore) {
    listingBuffer listing(fileOut);
    if (const int32_t started = startListing(listing, header, fOptions); started != DISASM_OK)
        return started;
    wordAssembly words{listing, fOptions, archSelect, ihexMessages, inputName, linesBefore};
    withSetRules(words);
    // Set by extended address records; added to the 16-bit address of every later data record.
    uint32_t upperAddress = 0;
    const int32_t status = disassembleRecords<IHexRecord>(
        fileIn, words, Read_IHexRecord,
        [&](const IHexRecord &irec) -> int32_t {
            if (irec.type == IHEX_TYPE_DATA) {
                int32_t retVal = disassembleData(words, irec.data, irec.dataLen,
                                                 uint64_t{upperAddress} + irec.address);
                return retVal < 0 ? retVal : RECORDS_GO_ON;
            }
            if (irec.type == IHEX_TYPE_END_OF_FILE) return RECORDS_END;
            if (irec.type == IHEX_TYPE_EXTENDED_LINEAR_ADDRESS ||
                irec.type == IHEX_TYPE_EXTENDED_SEGMENT_ADDRESS) {
                if (irec.dataLen != 2) {
                    std::fputs(ihexMessages.invalidRecord, stderr);
                    char reason[80];
                    std::snprintf(reason, sizeof reason,
                                  "the extended address record holds %d byte%s, not 2",
                                  static_cast<int>(irec.dataLen), irec.dataLen == 1 ? "" : "s");
                    reportWhere(words, reason);
                    return DISASM_ERROR_INPUT;
                }
                uint32_t base = static_cast<uint32_t>(irec.data[0]) << 8 | irec.data[1];
                upperAddress =
                    irec.type == IHEX_TYPE_EXTENDED_LINEAR_ADDRESS ? base << 16 : base << 4;
            }
            return RECORDS_GO_ON;
        },
        [] { return false; });
    return finishListing(listing, withHeldWordListed(words, status));
}

int32_t disassembleSRecordFile(std::FILE *fileOut, std::FILE *fileIn, formattingOptions fOptions,
                               int32_t archSelect, const char *inputName, std::string_view header,
                               uint64_t linesBefore) {
    listingBuffer listing(fileOut);
    if (const int32_t started = startListing(listing, header, fOptions); started != DISASM_OK)
        return started;
    wordAssembly words{listing, fOptions, archSelect, srecordMessages, inputName, linesBefore};
    withSetRules(words);
    // A termination record need not come: srec_cat, for one, writes none for an image
    // without a start address. The input is then whole when its last record is a count
    // record (S5 or S6) that counts every data record read.
    uint32_t dataRecords = 0;
    bool countedToTheEnd = false;
    const int32_t status = disassembleRecords<SRecord>(
        fileIn, words, Read_SRecord,
        [&](const SRecord &srec) -> int32_t {
            // S1, S2 and S3 carry data, S7, S8 and S9 end the records; every other type is
            // passed over.
            countedToTheEnd = (srec.type == 5 || srec.type == 6) && srec.address == dataRecords;
            if (srec.type >= 7) return RECORDS_END;
            if (srec.type < 1 || srec.type > 3) return RECORDS_GO_ON;
            ++dataRecords;
            int32_t retVal = disassembleData(words, srec.data, srec.dataLen, srec.address);
            return retVal < 0 ? retVal : RECORDS_GO_ON;
        },
        [&] { return countedToTheEnd; });
    return finishListing(listing, withHeldWordListed(words, status));
}
