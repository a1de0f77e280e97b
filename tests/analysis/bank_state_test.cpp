// The bank the trace knows at each reached word: set by the bank select instructions, kept
// through calls that do not change it, joined where paths meet, lost on writes it cannot
// follow and at the start of an interrupt routine.
#include "analysis/trace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// One row is a small program and a single address at which the recorded bank is compared. The bank
// comes as two masks: a bit set in known is one the trace is sure of, and value holds that bit's
// state. Known 2 with value 0 therefore means that the upper bank bit is surely clear and the
// lower one may be either.
struct bankCase {
    const char *what;
    int32_t set;
    // Runs need not touch: the interrupt row puts one word at 0 and four from 4, leaving 1 to 3
    // empty.
    std::vector<std::pair<uint32_t, std::vector<uint16_t>>> runs; // (word address, words)
    uint32_t at;                                                  // the word looked at
    // The rows keep value inside known, so a bit that is not known is expected as 0 and not as a
    // leftover of its last state.
    uint8_t known, value;                                         // its bank select bits
};

// Mid-Range words.
constexpr uint16_t bsfRp0 = 0x1683, bcfRp0 = 0x1283, bsfRp1 = 0x1703;
constexpr uint16_t movlw(uint8_t k) {
    return static_cast<uint16_t>(0x3000 | k);
}
// k is not masked, so it has to stay below 0x800 or it would change the opcode bits. The rows use
// single-digit targets, all in page 0.
constexpr uint16_t gotoW(uint16_t k) {
    return static_cast<uint16_t>(0x2800 | k);
}
constexpr uint16_t callW(uint16_t k) {
    return static_cast<uint16_t>(0x2000 | k);
}
// movfRamW reads a file register and so leaves W unknown, which the rows use to make a later write
// unpredictable. clrfIndf writes through FSR, whose target the trace cannot tell, so it may hit
// the bank bits.
constexpr uint16_t nop = 0x0000, movwfStatus = 0x0083, clrfStatus = 0x0183, clrfIndf = 0x0180,
                   movfRamW = 0x0820, btfscRam = 0x1820, returnW = 0x0008, retfie = 0x0009,
                   bsfGie = 0x178B, addwfPclF = 0x0782;
// Enhanced words.
constexpr uint16_t movlb5 = 0x0025, movwfBsr = 0x0088, clrfBsr = 0x0188, movwiFsr0 = 0x0018,
                   movlb64 = 0x0165;
// PIC18 words.
constexpr uint16_t movlb18(uint8_t k) {
    // The bank number takes the low four bits: movlb18(3) is 0x0103.
    return static_cast<uint16_t>(0x0100 | k);
}
// clrfBsrA has its access bit clear, so its 0xE0 means 0xFE0, the BSR itself, whatever bank is
// selected. The two returns differ in bit 0, which asks for the shadow registers to be restored.
constexpr uint16_t nop18 = 0x0000, clrfBsrA = 0x6AE0, returnFast = 0x0013, returnSlow = 0x0012;

// In the join row, btfsc at 0 either skips to 2 in bank 0 or falls into bsf RP0 at 1 and arrives
// in bank 1. The lower bit differs and is dropped, the upper is 0 on both ways, hence known 2 and
// value 0. The subroutine with two outcomes gives the same pair after its call. In the table rows
// the words looked at are an entry (3) and the target of the entry at 4 (6), so the bank has to
// survive both the computed jump and the goto.
const bankCase cases[] = {
    {"reset is bank 0", PIC_MIDRANGE, {{0, {nop}}}, 0, 3, 0},
    {"bsf RP0", PIC_MIDRANGE, {{0, {bsfRp0, nop}}}, 1, 3, 1},
    {"banksel bank 2", PIC_MIDRANGE, {{0, {bcfRp0, bsfRp1, nop}}}, 2, 3, 2},
    {"movwf STATUS, W known", PIC_MIDRANGE, {{0, {movlw(0x60), movwfStatus, nop}}}, 2, 3, 3},
    {"movwf STATUS, W not known", PIC_MIDRANGE, {{0, {movfRamW, movwfStatus, nop}}}, 2, 0, 0},
    {"clrf STATUS", PIC_MIDRANGE, {{0, {bsfRp0, clrfStatus, nop}}}, 2, 3, 0},
    {"a write through FSR", PIC_MIDRANGE, {{0, {bsfRp0, clrfIndf, nop}}}, 2, 0, 0},
    {"a join of banks 0 and 1", PIC_MIDRANGE, {{0, {btfscRam, bsfRp0, nop}}}, 2, 2, 0},
    {"a subroutine that returns in bank 1",
     PIC_MIDRANGE,
     {{0, {callW(3), nop, gotoW(2), bsfRp0, returnW}}},
     1,
     3,
     1},
    {"a subroutine that leaves the bank",
     PIC_MIDRANGE,
     {{0, {bsfRp1, callW(4), nop, gotoW(3), movlw(1), returnW}}},
     2,
     3,
     2},
    {"a subroutine that returns in either bank",
     PIC_MIDRANGE,
     {{0, {callW(3), nop, gotoW(2), btfscRam, bsfRp0, returnW}}},
     1,
     2,
     0},
    {"an interrupt routine",
     PIC_MIDRANGE,
     {{0, {gotoW(6)}}, {4, {nop, retfie, bsfGie, gotoW(7)}}},
     4,
     0,
     0},
    {"a table entry",
     PIC_MIDRANGE,
     {{0, {bsfRp0, movfRamW, addwfPclF, gotoW(5), gotoW(6), nop, nop}}},
     3,
     3,
     1},
    {"the routine a table entry goes to",
     PIC_MIDRANGE,
     {{0, {bsfRp0, movfRamW, addwfPclF, gotoW(5), gotoW(6), nop, nop}}},
     6,
     3,
     1},
    {"Enhanced reset", PIC_MIDRANGE_ENHANCED, {{0, {nop}}}, 0, 0x1F, 0},
    {"Enhanced movlb", PIC_MIDRANGE_ENHANCED, {{0, {movlb5, nop}}}, 1, 0x1F, 5},
    {"Enhanced movwf BSR, W known",
     PIC_MIDRANGE_ENHANCED,
     {{0, {movlw(7), movwfBsr, nop}}},
     2,
     0x1F,
     7},
    {"Enhanced clrf BSR", PIC_MIDRANGE_ENHANCED, {{0, {movlb5, clrfBsr, nop}}}, 2, 0x1F, 0},
    {"Enhanced movwi", PIC_MIDRANGE_ENHANCED, {{0, {movlb5, movwiFsr0, nop}}}, 2, 0, 0},
    {"Enhanced 64-bank movlb", PIC_MIDRANGE_ENHANCED64, {{0, {movlb64, nop}}}, 1, 0x3F, 0x25},
    {"PIC18 movlb", PIC_PIC18, {{0, {movlb18(3), nop18}}}, 1, 0x0F, 3},
    {"PIC18 clrf BSR", PIC_PIC18, {{0, {movlb18(3), clrfBsrA, nop18}}}, 2, 0x0F, 0},
    {"PIC18 movff into BSR", PIC_PIC18, {{0, {movlb18(3), 0xC020, 0xFFE0, nop18}}}, 3, 0, 0},
    {"PIC18 a call back by return",
     PIC_PIC18,
     {{0, {movlb18(2), 0xEC04, 0xF000, nop18, returnSlow}}},
     3,
     0x0F,
     2},
    {"PIC18 a call back by return FAST",
     PIC_PIC18,
     {{0, {movlb18(2), 0xED04, 0xF000, nop18, returnFast}}},
     3,
     0,
     0},
};

programImage imageOf(const std::vector<std::pair<uint32_t, std::vector<uint16_t>>> &runs) {
    imageBuilder builder;
    for (const auto &[address, words] : runs)
        for (std::size_t i = 0; i < words.size(); ++i)
            builder.add(address + static_cast<uint32_t>(i), words[i]);
    return builder.finish();
}

TEST(BankState, AtEachReachedWord) {
    for (const bankCase &c : cases) {
        const programImage image = imageOf(c.runs);
        traceFamily family = traceFamilyOf(c.set);
        // Without this request the trace leaves banks empty, and the size check below would fail.
        family.recordBanks = true;
        const traceResult r = traceProgram(image, family, {});
        const auto index = image.indexOf(c.at);
        // These two assertions come first because the index is dereferenced and used in flags and
        // banks right after. A failed assertion ends the whole test, so later rows are not run,
        // while a failed expectation lets the loop go on.
        ASSERT_TRUE(index) << c.what;
        ASSERT_EQ(r.banks.size(), image.wordCount) << c.what;
        EXPECT_NE(r.flags[*index] & WORD_REACHED, 0u) << c.what;
        // Widened to int so that a failure prints numbers: a uint8_t would be printed as a
        // character.
        EXPECT_EQ(int{r.banks[*index].known}, int{c.known}) << c.what;
        EXPECT_EQ(int{r.banks[*index].value}, int{c.value}) << c.what;
    }
}

TEST(BankState, RecordedOnlyWhenAsked) {
    const programImage image = imageOf({{0, {bsfRp0, nop}}});
    EXPECT_TRUE(traceProgram(image, traceFamilyOf(PIC_MIDRANGE), {}).banks.empty());
}

TEST(BankState, BaselineBankIsNotFollowed) {
    const programImage image = imageOf({{0, {0x0010 | 1, 0x0000}}}); // movlb 1 on the extended set
    traceFamily family = traceFamilyOf(PIC_BASELINE_EXTENDED);
    family.recordBanks = true;
    const traceResult r = traceProgram(image, family, {});
    // The vector still has one element for each word; what is missing for this set is the
    // knowledge in it, so known stays 0 even straight after a movlb.
    ASSERT_EQ(r.banks.size(), 2u);
    EXPECT_EQ(int{r.banks[1].known}, 0);
}

} // namespace
