// The trace core on small images of hand-encoded words: what is reached, where targets go,
// what a call leaves behind, when the interrupt vector is an entry.
#include "analysis/trace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

// An image of runs given as (address, words).
programImage imageOf(std::initializer_list<std::pair<uint32_t, std::vector<uint16_t>>> runs) {
    // Words are added one by one in the order given, so where two runs hold the same address the
    // later run decides. The runs may come in any address order.
    imageBuilder builder;
    for (const auto &[address, words] : runs)
        for (std::size_t i = 0; i < words.size(); ++i)
            builder.add(address + static_cast<uint32_t>(i), words[i]);
    return builder.finish();
}

// An address without a word gives all bits set, which no traced word is expected to have. As
// reached() then answers true, a test has to name addresses that its image really holds.
uint32_t flagsAt(const programImage &image, const traceResult &result, uint32_t address) {
    const auto index = image.indexOf(address);
    return index ? result.flags[*index] : 0xFFFFFFFF;
}

// Counts the second word of a two-word instruction as reached too, though it carries WORD_SECOND
// and not WORD_REACHED. A test that must tell the two apart reads flagsAt() itself.
bool reached(const programImage &image, const traceResult &result, uint32_t address) {
    return (flagsAt(image, result, address) & (WORD_REACHED | WORD_SECOND)) != 0;
}

// Mid-Range encodings.
constexpr uint16_t gotoW(uint32_t k) {
    // Keeps the 11 bits that fit the instruction: 0x10 and 0x810 give the same word, 0x2810. Which
    // of them is meant depends on PCLATH when the goto runs.
    return static_cast<uint16_t>(0x2800 | (k & 0x7FF));
}
constexpr uint16_t callW(uint32_t k) {
    // The same 11-bit limit as for gotoW: the page of a call comes from PCLATH<4:3> as well.
    return static_cast<uint16_t>(0x2000 | (k & 0x7FF));
}
constexpr uint16_t movlw(uint8_t k) {
    return static_cast<uint16_t>(0x3000 | k);
}
constexpr uint16_t retlw(uint8_t k) {
    return static_cast<uint16_t>(0x3400 | k);
}
constexpr uint16_t movwf(uint8_t f) {
    // f must stay within 7 bits. Bit 7 is already set here: it is what makes the word a write to
    // the file register.
    return static_cast<uint16_t>(0x0080 | f);
}
constexpr uint16_t bsf(uint8_t f, uint8_t b) {
    // The bit number sits above the 7-bit register address: bsf(PCLATH, 3) is 0x1400 | 0x180 |
    // 0x0A = 0x158A. A b above 7 or an f above 0x7F would run into the neighbouring field.
    return static_cast<uint16_t>(0x1400 | b << 7 | f);
}
constexpr uint16_t bcf(uint8_t f, uint8_t b) {
    return static_cast<uint16_t>(0x1000 | b << 7 | f);
}
constexpr uint16_t btfsc(uint8_t f, uint8_t b) {
    // Skips the next word when the bit is clear. The trace cannot know a RAM or port bit, so the
    // tests use it to make two paths that meet again.
    return static_cast<uint16_t>(0x1800 | b << 7 | f);
}
// 0x0700 with the destination bit 0x80 and register 0x02: W is added to PCL, which makes it a
// computed jump. The jump is relative to the following word, so W = 0 goes to the word right
// behind it.
constexpr uint16_t addwfPclF = 0x0782;
constexpr uint16_t returnW = 0x0008;
constexpr uint16_t retfie = 0x0009;
constexpr uint16_t nop = 0x0000;
// PCLATH<4:3> select the page of a goto or call, while a write to PCL takes PCLATH<4:0> as the
// upper address bits. Bit 7 of INTCON is the global interrupt enable.
constexpr uint8_t PCLATH = 0x0A, INTCON = 0x0B;

TEST(ProgramImage, RunsFollowTheWordsPresentNotTheSpan) {
    // Given out of address order on purpose, with one run crossing from 0x7FFFFFFF to 0x80000000,
    // where signed arithmetic would go wrong, and one next to the top of the 32-bit range.
    const programImage image = imageOf({{0x7FFFFFFF, {1, 2}}, {0, {3}}, {0xFFFFFFFE, {4}}});
    ASSERT_EQ(image.runs.size(), 3u);
    EXPECT_EQ(image.wordCount, 4u);
    EXPECT_EQ(image.runs[0].address, 0u);
    // Asserted first, because the next line dereferences the index.
    ASSERT_TRUE(image.indexOf(0x80000000));
    EXPECT_EQ(image.wordAt(*image.indexOf(0x80000000)), 2);
    EXPECT_EQ(image.addressAt(*image.indexOf(0xFFFFFFFE)), 0xFFFFFFFEu);
    // The misses are the direct neighbours of runs: one past the first, one before the second and
    // one past the last, where an off-by-one in the lookup would show.
    EXPECT_FALSE(image.indexOf(1));
    EXPECT_FALSE(image.indexOf(0x7FFFFFFE));
    EXPECT_FALSE(image.indexOf(0xFFFFFFFF));
}

TEST(ProgramImage, TouchingRunsJoinAndAWordGivenAgainKeepsItsLastValue) {
    // 10 and 11 come first, 12 extends them, and the second word for 11 replaces the 2 with 9
    // without starting a run of its own.
    const programImage image = imageOf({{10, {1, 2}}, {12, {3}}, {11, {9}}});
    ASSERT_EQ(image.runs.size(), 1u);
    EXPECT_EQ(image.runs[0].words, (std::vector<uint16_t>{1, 9, 3}));
}

TEST(TraceState, AJoinKeepsOnlyTheBitsBothKnowAlike) {
    traceState a, b;
    // Each pair is the mask of known bits and their values. The masks share 0xF0, and within it
    // both values have only bit 4 set, so the join is {0xF0, 0x10}. Bit 3 is set in a but unknown
    // in b, so it goes. The untouched masks are simply intersected: a bit counts as untouched only
    // if it is so on both paths.
    a.registers[TRACK_PCLATH] = {0xFF, 0x18};
    b.registers[TRACK_PCLATH] = {0xF0, 0x10};
    a.untouched[TRACK_PCLATH] = 0xFF;
    b.untouched[TRACK_PCLATH] = 0x0F;
    const traceState j = joinStates(a, b);
    EXPECT_EQ(j.registers[TRACK_PCLATH], (knownBits{0xF0, 0x10}));
    EXPECT_EQ(j.untouched[TRACK_PCLATH], 0x0F);
    // Joining a state with itself must change nothing, or a path that brings no news would look
    // like a change.
    EXPECT_EQ(joinStates(a, a), a);
}

TEST(Trace, AGotoTakesItsPageFromPclathAndAnUnknownPageIsNotFollowed) {
    // 0: PCLATH<3> set, goto 0x010 -> 0x810. 0x810: a join of PCLATH<4> set and clear.
    const programImage image = imageOf({{0, {bsf(PCLATH, 3), gotoW(0x10)}},
                                        {0x10, {retlw(0)}},
                                        {0x810, {btfsc(0x05, 0), bsf(PCLATH, 4), gotoW(0x20)}},
                                        {0x20, {retlw(1)}},
                                        {0x820, {retlw(2)}},
                                        {0x1820, {retlw(3)}}});
    const traceResult r = traceProgram(image, traceFamilyOf(PIC_MIDRANGE), {});
    EXPECT_FALSE(reached(image, r, 0x10));
    EXPECT_TRUE(reached(image, r, 0x810));
    const auto at = image.indexOf(1);
    // targets is indexed by the word's place in the image, not by its address. PCLATH<3> adds 1 <<
    // 11 to the 0x10 in the goto, giving 0x810.
    EXPECT_EQ(r.targets[*at], 0x810u);
    // The goto at 0x812 is met with PCLATH<4> both clear and set, so it could go to 0x820 or
    // 0x1820. Both hold words, which makes sure that neither is picked as a guess.
    EXPECT_TRUE(flagsAt(image, r, 0x812) & WORD_PAGE_UNKNOWN);
    EXPECT_FALSE(reached(image, r, 0x820));
    EXPECT_FALSE(reached(image, r, 0x1820));
    EXPECT_EQ(r.unknownPages, 1u);
    // On a part of one page the same goto needs no page bits.
    const traceResult small = traceProgram(image, traceFamilyOf(PIC_MIDRANGE, 0x800), {});
    // With 0x800 words there is a single page, so the PCLATH<3> set at 0 no longer moves the goto
    // at 1 away from 0x10.
    EXPECT_TRUE(reached(image, small, 0x10));
}

// The state after a call is the callee's doing where it wrote and the caller's where it did not.
// Here the first call returns with PCLATH<3> set, so the goto at 1 lands on 0x810 instead of 0x10.
TEST(Trace, ACallLeavesWhatTheCalleeSetsAndKeepsWhatItDoesNotTouch) {
    // setter leaves PCLATH<3> set on its return; keeper does not touch PCLATH.
    const programImage image = imageOf({{0, {callW(0x40), gotoW(0x10)}},
                                        {0x10, {bcf(PCLATH, 3), callW(0x50), gotoW(0x20)}},
                                        {0x20, {nop}},
                                        {0x40, {bsf(PCLATH, 3), returnW}},
                                        {0x50, {nop, returnW}},
                                        {0x810, {nop}},
                                        {0x820, {nop}}});
    const traceResult r = traceProgram(image, traceFamilyOf(PIC_MIDRANGE), {});
    EXPECT_TRUE(reached(image, r, 0x810)); // after setter: page 1
    EXPECT_FALSE(reached(image, r, 0x10));
    EXPECT_FALSE(reached(image, r, 0x820));
    // Only the routine at 0x40 counts: the call to 0x50 stands in the block at 0x10, which is
    // never reached.
    EXPECT_EQ(r.subroutines, 1u);
}

TEST(Trace, ACallKeepsTheCallersPageWhereTheCalleeLeavesItAlone) {
    // PCLATH<3> is set before the call, so the call itself goes to 0x850. The routine there leaves
    // PCLATH alone, and the goto behind the call must still use page 1 and reach 0x820. Losing the
    // page over the call would leave 0x820 unreached; falling back to the reset state would reach
    // 0x20.
    const programImage image = imageOf({{0, {bsf(PCLATH, 3), callW(0x50), gotoW(0x20)}},
                                        {0x850, {nop, returnW}},
                                        {0x820, {nop}},
                                        {0x20, {nop}}});
    const traceResult r = traceProgram(image, traceFamilyOf(PIC_MIDRANGE), {});
    EXPECT_TRUE(reached(image, r, 0x850));
    EXPECT_TRUE(reached(image, r, 0x820));
    EXPECT_FALSE(reached(image, r, 0x20));
}

TEST(Trace, TheInterruptVectorIsAnEntryOnlyWhereReachedCodeTurnsInterruptsOn) {
    // The vector words stand at 4 and 5 in each image, between code that jumps over them or stops
    // before them, so they can be reached only as an entry.
    const std::vector<uint16_t> vector = {retlw(1), retfie};
    const programImage off = imageOf({{0, {gotoW(6)}}, {4, vector}, {6, {gotoW(6)}}});
    const traceResult quiet = traceProgram(off, traceFamilyOf(PIC_MIDRANGE), {});
    EXPECT_FALSE(reached(off, quiet, 4));
    const programImage on =
        imageOf({{0, {gotoW(6)}}, {4, vector}, {6, {bsf(INTCON, 7), gotoW(7)}}});
    const traceResult busy = traceProgram(on, traceFamilyOf(PIC_MIDRANGE), {});
    EXPECT_TRUE(reached(on, busy, 4));
    // Being reached is not enough: the word must also be marked as the start of the interrupt
    // routine.
    EXPECT_TRUE(flagsAt(on, busy, 4) & WORD_INTERRUPT);
    // movwf INTCON with GIE clear in W turns nothing on; with W unknown it may.
    const programImage clear = imageOf({{0, {movlw(0x20), movwf(INTCON), gotoW(2)}}, {4, vector}});
    // 0x20 has bit 7 clear and W is known, so this write surely leaves interrupts off.
    EXPECT_FALSE(reached(clear, traceProgram(clear, traceFamilyOf(PIC_MIDRANGE), {}), 4));
    const programImage unknown =
        imageOf({{0, {0x0820 /* movf 0x20, W */, movwf(INTCON), gotoW(2)}}, {4, vector}});
    // With W unknown bit 7 may be set, and the vector has to be traced: a possible enable counts
    // like a certain one.
    EXPECT_TRUE(reached(unknown, traceProgram(unknown, traceFamilyOf(PIC_MIDRANGE), {}), 4));
}

TEST(Trace, TheInterruptRoutineStartsWithWhatEveryInstructionAgreesOn) {
    // Main never writes PCLATH: the routine's goto is in page 0. Where main sets PCLATH<3>
    // somewhere, the routine's page is not known.
    const programImage quiet =
        imageOf({{0, {bsf(INTCON, 7), gotoW(1)}}, {4, {gotoW(0x10)}}, {0x10, {retfie}}});
    const traceResult a = traceProgram(quiet, traceFamilyOf(PIC_MIDRANGE), {});
    // An interrupt can come between any two instructions, so the routine starts with the join over
    // main. PCLATH is 0 throughout here, the page stays known and the goto at 4 reaches 0x10.
    EXPECT_TRUE(reached(quiet, a, 0x10));
    const programImage paged = imageOf({{0, {bsf(INTCON, 7), bsf(PCLATH, 3), gotoW(2)}},
                                        {4, {gotoW(0x10)}},
                                        {0x10, {retfie}},
                                        {0x802, {gotoW(2)}}});
    const traceResult b = traceProgram(paged, traceFamilyOf(PIC_MIDRANGE), {});
    // Main has PCLATH<3> clear up to the bsf at 1 and set from then on, its goto at 2 landing on
    // 0x802. The join at the vector loses that bit, so the goto at 4 could mean 0x010 or 0x810 and
    // is not followed.
    EXPECT_TRUE(flagsAt(paged, b, 4) & WORD_PAGE_UNKNOWN);
    EXPECT_FALSE(reached(paged, b, 0x10));
}

TEST(Trace, BaselineStartsAtTheLastWordAndRunsOnToTheFirst) {
    // 512 words: the calibration movlw at 0x1FF, then 0x000.
    const programImage image =
        imageOf({{0, {0x0A02 /* goto 2 */, 0x0C01, 0x0A02}}, {0x1FF, {0x0C55 /* movlw 0x55 */}}});
    // With the size given as 0x200 the reset is at 0x1FF. The movlw there is the last word, so the
    // next address wraps to 0, whose goto jumps over 1 to 2, a goto to itself.
    const traceResult r = traceProgram(image, traceFamilyOf(PIC_BASELINE, 0x200), {});
    EXPECT_TRUE(flagsAt(image, r, 0x1FF) & WORD_RESET);
    EXPECT_TRUE(reached(image, r, 0));
    EXPECT_FALSE(reached(image, r, 1));
    EXPECT_TRUE(reached(image, r, 2));
    // Without the word at the end, the trace starts at 0.
    const programImage bare = imageOf({{0, {0x0A02, 0x0C01, 0x0A02}}});
    const traceResult s = traceProgram(bare, traceFamilyOf(PIC_BASELINE, 0x200), {});
    // The vector falls back to 0 although the size still says 0x200: what counts is whether the
    // image has a word at the end.
    EXPECT_TRUE(flagsAt(bare, s, 0) & WORD_RESET);
}

TEST(Trace, BaselineCallsReachTheFirstHalfOfThePageThePaBitsSelect) {
    // bsf STATUS, PA0 (5); call 0x10 -> 0x210; goto 0x120 -> 0x320.
    const programImage image = imageOf({{0, {0x05A3, 0x0910, 0x0B20}},
                                        {0x210, {0x0800 /* retlw 0 */}},
                                        {0x320, {0x0A20 | 0x100}}});
    // PA0 adds 0x200. The call has 8 address bits, so bit 8 of its target is 0 and it reaches only
    // the first half of a page: 0x200 + 0x10 = 0x210. The goto has 9 bits and gets to 0x200 +
    // 0x120 = 0x320. It runs after the return, so PA0 must also have survived the call.
    const traceResult r = traceProgram(image, traceFamilyOf(PIC_BASELINE, 0x800), {});
    EXPECT_TRUE(reached(image, r, 0x210));
    EXPECT_TRUE(reached(image, r, 0x320));
}

TEST(Trace, APic18SkipOverATwoWordInstructionSkipsBothWords) {
    // btfsc 0x80, 0, A; goto 0; clrf 0x8A, A; bra .-1 (to itself)
    const programImage image = imageOf({{0, {0xB080, 0xEF00, 0xF000, 0x6A8A, 0xD7FF}}});
    const traceResult r = traceProgram(image, traceFamilyOf(PIC_PIC18), {});
    // The goto takes words 1 and 2, so the skip has to land on 3. Landing on 2 would run the
    // goto's second word as an instruction and set WORD_REACHED on it, which is why the flags are
    // read directly here.
    EXPECT_TRUE(flagsAt(image, r, 2) & WORD_SECOND);
    EXPECT_FALSE(flagsAt(image, r, 2) & WORD_REACHED);
    EXPECT_TRUE(reached(image, r, 3));
    EXPECT_TRUE(reached(image, r, 4));
}

// One computed-jump case: the words after the reset, and what the trace finds.
struct tableCase {
    // Used as the test's name, so letters and digits only, and unique among the cases.
    const char *name;
    std::vector<uint16_t> words; // from 0
    // With 0 here, the three flags below are not compared.
    uint32_t entries;            // 0: no table
    // True where W is known to stay under a limit, so that the count comes from W and not from
    // where the run of entries ends.
    bool bounded;
    bool pageKnown;
    // True where the known PCLATH sends the jump to another block than the words behind it; these
    // are then not reached.
    bool misses;
    // Where no table is expected, an empty reachedAt also says that the jump's target must be
    // counted as unknown.
    std::vector<uint32_t> reachedAt, notReachedAt;
};

class ComputedJump : public testing::TestWithParam<tableCase> {};

TEST_P(ComputedJump, FindsTheTableAndItsEntries) {
    const tableCase &c = GetParam();
    const programImage image = imageOf({{0, c.words}});
    const traceResult r = traceProgram(image, traceFamilyOf(PIC_MIDRANGE), {});
    if (c.entries == 0) {
        EXPECT_TRUE(r.tables.empty());
        // Without a table the targets are known only where W and PCLATH are.
        EXPECT_EQ(r.unknownComputedJumps, c.reachedAt.empty() ? 1u : 0u);
    } else {
        // An assertion, as the lines below read tables[0].
        ASSERT_EQ(r.tables.size(), 1u);
        EXPECT_EQ(r.tables[0].entries, c.entries);
        EXPECT_EQ(r.tables[0].bounded, c.bounded);
        EXPECT_EQ(r.tables[0].pageKnown, c.pageKnown);
        EXPECT_EQ(r.tables[0].misses, c.misses);
    }
    for (uint32_t a : c.reachedAt)
        EXPECT_TRUE(reached(image, r, a)) << "0x" << std::hex << a;
    for (uint32_t a : c.notReachedAt)
        EXPECT_FALSE(reached(image, r, a)) << "0x" << std::hex << a;
}

const uint16_t movfW = 0x0820; // movf 0x20, W: W not known
// Leaves W between 0 and 3, which bounds a table behind it to four entries.
const uint16_t andlw3 = 0x3903;

// RunOfRetlw ends at the first word that is no retlw, here at 4. In BoundedByAndlw the jump at 2
// covers 3 to 6, and the retlw at 7 stays out although the run goes on. KnownW goes from 2 by 1 to
// 3 alone. With PCLATH unknown the entries behind the jump are still taken as the table, but
// pageKnown is false. With PCLATH<0> set the jump goes to 0x100 and up, so the retlw words at 3
// and 4 are missed. MovwfPclKnown writes 4 straight into PCL and needs no table.
INSTANTIATE_TEST_SUITE_P(
    Tables, ComputedJump,
    testing::Values(
        tableCase{"RunOfRetlw",
                  {movfW, addwfPclF, retlw(1), retlw(2), 0x3FFF},
                  2,
                  false,
                  true,
                  false,
                  {2, 3},
                  {4}},
        tableCase{"BoundedByAndlw",
                  {movfW, andlw3, addwfPclF, retlw(1), retlw(2), retlw(3), retlw(4), retlw(5)},
                  4,
                  true,
                  true,
                  false,
                  {3, 4, 5, 6},
                  {7}},
        tableCase{"KnownW",
                  {movlw(1), addwfPclF, retlw(1), retlw(2), retlw(3)},
                  1,
                  true,
                  true,
                  false,
                  {3},
                  {2, 4}},
        tableCase{"PclathUnknown",
                  {movfW, movwf(PCLATH), movfW, addwfPclF, retlw(1), retlw(2)},
                  2,
                  false,
                  false,
                  false,
                  {4, 5},
                  {}},
        tableCase{"PclathSelectsAnotherBlock",
                  {bsf(PCLATH, 0), movfW, addwfPclF, retlw(1), retlw(2)},
                  2,
                  false,
                  true,
                  true,
                  {},
                  {3, 4}},
        tableCase{
            "NoRun", {movfW, addwfPclF, movlw(1), movlw(2)}, 0, false, false, false, {}, {2, 3}},
        tableCase{"MovwfPclKnown",
                  {movlw(4), movwf(0x02), nop, nop, nop},
                  0,
                  false,
                  false,
                  false,
                  {4},
                  {2, 3}}),
    [](const testing::TestParamInfo<tableCase> &info) { return std::string(info.param.name); });

} // namespace

namespace {

// The facts each set's family gives the trace, as the parts' data sheets state them: where
// the program starts and is interrupted, its pages and registers. A row of the family table
// that changed one of them would change every traced listing of the set.
struct familyFacts {
    int32_t set;
    // All in words, on PIC18 too: its first interrupt vector, 4, is byte 0x08. A pageShift of 9
    // means pages of 512 words and 11 means 2K; 0 goes with PIC18, whose goto and call carry the
    // whole address.
    uint32_t programWords, resetVector, interrupts, firstInterrupt, pageShift;
    bool pageBitsInStatus;
    uint8_t pclathMask;
    // File register addresses, or none where the trace has no such register to follow.
    uint32_t pclath, wreg, bsr;
    // The bits of BSR that select a bank: 0x1F for 32 banks, 0x3F for 64, 0x0F for 16.
    uint8_t bsrMask;
    bool bankInStatus;
    uint32_t indirectCount;
};

// The same value as the ~0u in the bsr column: an address that no file register has.
constexpr uint32_t none = 0xFFFFFFFF;
const familyFacts facts[] = {
    {PIC_BASELINE, 0x800, 0, 0, 0, 9, true, 0, none, none, ~0u, 0, false, 1},
    {PIC_BASELINE_EXTENDED, 0x800, 0, 0, 0, 9, true, 0, none, none, ~0u, 0, false, 1},
    {PIC_MIDRANGE, 0x2000, 0, 1, 4, 11, false, 0x1F, 0x0A, none, ~0u, 0, true, 1},
    {PIC_MIDRANGE_ENHANCED, 0x8000, 0, 1, 4, 11, false, 0x7F, 0x0A, 0x09, 0x08, 0x1F, false, 2},
    {PIC_MIDRANGE_ENHANCED64, 0x8000, 0, 1, 4, 11, false, 0x7F, 0x0A, 0x09, 0x08, 0x3F, false, 2},
    {PIC_PIC18, 0x100000, 0, 2, 4, 0, false, 0xFF, 0xFFA, 0xFE8, 0xFE0, 0x0F, false, 15},
    {PIC_PIC18_EXTENDED, 0x100000, 0, 2, 4, 0, false, 0xFF, 0xFFA, 0xFE8, 0xFE0, 0x0F, false, 15},
};

TEST(TraceFamily, EachSetGetsItsFamilysFacts) {
    for (const familyFacts &c : facts) {
        const traceFamily f = traceFamilyOf(c.set);
        // Puts the set's number into each failure message; the expectations alone would not tell
        // which row failed.
        SCOPED_TRACE(testing::Message() << "set " << c.set);
        EXPECT_EQ(f.programWords, c.programWords);
        EXPECT_EQ(f.resetVector, c.resetVector);
        EXPECT_EQ(f.interruptCount, c.interrupts);
        EXPECT_EQ(f.interruptVectors[0], c.firstInterrupt);
        EXPECT_EQ(f.pageShift, c.pageShift);
        EXPECT_EQ(f.pageBitsInStatus, c.pageBitsInStatus);
        // Has no column of its own: in these sets the short call goes together with page bits in
        // STATUS.
        EXPECT_EQ(f.callInFirstHalf, c.pageBitsInStatus);
        EXPECT_EQ(f.pclathMask, c.pclathMask);
        EXPECT_EQ(f.pclath, c.pclath);
        EXPECT_EQ(f.wreg, c.wreg);
        EXPECT_EQ(f.bsr, c.bsr);
        EXPECT_EQ(f.bsrMask, c.bsrMask);
        EXPECT_EQ(f.bankInStatus, c.bankInStatus);
        EXPECT_EQ(f.indirectCount, c.indirectCount);
    }
    // A known Baseline part starts at its last word; PIC18's second vector is at byte 0x18.
    EXPECT_EQ(traceFamilyOf(PIC_BASELINE, 0x400).resetVector, 0x3FFu);
    EXPECT_EQ(traceFamilyOf(PIC_PIC18).interruptVectors[1], 0x18u / 2);
}

} // namespace
