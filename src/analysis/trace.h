// Following the program: which words execution reaches from the entry points, where each
// goto and call really goes on a part with pages, which computed jumps are tables, which
// addresses are subroutines and who calls them. Sound or silent: a word is reached, a target
// resolved, only where every path proves it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "analysis/image.h"
#include "isa/pic_instructionset.h"

// How a family of parts runs a program: the facts the trace needs, looked up once a run.
struct traceFamily {
    int32_t instructionSet = PIC_MIDRANGE;      // PIC_BASELINE .. PIC_PIC18_EXTENDED
    uint32_t programWords = 0;                  // program memory, in words
    uint32_t resetVector = 0;                   // in words
    std::array<uint32_t, 2> interruptVectors{}; // in words
    uint32_t interruptCount = 0;
    // A goto or call takes its bits above pageShift from the page bits; 0: no pages.
    uint32_t pageShift = 0;
    // Baseline: a call reaches only the first half of a page (bit 8 of the target is 0).
    bool callInFirstHalf = false;
    // Where the page bits are: in PCLATH from bit 3 up, or (Baseline) in STATUS from bit 5.
    bool pageBitsInStatus = false;
    // The bits of PCLATH a write to PCL takes (PC<15:8>).
    uint8_t pclathMask = 0x1F;
    // Registers by their file address (PIC18: 0xF00 + f in the access bank).
    uint32_t pcl = 0x02, pclath = 0x0A, pclatu = 0, status = 0x03, intcon = 0x0B, rcon = 0,
             wreg = 0;
    // The file addresses that write through an FSR (INDF and its kin).
    std::array<uint32_t, 16> indirect{};
    uint32_t indirectCount = 0;
    uint32_t addressUnit = 1; // bytes a word, as the listing shows addresses
    // Words the user says are data (first and last word address, apart, in address order):
    // never followed as code.
    std::vector<std::pair<uint32_t, uint32_t>> dataWords;

    // Whether the word at address lies in one of dataWords.
    bool isDataWord(uint32_t address) const;

    // The bank select register (BSR) by its file address, and the bits it has; ~0u where
    // the bank is in STATUS (Mid-Range) or not followed (Baseline).
    uint32_t bsr = ~0u;
    uint8_t bsrMask = 0;
    // Mid-Range: the bank is STATUS<6:5>.
    bool bankInStatus = false;
    // Whether the trace records the bank at each reached word (traceResult::banks).
    bool recordBanks = false;
};

// The facts of the family whose instruction set is given; programWords 0 when the part is
// not known, and the family's whole address space stands in for it.
traceFamily traceFamilyOf(int32_t instructionSet, uint32_t programWords = 0);

// What the trace knows of one register: the bits it knows, and their values.
struct knownBits {
    uint8_t known = 0;
    uint8_t value = 0;

    constexpr bool operator==(const knownBits &) const = default;
};

// The registers the trace follows. Bank registers join them in the same pairs.
enum trackedRegister : uint8_t {
    TRACK_W = 0,
    TRACK_PCLATH,
    TRACK_PCLATU,
    TRACK_STATUS,
    TRACK_BSR,
    TRACKED_COUNT,
};

// The state at an instruction: what is known of each register, and which bits are still
// those the current subroutine was entered with (a call's summary keeps the caller's bits
// there).
struct traceState {
    std::array<knownBits, TRACKED_COUNT> registers{};
    std::array<uint8_t, TRACKED_COUNT> untouched{};

    constexpr bool operator==(const traceState &) const = default;
};

// Both states at a join: a bit stays known only where both know it and agree.
traceState joinStates(const traceState &a, const traceState &b);

// What is known at each word once the trace is done.
enum wordFlag : uint32_t {
    WORD_REACHED = 1u << 0,          // execution reaches the word as an instruction
    WORD_SECOND = 1u << 1,           // the second word of a reached two-word instruction
    WORD_OUTSIDE = 1u << 2,          // beyond program memory: never code
    WORD_RESET = 1u << 3,            // the reset vector
    WORD_INTERRUPT = 1u << 4,        // an interrupt vector that reached code can turn on
    WORD_USER_ENTRY = 1u << 5,       // an --entry address
    WORD_SUBROUTINE = 1u << 6,       // a call goes here
    WORD_JUMP_TARGET = 1u << 7,      // a goto or branch goes here
    WORD_TABLE_ENTRY = 1u << 8,      // an entry of a jump table
    WORD_TARGET_RESOLVED = 1u << 9,  // a goto or call whose true target is known
    WORD_PAGE_UNKNOWN = 1u << 10,    // a goto or call whose page is not known
    WORD_TABLE_JUMP = 1u << 11,      // a computed jump with a table after it
    WORD_TARGETS_UNKNOWN = 1u << 12, // a computed jump whose targets are not known
};

// A computed jump taken as a table.
struct jumpTable {
    uint32_t jump;           // the address of the jump
    uint32_t first;          // the first entry, where the chip goes for W = 0
    uint32_t entries;        // how many
    bool bounded;            // by the code (andlw); otherwise by the run of entries itself
    bool pageKnown;          // PCLATH known at the jump; otherwise the run after it is assumed
    bool misses;             // the chip's targets are not the words after the jump
    uint32_t firstMiss = 0;  // then the first entry that goes elsewhere,
    uint32_t missTarget = 0; // and where the chip takes it
};

// The trace's result, by index of the image's words.
struct traceResult {
    std::vector<uint32_t> flags;   // wordFlag bits
    std::vector<uint32_t> targets; // the true target of a resolved goto or call
    // Each call by (callee, caller) address, sorted.
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    std::vector<jumpTable> tables; // by jump address
    std::size_t reached = 0;       // words reached, second words included
    std::size_t subroutines = 0;
    std::size_t unknownComputedJumps = 0;
    std::size_t unknownPages = 0;
    // With traceFamily::recordBanks: the bank select bits at each reached word, by index
    // (Mid-Range RP1:RP0, Enhanced and PIC18 the BSR); nothing known elsewhere.
    std::vector<knownBits> banks;
};

// Follows the program in the image from the family's entry points and the extra entries
// (word addresses). Linear in the image: a worklist runs to a fixpoint in which a known bit
// only ever becomes unknown.
traceResult traceProgram(const programImage &image, const traceFamily &family,
                         const std::vector<uint32_t> &extraEntries);
