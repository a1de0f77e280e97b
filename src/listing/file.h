// The disassembly driver: records to program words, and the word step.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "isa/pic_instructionset.h"
#include "kestavo.h"
#include "listing/format.h"
#include "listing/json_lines.h"
#include "symbols/symbols.h"

// What the trace found, for a listing with --trace (defined with the drivers).
struct tracedListing;

// The message of a listing that could not be written, wherever the write fails: in the
// middle of the listing, or when its stream is closed.
inline constexpr const char *writeErrorMessage = "Error writing formatted disassembly to file!\n";

// The labels of a label-mode listing, one bit per word address: the addresses that a line
// defines and those that a call, goto or branch names. Their bits cover every address where
// gpasm can place a line (the set's wordSpace), and as far beyond it, on both sides, as a
// branch from there reaches (a branch from address 0 back to 0xFFFFFF01), so that their size
// follows from the instruction set, never from the input. A target outside them can only come
// from a line beyond the space, which gpasm refuses anyway; it gets no equ line.
//
// The bits lie in pages of 4096, each made when a label first falls in it: a listing makes
// and reads only the pages its labels are in.
struct labelBook {
    static constexpr uint32_t pageBits = 4096;
    struct page {
        uint64_t defined[pageBits / 64];
        uint64_t named[pageBits / 64];
    };

    const instructionSetInfo *set =
        nullptr;        // the set the bits were laid out for; null before the first word
    uint32_t reach = 0; // bit i stands for the address i - reach
    uint32_t bits = 0;
    std::vector<std::unique_ptr<page>> pages; // by bit / pageBits

    // The page of bit, made when it is not there yet; null when it cannot be allocated.
    page *pageOf(uint32_t bit) {
        std::unique_ptr<page> &p = pages[bit / pageBits];
        if (p == nullptr) [[unlikely]]
            return newPage(p);
        return p.get();
    }
    static page *newPage(std::unique_ptr<page> &p);

    // Sets the bit of an address as defined or named, in 32 bits (0xFFFFFFFF is the bit
    // below 0); an address outside the bits is passed over. False when its page cannot be
    // allocated.
    bool noteDefined(uint32_t address) { return note(address, true); }
    bool noteNamed(uint32_t address) { return note(address, false); }
    [[gnu::always_inline]] bool note(uint32_t address, bool defined) {
        const uint32_t bit = address + reach;
        if (bit >= bits) return true;
        page *const p = pageOf(bit);
        if (p == nullptr) return false;
        (defined ? p->defined : p->named)[bit % pageBits / 64] |= uint64_t{1} << (bit % 64);
        return true;
    }
};

// A word that begins a two-word instruction (PIC18) waits here for its partner: the two make
// one line when the next word follows at the next address and is a partner the decoder takes;
// otherwise the held word is listed as data and the next word handled afresh. The word step
// holds no more than this one word.
struct heldFirstWord {
    bool held = false;
    assembledInstruction word{};
    disassembledInstruction decoded{};
    const instructionSetInfo *set = nullptr;
};

// One listing: what the word step keeps from one line to the next, and the buffer its lines
// go to. A driver creates one, hands it every word and byte of the input in turn and finishes
// it; two listings are independent of each other.
struct listingState {
    // The listing of the set archSelect to out with the settings fOptions. names, when given,
    // are the device's names (-n): copied, so that which of them this listing has written is
    // its own; the device's names and the header's that they refer to must outlive it.
    listingState(std::FILE *out, formattingOptions fOptions, int32_t archSelect,
                 const listingNames *names = nullptr);
    listingState(const listingState &) = delete;
    listingState &operator=(const listingState &) = delete;

    // Decodes and lists the word at a word address; in label mode writes an org line first
    // when it does not follow on from the line before. Prints its own message on failure.
    int32_t listWord(uint32_t address, uint16_t word);

    // One byte from the set's byteDataFrom up in PIC18's input (ID, configuration, EEPROM):
    // a "db" line at its byte address.
    int32_t listByte(uint32_t byteAddress, uint8_t value);

    // A byte of PIC18 program memory without its partner: the data word it is half of, the
    // missing half 0xFF, with a comment that says so.
    int32_t listLoneByte(uint32_t byteAddress, uint8_t value);

    // Lines of text as they stand, ahead of the first word (the lines an assembler needs
    // ahead of a label-mode listing). Prints its own message on failure.
    int32_t listText(std::string_view text);

    // Ends the listing: a word still held is listed as data, then the closing lines of label
    // mode, an equ line for every label that the listing names but no line of it defines, in
    // address order, an equ line for every device name it has written (with -n), and "end".
    // Everything written is flushed to the stream. The state then starts a new listing.
    int32_t finish();

    // Ends a listing that broke off with status: a word still held is listed as data when
    // the input failed (the lines before the failure stand), and what was written is flushed.
    // Returns status, or the failure of the flush. The state then starts a new listing.
    int32_t breakOff(int32_t status);

    // Hands what is written so far to the stream. Returns the write failure with its message,
    // unless one was reported already.
    int32_t flush(int32_t status = DISASM_OK);

    // The part the listing is for (-p), or null for none: its ID locations, configuration
    // words and EEPROM data are listed as their exact words with what they are
    // (printMemoryWordLine), never as instructions. Set before the first word; the caller
    // keeps the row.
    void useDevice(const picDevice *part);

    // The trace of a listing with --trace, which the word step asks of each word; null for
    // none.
    void useTrace(tracedListing *traced);

    formattingOptions fOptions;
    int32_t archSelect;
    const instructionSetInfo *set; // of archSelect; null for an index the decoder refuses
    // The byte address the next line must start at to follow on from the previous one; -1
    // before the first line of a listing, so that the first line always gets an org line,
    // also at address 0. A word takes two bytes, a db line one. 64 bits wide, so that word
    // addresses of 0x7FFFFFFF and beyond still follow on without overflow.
    int64_t nextByteAddress = -1;
    heldFirstWord held;
    labelBook labels;
    bool hasNames;      // names holds the device's names
    listingNames names; // what this listing has written of them
    // With --trace, what the trace found at each address, which the word step asks; null
    // for every other listing.
    tracedListing *trace = nullptr;
    listingBuffer buffer;
    // With --json (FORMAT_OPTION_JSON), the objects the lines become; null for the text
    // listing, whose lines go to the stream as they stand.
    std::unique_ptr<jsonListing> json;
    const picDevice *device = nullptr; // of useDevice()
    // The lowest address of the part's memories that hold no program, in the listing's
    // address units: a word below it is a program word without asking the part. Beyond
    // every address without a part.
    uint64_t memoryFrom = UINT64_MAX;
    // The word addresses that may need more than the common word step, specialFrom to
    // specialFrom + specialSpan: the part's other memories, or every word of a traced or JSON
    // listing. Kept by useDevice and useTrace; none at first (a span of one word,
    // 0xFFFFFFFF, which the step then finds to be a common word).
    uint32_t specialFrom = UINT32_MAX;
    uint32_t specialSpan = 0;
    // Among them, with -n, the words that may hold a configuration word whose settings the
    // names decode: from settingsFrom to settingsFrom + settingsSpan; none when the names
    // decode none (a span of one word, 0xFFFFFFFF, where no word ends up).
    uint32_t settingsFrom = UINT32_MAX;
    uint32_t settingsSpan = 0;

  private:
    void settleSpecialFrom();
};

// The listing that the entry points below without a listingState of their own write, word by
// word, to the stream each call names: the state of the word step carries over from one call
// to the next until finishDisassembly ends it.
listingState &defaultListing();

// The word step of the default listing, for a caller without a listingState: what it writes
// is handed to fileOut before it returns, a failed write reported as by the drivers.
int32_t disassembleAndPrint(std::FILE *fileOut, const assembledInstruction *aInstruction,
                            formattingOptions fOptions, int32_t archSelect);
// Finishes the default listing, as listingState::finish does, writing to fileOut; the next
// word starts a new listing.
int32_t finishDisassembly(std::FILE *fileOut, formattingOptions fOptions);

// The drivers: read the records of fileIn up to the end record and list their words through
// a listingState of their own, which is finished before they return. inputName names the
// input in the messages of an input failure ("-" for standard input). header is written ahead
// of the first record, as it stands (the lines an assembler needs ahead of a label-mode
// listing). names are the device's names with -n, null for none; device the part (-p), or
// null: its ID locations, configuration words and EEPROM data are listed as their exact words
// with what they are, never as instructions. linesBefore lines of the input have been read
// before fileIn's first, and are counted in the line numbers of the messages.
int32_t disassembleIHexFile(std::FILE *fileOut, std::FILE *fileIn, formattingOptions fOptions,
                            int32_t archSelect, const char *inputName = "-",
                            std::string_view header = {}, const listingNames *names = nullptr,
                            const picDevice *device = nullptr, uint64_t linesBefore = 0);
int32_t disassembleSRecordFile(std::FILE *fileOut, std::FILE *fileIn, formattingOptions fOptions,
                               int32_t archSelect, const char *inputName = "-",
                               std::string_view header = {}, const listingNames *names = nullptr,
                               const picDevice *device = nullptr, uint64_t linesBefore = 0);

// The settings of a traced listing (--trace): the part's program memory in words (0: not
// known, the family's address space stands in) and the extra entry points, word addresses.
//
// symbols, when given, are the user's facts (--symbols, addresses in the listing's unit, checked
// against the part): entries and code ranges feed the trace, data ranges are never followed,
// labels name their addresses, comments and notes go on and ahead of their lines. With
// writtenSymbols, the listing names the subroutines and tables the trace finds (sub_0123,
// table_0123) where the user gave them no name, and writtenSymbols receives what the run
// found and used in the form --symbols reads.
struct traceSettings {
    uint32_t programWords = 0;
    std::vector<uint32_t> entries;
    const symbolFile *symbols = nullptr;
    std::string *writtenSymbols = nullptr;
};

// The drivers with --trace: the records are read into an image first, the trace follows
// the program in it, and the listing is then written from the records as read, with what
// the trace found. An input failure stops before any line is written.
int32_t disassembleTracedFile(std::FILE *fileOut, std::FILE *fileIn, bool sRecords,
                              formattingOptions fOptions, int32_t archSelect,
                              const traceSettings &settings, const char *inputName = "-",
                              std::string_view header = {}, const listingNames *names = nullptr,
                              const picDevice *device = nullptr, uint64_t linesBefore = 0);
