// The word step, in process, and the record-to-word drivers, end to end through kestavo.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devices/device_names.h"
#include "listing/file.h"
#include "support/run_kestavo.h"

namespace {

// The options the in-process tests start from: label mode with addresses, hexadecimal literals and
// a comment that gives a branch's destination. The struct is returned by value, so a test can
// change its copy, as defaults() does. Device names stay off until a test adds
// FORMAT_OPTION_NAMES.
formattingOptions labelMode(const char *prefix = "L") {
    // The empty braces zero each field, so an option that is not set below is off and no field
    // holds a stray value.
    formattingOptions f{};
    f.options = FORMAT_OPTION_ADDRESS_LABEL | FORMAT_OPTION_ADDRESS |
                FORMAT_OPTION_DESTINATION_COMMENT | FORMAT_OPTION_LITERAL_HEX;
    // strncpy copies at most seven characters and adds no terminator to a prefix of seven or more.
    // The prefixes used here have at most one character, so the rest is filled with zeros.
    std::strncpy(f.addressLabelPrefix, prefix, 7);
    // Goes with the expected texts, where a label has at least three digits: address 5 becomes
    // L005, while 0x1FFE becomes L1FFE with nothing cut off.
    f.addressFieldWidth = 3;
    return f;
}

// Takes one flag away from labelMode() and keeps the rest, so a difference between the two outputs
// comes from label mode alone: without it there are no org, equ or end lines, and a plain address
// column stands before each instruction.
formattingOptions defaults() {
    formattingOptions f = labelMode();
    f.options &= ~FORMAT_OPTION_ADDRESS_LABEL;
    return f;
}

// A stream in memory that a listing is written to.
struct memoryStream {
    // Set by the stream and freed by the destructor. The buffer may move while the text grows, so
    // a copy of this pointer must not be kept across writes.
    char *text = nullptr;
    size_t size = 0;
    // Must stay below text and size: members are initialised in the order they are declared, and
    // the stream is given the addresses of both. It stores to those addresses later, so the object
    // must stay where it is; a copy would also close and free the same stream and buffer twice.
    std::FILE *out = open_memstream(&text, &size);
    ~memoryStream() {
        // Closing comes before freeing, because fclose flushes and can still move the buffer and
        // store a new pointer in text. The check covers an open_memstream that failed and returned
        // null.
        if (out) std::fclose(out);
        std::free(text);
    }
    // Returns all the text since the stream was opened, not just what is new since the last call.
    // A test that takes twice therefore expects the earlier text again in front of the later one.
    std::string take() {
        // open_memstream brings text and size up to date at a flush or a close. Without this line
        // they could still be null and zero, or describe an earlier state.
        std::fflush(out);
        return std::string(text, size);
    }
};

// A listing written into memory, word by word, as a driver would.
struct memoryListing : memoryStream {
    // Built after the memoryStream base, so out is already open when it is handed over, and
    // destroyed before the base closes the stream.
    listingState state;
    // The default null for names gives a listing that writes registers as numbers. The value of
    // arch is passed on unchecked, so a test can hand in an index that has no instruction set.
    explicit memoryListing(formattingOptions f, int32_t arch = PIC_MIDRANGE,
                           const listingNames *names = nullptr)
        : state(out, f, arch, names) {}
    // Hands back the status so that a test can check it word by word. DISASM_OK does not mean that
    // the word's line is written: the first word of a PIC18 pair stays in state until the next
    // word, finish() or breakOff() settles it.
    int32_t step(uint32_t address, uint16_t word) { return state.listWord(address, word); }
    // The listing's text once it is finished.
    std::string finished() {
        // EXPECT_EQ, because ASSERT_EQ leaves the function with a bare return and does not compile
        // where a string is returned. finish() has to run before take(), since it writes the word
        // still held, the equ lines and the end line.
        EXPECT_EQ(state.finish(), DISASM_OK);
        return take();
    }
};

// A stream whose every write fails, unbuffered so that each write reports it.
std::FILE *failingStream() {
    // The hooks that are not set stay null. Without a close hook, fclose on this stream has
    // nothing further to call.
    cookie_io_functions_t io{};
    io.write = [](void *, const char *, size_t) -> ssize_t { return 0; }; // 0: nothing written
    // The cookie can be null because the write hook ignores its first argument. The stream belongs
    // to the caller, who has to close it.
    std::FILE *stream = fopencookie(nullptr, "w", io);
    // setvbuf has to come before the first operation on the stream. With a buffer, a short line
    // would be accepted and the failure would surface at some later flush, in a different call
    // from the one under test.
    setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

// A word goes without an org line when its address is one above the last. After 0, 1, 2 the
// listing expects 3 and gets 0x10; after 0x10 it expects 0x11 and gets 0x10 again, then 5. With
// the opening one, that makes four org lines for six words.
TEST(WordStep, LabelModeStartsAnOrgLineAtEveryBreakInTheAddresses) {
    memoryListing listing(labelMode());
    // 0, 1, 2 follow on; 0x10 is a gap, 0x10 again a repeat, 5 a backward step.
    for (uint32_t address : {0u, 1u, 2u, 0x10u, 0x10u, 5u})
        ASSERT_EQ(listing.step(address, 0x0000), DISASM_OK);
    EXPECT_EQ(listing.finished(), "\norg 0x000\nL000\tnop \nL001\tnop \nL002\tnop \n"
                                  "\norg 0x010\nL010\tnop \n\norg 0x010\nL010\tnop \n"
                                  "\norg 0x005\nL005\tnop \nend\n");
}

// The addresses jump forwards and back, yet no org line appears, and finish() adds neither equ nor
// end lines although address 5 is a target without a line. 0x2805 is a goto with 5 in its low
// eleven bits. The address column is padded with blanks to four places, so 7 lines up with 1234.
TEST(WordStep, NoFrameOutsideLabelMode) {
    memoryListing listing(defaults());
    for (uint32_t address : {7u, 0x1234u, 0u})
        ASSERT_EQ(listing.step(address, 0x2805), DISASM_OK);
    EXPECT_EQ(listing.finished(), "   7:\tgoto 0x005\n1234:\tgoto 0x005\n   0:\tgoto 0x005\n");
}

// 0x80000000 follows 0x7FFFFFFF without an org line, which would go wrong if the next address were
// worked out as a signed 32-bit value. 0xFFFFFFFF plus one wraps to 0, but that does not count as
// following on: address 0 gets an org line of its own. The empty prefix leaves the labels as bare
// digits.
TEST(WordStep, WideAddressesAreWrittenWholeAndFollowOnPastThirtyOneBits) {
    memoryListing listing(labelMode(""));
    for (uint32_t address : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0u})
        ASSERT_EQ(listing.step(address, 0x0000), DISASM_OK);
    EXPECT_EQ(listing.finished(),
              "\norg 0x7FFFFFFF\n7FFFFFFF\tnop \n80000000\tnop \n"
              "\norg 0xFFFFFFFF\nFFFFFFFF\tnop \n\norg 0x000\n000\tnop \nend\n");
}

// Every call, goto and branch target that no line defines gets one equ line before end,
// in address order: a line listed later defines its label too, a target named twice gets
// one line, targets below 0 (a branch back from address 0) come last, as the highest
// addresses. A target beyond what a branch from gpasm's address space reaches can only
// come from a line gpasm refuses anyway: it gets none.
TEST(WordStep, LabelModeDefinesEveryLabelNoLineDefines) {
    // The enhanced set is needed for bra, whose nine-bit signed offset counts from the next
    // address. 0x33FE at address 0 holds 0x1FE, which is -2, so the target is 0 + 1 - 2, or
    // 0xFFFFFFFF in 32 bits. 0x32FF at 0xFFFF holds 255 and leads to 0x10000 + 0xFF = 0x100FF.
    memoryListing listing(labelMode(), PIC_MIDRANGE_ENHANCED);
    const struct {
        uint32_t address;
        uint16_t word;
    } words[] = {
        {0x000, 0x33FE},   // bra LFFFFFFFF
        {0x001, 0x2710},   // call L710
        {0x002, 0x2803},   // goto L003, the next line
        {0x003, 0x2800},   // goto L000, a line before
        {0x004, 0x2710},   // call L710 once more
        {0x005, 0x2040},   // call L040, defined further down
        {0x006, 0x0100},   // clrw as 0x0100: its exact word
        {0xFFFF, 0x32FF},  // bra L100FF, beyond the last address gpasm takes
        {0x040, 0x0008},   // return
        {0x20000, 0x3200}, // bra L20001: a line beyond gpasm's space
    };
    // The words go in by table order, not by address: the call to 0x040 is listed before the line
    // at 0x040 exists. That is why the equ lines can be settled only when the listing is finished.
    for (const auto &w : words)
        ASSERT_EQ(listing.step(w.address, w.word), DISASM_OK);
    // Three equ lines remain. 0x003, 0x000 and 0x040 have lines of their own, 0x710 is called
    // twice but defined once, and 0x20001 is left out as out of reach. The target -1 sorts as
    // 0xFFFFFFFF and so comes last.
    EXPECT_EQ(listing.finished(),
              "\norg 0x000\nL000\tbra LFFFFFFFF  \t; 0xFFFFFFFF\nL001\tcall L710\n"
              "L002\tgoto L003\nL003\tgoto L000\nL004\tcall L710\nL005\tcall L040\n"
              "L006\tdata 0x100\t; clrw \n"
              "\norg 0xFFFF\nLFFFF\tbra L100FF  \t; 0x100FF\n"
              "\norg 0x040\nL040\treturn \n"
              "\norg 0x20000\nL20000\tbra L20001  \t; 0x20001\n"
              "L710\tequ 0x710\nL100FF\tequ 0x100FF\nLFFFFFFFF\tequ 0xFFFFFFFF\nend\n");
}

// A finished listing starts anew: the next word gets an org line, even where it follows on
// from the last word of the one before, and no label counts as named or defined.
TEST(WordStep, AFinishedListingStartsAnew) {
    memoryListing listing(labelMode("P"));
    // 0x2005 is a call to 5, which no line here defines, so the first listing closes with an equ
    // line for P005.
    ASSERT_EQ(listing.step(0, 0x2005), DISASM_OK);
    EXPECT_EQ(listing.finished(), "\norg 0x000\nP000\tcall P005\nP005\tequ 0x005\nend\n");
    // Address 1 follows on from the 0 above, so a last address that outlived finish() would show
    // as a missing org line. A call that was still remembered would show as a second equ line for
    // P005. The return names no label, so this part closes with end alone.
    ASSERT_EQ(listing.step(1, 0x0008), DISASM_OK);
    EXPECT_EQ(listing.finished(), "\norg 0x000\nP000\tcall P005\nP005\tequ 0x005\nend\n"
                                  "\norg 0x001\nP001\treturn \nend\n");
}

// The labels lie in pages of 4096 bits: equ lines on both sides of a page's edge and of a
// 64-bit word's, in pages made in any order, and none for a label that a line defines.
TEST(WordStep, EquLinesAcrossTheLabelPages) {
    // For PIC18, step() takes word addresses while the listing prints byte addresses, twice as
    // large: the goto stepped at word 2 appears as L004.
    memoryListing listing(labelMode(), PIC_PIC18);
    // goto n: EF nn, F0 nn (word address n, byte address 2n).
    auto gotoWords = [](uint32_t word) {
        // The low eight bits of the target go into the first word and the bits above them into the
        // second; the shift binds tighter than the bitwise or. For 0x5040 this gives 0xEF40 and
        // 0xF050, listed as a goto to byte address 0xA080.
        return std::pair<uint16_t, uint16_t>{static_cast<uint16_t>(0xEF00 | (word & 0xFF)),
                                             static_cast<uint16_t>(0xF000 | word >> 8)};
    };
    uint32_t at = 0;
    // Counted in word addresses, 0xFFF is the last bit of the first page and 0x1000 the first bit
    // of the next. 0x3F and 0x40, like 0x103F and 0x1040, lie on the two sides of a 64-bit word's
    // edge. 0x5040 comes first, so that a high page is made before the lower ones and the sorted
    // output cannot come from the order of creation.
    for (uint32_t target : {0x5040u, 0x1000u, 0xFFFu, 0x103Fu, 0x1040u, 0x3Fu, 0x40u}) {
        const auto [first, second] = gotoWords(target);
        ASSERT_EQ(listing.step(at, first), DISASM_OK);
        ASSERT_EQ(listing.step(at + 1, second), DISASM_OK);
        // Each goto takes two words. The seven of them fill words 0 to 13 without a gap and so
        // share a single org line.
        at += 2;
    }
    ASSERT_EQ(listing.step(0x1040, 0x0012), DISASM_OK); // defines L2080
    // Seven targets give six equ lines, in rising order although 0x5040 was named first. L2080 is
    // missing from them because the return at word 0x1040 stands at that byte address.
    EXPECT_EQ(listing.finished(),
              "\norg 0x000\nL000\tgoto LA080\nL004\tgoto L2000\nL008\tgoto L1FFE\n"
              "L00C\tgoto L207E\nL010\tgoto L2080\nL014\tgoto L07E\nL018\tgoto L080\n"
              "\norg 0x2080\nL2080\treturn 0\n"
              "L07E\tequ 0x07E\nL080\tequ 0x080\nL1FFE\tequ 0x1FFE\nL2000\tequ 0x2000\n"
              "L207E\tequ 0x207E\nLA080\tequ 0xA080\nend\n");
}

// A finished listing forgets the device names it has written: the next one defines only
// those it writes itself.
TEST(WordStep, EveryListingDefinesTheNamesItWrites) {
    // The core names are enough here: STATUS at 0x03 is one of them, while 0x20 has no name among
    // them and is listed as a number.
    const deviceNames device = coreDeviceNames(deviceFamily::midrange);
    const listingNames names = makeListingNames(device, {});
    formattingOptions named = labelMode();
    named.options |= FORMAT_OPTION_NAMES;
    memoryListing listing(named, PIC_MIDRANGE, &names);
    // In 0x0803 the low seven bits select register 3, and bit 7 is clear, so the result goes to W.
    // The equ line gives the assembler the value of the name used in the instruction.
    const std::string withStatus = "\norg 0x000\nL000\tmovf STATUS, W\nSTATUS\tequ 0x03\nend\n";
    ASSERT_EQ(listing.step(0, 0x0803), DISASM_OK); // movf STATUS, W
    EXPECT_EQ(listing.finished(), withStatus);
    // This word uses no name. A mark for STATUS left over from the first listing would put its equ
    // line here as well.
    ASSERT_EQ(listing.step(0, 0x0820), DISASM_OK); // movf 0x20, W
    EXPECT_EQ(listing.finished(), withStatus + "\norg 0x000\nL000\tmovf 0x20, W\nend\n");
    // STATUS is used again and its equ line has to come back. This would fail if finish()
    // remembered the name as already defined instead of forgetting it.
    ASSERT_EQ(listing.step(0, 0x0803), DISASM_OK);
    EXPECT_EQ(listing.finished(),
              withStatus + "\norg 0x000\nL000\tmovf 0x20, W\nend\n" + withStatus);
}

// A listing that breaks off lists the word held for its partner when the input failed, and
// writes no closing lines.
TEST(WordStep, ABrokenOffListingKeepsItsHeldWordOnAnInputFailure) {
    // 0xEF00 is the first word of a PIC18 goto. step() writes the org line for it at once but
    // holds the word itself until it has seen the next one, so each of these listings breaks off
    // with a word in hand.
    memoryListing failed(labelMode(), PIC_PIC18);
    ASSERT_EQ(failed.step(0, 0xEF00), DISASM_OK);
    // breakOff() gives back the status it was handed, so a caller can return its result directly.
    // On an input failure the word that was already read is still listed, as data, since its
    // partner will not come.
    EXPECT_EQ(failed.state.breakOff(DISASM_ERROR_INPUT), DISASM_ERROR_INPUT);
    // take() and not finished(), because finish() would add the closing lines that a broken-off
    // listing must not have.
    EXPECT_EQ(failed.take(), "\norg 0x000\nL000\tdata 0xEF00\n");
    memoryListing refused(labelMode(), PIC_PIC18);
    ASSERT_EQ(refused.step(0, 0xEF00), DISASM_OK);
    // With the memory status the held word is dropped. What remains is the org line that step()
    // had written before.
    EXPECT_EQ(refused.state.breakOff(DISASM_ERROR_MEMORY), DISASM_ERROR_MEMORY);
    EXPECT_EQ(refused.take(), "\norg 0x000\n");
}

// Two listings written at the same time, word by word in turn, each with its own set, frame,
// held word, labels and device names, give what each gives alone.
TEST(WordStep, TwoListingsAtOnceAreEachTheirOwn) {
    const deviceNames midrangeNames = coreDeviceNames(deviceFamily::midrange);
    deviceNames pic18Names;
    pic18Names.family = deviceFamily::pic18;
    // The table needs the full register address. 0x6ED8 holds just the byte 0xD8 and goes through
    // the access bank, where that byte stands for 0xFD8.
    pic18Names.registers = {{0xFD8, "STATUS"}};
    const listingNames midrange = makeListingNames(midrangeNames, {});
    const listingNames pic18 = makeListingNames(pic18Names, {});
    formattingOptions named = labelMode();
    named.options |= FORMAT_OPTION_NAMES;
    // Mid-Range: bsf STATUS, 5 / call 0x10 / a gap / goto 0; PIC18: movwf STATUS / a goto
    // split by the other listing's words / bra back / a first word left held at the end.
    const struct {
        uint32_t address;
        uint16_t word;
    } first[] = {{0, 0x1683}, {1, 0x2010}, {8, 0x2800}},
      second[] = {{0, 0x6ED8}, {1, 0xEF40}, {2, 0xF000}, {3, 0xD7FC}, {4, 0xC001}};
    // The words come in as a reference to an array, which keeps the length: three words in one
    // call, five in the other. Each listing is gone when the lambda returns, so these reference
    // texts come from listings that never exist side by side.
    auto alone = [&](const auto &words, int32_t arch, const listingNames &names) {
        memoryListing listing(named, arch, &names);
        for (const auto &w : words)
            EXPECT_EQ(listing.step(w.address, w.word), DISASM_OK);
        return listing.finished();
    };
    const std::string firstAlone = alone(first, PIC_MIDRANGE, midrange);
    const std::string secondAlone = alone(second, PIC_PIC18, pic18);
    // 0x1683 sets bit 5 of register 3. Both the register and the bit have names, so both need an
    // equ line. These come after the label lines, and the bit is defined by its number, 5.
    EXPECT_EQ(firstAlone, "\norg 0x000\nL000\tbsf STATUS, RP0\nL001\tcall L010\n"
                          "\norg 0x008\nL008\tgoto L000\nL010\tequ 0x010\nSTATUS\tequ 0x03\n"
                          "RP0\tequ 5\nend\n");
    // 0xEF40 with 0xF000 is a goto to word 0x40, byte 0x80. 0xD7FC at word 3 branches by -4, and 3
    // + 1 - 4 = 0 gives L000. 0xC001 begins a movff; its partner does not arrive, so finish()
    // lists it as data at byte 8.
    EXPECT_EQ(secondAlone, "\norg 0x000\nL000\tmovwf STATUS, A\nL002\tgoto L080\n"
                           "L006\tbra L000  \t; 0x0\nL008\tdata 0xC001\n"
                           "L080\tequ 0x080\nSTATUS\tequ 0xFD8\nend\n");

    // Both listings are alive together but write to separate streams, so any mixing of their state
    // shows up as a difference from the texts made alone.
    memoryListing a(named, PIC_MIDRANGE, &midrange), b(named, PIC_PIC18, &pic18);
    // Runs over the longer table. In round 1 b takes 0xEF40 and holds it; in round 2 a lists its
    // goto before b gets the partner 0xF000. A held word shared between the two would be lost or
    // end up in the wrong listing.
    for (std::size_t i = 0; i < std::size(second); ++i) {
        // first has three words and second five, so in the last two rounds only b advances.
        if (i < std::size(first)) {
            ASSERT_EQ(a.step(first[i].address, first[i].word), DISASM_OK);
        }
        ASSERT_EQ(b.step(second[i].address, second[i].word), DISASM_OK);
    }
    // b finishes while a still has L010, STATUS and RP0 to define. If finish() cleared anything
    // the two had in common, the equ lines of a would be missing from the next check.
    EXPECT_EQ(b.finished(), secondAlone);
    EXPECT_EQ(a.finished(), firstAlone);
}

TEST(WordStep, ARefusedWordGetsItsOrgLineThenTheIrrecoverableMessage) {
    // The size of the table is one past its last index, so it selects no instruction set and the
    // word has to be refused.
    memoryListing listing(labelMode(), static_cast<int32_t>(allInstructionSets.size()));
    testing::internal::CaptureStderr();
    // The org line goes out before the word is decoded, which is why it is in the text although
    // the word itself gets no line.
    EXPECT_EQ(listing.step(0x20, 0x0000), DISASM_ERROR_IRRECOVERABLE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Encountered an irrecoverable error during disassembly!\n");
    // The message was collected before this call, so it comes from step(). breakOff() adds no end
    // line here.
    EXPECT_EQ(listing.state.breakOff(DISASM_ERROR_IRRECOVERABLE), DISASM_ERROR_IRRECOVERABLE);
    EXPECT_EQ(listing.take(), "\norg 0x020\n");
}

// The entry points without a listing of their own write the default listing, handed to the
// stream of each call before it returns; finishing it starts it anew.
int32_t step(std::FILE *out, uint32_t address, uint16_t word, formattingOptions f,
             int32_t arch = PIC_MIDRANGE) {
    // This local is gone when step() returns. Whatever the default listing needs from it for a
    // later call has to be kept by value, not through the pointer.
    assembledInstruction a{address, word};
    return disassembleAndPrint(out, &a, f, arch);
}

// The default listing outlives a single call and a single test in the same process. A test that
// leaves it unfinished would pass its last address and labels on to the next one, so this test
// finishes it as its last step.
TEST(DefaultListing, CarriesTheWordStepFromCallToCall) {
    memoryStream stream;
    // Address 1 gets no org line although it arrives in a call of its own, so the last address
    // survives between calls. 5 is a gap and gets one. Its line also defines L005, the target of
    // all three calls, so finishing adds end and no equ line.
    for (uint32_t address : {0u, 1u, 5u})
        ASSERT_EQ(step(stream.out, address, 0x2005, labelMode()), DISASM_OK);
    // Each call hands its lines over before it returns.
    EXPECT_EQ(stream.take(), "\norg 0x000\nL000\tcall L005\nL001\tcall L005\n"
                             "\norg 0x005\nL005\tcall L005\n");
    ASSERT_EQ(finishDisassembly(stream.out, labelMode()), DISASM_OK);
    // Address 6 follows on from 5, but the listing was finished in between, so it begins with an
    // org line again.
    ASSERT_EQ(step(stream.out, 6, 0x0008, labelMode()), DISASM_OK);
    ASSERT_EQ(finishDisassembly(stream.out, labelMode()), DISASM_OK);
    EXPECT_EQ(stream.take(), "\norg 0x000\nL000\tcall L005\nL001\tcall L005\n"
                             "\norg 0x005\nL005\tcall L005\nend\n"
                             "\norg 0x006\nL006\treturn \nend\n");
}

// Each failing call prints one message and returns DISASM_ERROR_WRITE. The captured text holds two
// messages for three calls, because the last has nothing to write.
TEST(DefaultListing, AFailedWriteIsReportedOnce) {
    std::FILE *out = failingStream();
    testing::internal::CaptureStderr();
    EXPECT_EQ(step(out, 0, 0x2805, defaults()), DISASM_ERROR_WRITE);
    // Finishing in label mode has at least the end line to write, so it runs into the same
    // failure.
    EXPECT_EQ(finishDisassembly(out, labelMode()), DISASM_ERROR_WRITE);
    EXPECT_EQ(finishDisassembly(out, defaults()), DISASM_OK)
        << "nothing to write outside label mode";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error writing formatted disassembly to file!\n"
              "Error writing formatted disassembly to file!\n");
    std::fclose(out);
}

// ---- The drivers, end to end ----

const std::string eofRecord = ":00000001FF\n";

// One run of the program: its arguments, its input and the three results to compare. A new case
// needs no code of its own, just another entry in one of the suites below.
struct driverCase {
    // Becomes part of the test's name through the lambda that closes each suite, so it may hold
    // only letters, digits and underscores and must not occur twice in a suite.
    const char *name;
    std::vector<std::string> args;
    // Raw bytes of the input. Line ends are written out in them, because some cases depend on a
    // blank line, a carriage return or a missing line end.
    std::string input;
    std::string out;
    std::string err;
    int status;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of driverCase. Failure messages then show the case's name in place of a dump of the object's
// bytes.
void PrintTo(const driverCase &c, std::ostream *os) {
    *os << c.name;
}

class Drivers : public testing::TestWithParam<driverCase> {};

TEST_P(Drivers, ListAsExpected) {
    const driverCase &c = GetParam();
    scratchFolder folder;
    // The input is stored as prog and also handed to the run, so the arguments alone decide which
    // is read: "prog" for the file, "-" for standard input.
    writeFile(folder.path / "prog", c.input);
    kestavoRun run = runKestavo(folder, c.args, c.input);
    // Three EXPECT checks, so that a failing run shows its listing, its messages and its exit
    // status together.
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
}

// These constants are the first line of an input failure, and where() adds the second. Each format
// has three of them: a byte without its partner, an invalid record and a missing end record.
const std::string ihexUnpaired = "Intel HEX formatted file does not hold valid PIC binary!\n";
const std::string srecUnpaired =
    "Motorola S-Record formatted file does not hold a valid PIC binary!\n";
const std::string ihexInvalid = "Invalid Intel HEX formatted file!\n";
const std::string srecInvalid = "Invalid Motorola S-Record formatted file!\n";
const std::string ihexNoEnd = "Intel HEX formatted file ends without an end-of-file record!\n";
const std::string srecNoEnd =
    "Motorola S-Record formatted file ends without a termination record!\n";
// The count 03 covers two address bytes and the checksum. The checksum is the ones' complement of
// the sum: 03 + 00 + 00 = 03, which gives FC.
const std::string s9Record = "S9030000FC\n";

// The second line of an input failure.
std::string where(const std::string &file, int line, const std::string &reason) {
    // The line counts from 1. Where the end record is missing, it is the one after the last line
    // read: two records give 3, an empty file gives 1.
    return "kestavo: " + file + ":" + std::to_string(line) + ": " + reason + "\n";
}

// 500 records of eight nop words each, from address 0, and their listing.
std::string fiveHundredRecords() {
    std::string lines;
    for (unsigned address = 0; address < 500 * 16; address += 16)
        lines += ihexLine(0, address, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    return lines;
}
std::string fiveHundredRecordsListed() {
    std::string listing;
    char line[16];
    // Counts words where the records count bytes: 500 * 8 = 4000 lines, from 0 to F9F.
    for (unsigned word = 0; word < 500 * 8; ++word) {
        // A line is at most eleven characters and a terminating zero, which fits the sixteen bytes
        // of the buffer. The address is padded with blanks to four places, as in the program's own
        // listing.
        std::snprintf(line, sizeof line, "%4X:\tnop \n", word);
        listing += line;
    }
    return listing;
}

// Bytes pair low byte first, and two bytes make one address: 55 30 05 28 from byte 0 are words
// 0x3055 and 0x2805, listed as movlw 0x55 at 0 and goto 0x005 at 1. A byte left over at a record's
// end waits for the next higher address, even across blank lines and records without data. An
// invalid or incomplete input keeps the lines listed before the failure, gets no equ or end lines,
// and exits with 1.
INSTANTIATE_TEST_SUITE_P(
    RecordsToWords, Drivers,
    testing::Values(
        driverCase{"RoadOfOneFile",
                   {"-l", "L", "prog"},
                   ":04000000553005284A\n" + eofRecord,
                   "\norg 0x000\nL000\tmovlw 0x55\nL001\tgoto L005\nL005\tequ 0x005\nend\n",
                   "",
                   0},
        driverCase{"SRecordsFromStandardInput",
                   {"-"},
                   srecLine(0, 0, {0x48, 0x44}) + srecLine(1, 0, {0x55, 0x30, 0x05, 0x28}) +
                       srecLine(9, 0, {}),
                   "   0:\tmovlw 0x55\n   1:\tgoto 0x005\n",
                   "",
                   0},
        driverCase{"SRecordTypesTwoAndThreeCarryData",
                   {"-"},
                   srecLine(2, 0x000020, {0x00, 0x00}) + srecLine(3, 0x00000040, {0x08, 0x00}) +
                       srecLine(5, 2, {}) + srecLine(7, 0, {}),
                   "  10:\tnop \n  20:\treturn \n",
                   "",
                   0},
        driverCase{"SRecordAddressesBeyondThirtyOneBits",
                   {"-l", "L", "-"},
                   srecLine(3, 0xFFFFFFFC, {0x00, 0x00, 0x00, 0x00}) + srecLine(7, 0, {}),
                   "\norg 0x7FFFFFFE\nL7FFFFFFE\tnop \nL7FFFFFFF\tnop \nend\n",
                   "",
                   0},
        driverCase{"BlankLinesAndOtherRecordTypesAreSkipped",
                   {"-t", "ihex", "prog"},
                   "\n" + ihexLine(0, 0, {0x00, 0x00}) + "\r\n" + ihexLine(5, 0, {0, 0, 0, 0}) +
                       ihexLine(3, 0, {0, 0, 0, 0}) + ihexLine(0, 2, {0x08, 0x00}) + eofRecord,
                   "   0:\tnop \n   1:\treturn \n",
                   "",
                   0},

        // The end record ends the input: what follows it is not read.
        driverCase{"ACommentLineAfterTheEndRecord",
                   {"-l", "L", "prog"},
                   ":020000000000FE\n" + eofRecord + ";PIC16F877A\n",
                   "\norg 0x000\nL000\tnop \nend\n",
                   "",
                   0},
        driverCase{"CtrlZAfterTheEndRecord",
                   {"prog"},
                   ihexLine(0, 0, {0x08, 0x00}) + eofRecord + "\x1A",
                   "   0:\treturn \n",
                   "",
                   0},
        driverCase{"DataAfterTheEndRecordIsNotListed",
                   {"prog"},
                   ihexLine(0, 0, {0x08, 0x00}) + eofRecord + ihexLine(0, 0x10, {0x09, 0x00}),
                   "   0:\treturn \n",
                   "",
                   0},
        driverCase{"TextAfterTheTerminationRecord",
                   {"prog"},
                   srecLine(1, 0, {0x08, 0x00}) + srecLine(8, 0, {}) + "\n\n  padding\n",
                   "   0:\treturn \n",
                   "",
                   0},

        // An input without its end record is incomplete.
        driverCase{"ACutFileKeepsItsLinesAndFails",
                   {"-l", "L", "-"},
                   ihexLine(0, 0, {0x00, 0x00}) + ihexLine(0, 2, {0x08, 0x00}),
                   "\norg 0x000\nL000\tnop \nL001\treturn \n",
                   ihexNoEnd + where("-", 3, "the input ends without an end-of-file record"),
                   1},
        driverCase{"AnEmptyFileWithAType",
                   {"-t", "ihex", "prog"},
                   "",
                   "",
                   ihexNoEnd + where("prog", 1, "the input ends without an end-of-file record"),
                   1},
        driverCase{"SRecordsWithoutATerminationRecord",
                   {"prog"},
                   srecLine(1, 0, {0x08, 0x00}),
                   "   0:\treturn \n",
                   srecNoEnd + where("prog", 2,
                                     "the input ends without a termination record (S7, S8 or S9)"),
                   1},
        driverCase{"SRecordsEndedByACountOfTheirDataRecords",
                   {"prog"},
                   srecLine(0, 0, {0x41}) + srecLine(1, 0, {0x08, 0x00}) +
                       srecLine(1, 2, {0x09, 0x00}) + srecLine(5, 2, {}),
                   "   0:\treturn \n   1:\tretfie \n",
                   "",
                   0},
        driverCase{"SRecordsWithAWrongCount",
                   {"prog"},
                   srecLine(1, 0, {0x08, 0x00}) + srecLine(5, 2, {}),
                   "   0:\treturn \n",
                   srecNoEnd + where("prog", 3,
                                     "the input ends without a termination record (S7, S8 or S9)"),
                   1},

        // Bytes pair by their address.
        driverCase{"ARecordAtAnOddAddressAfterAnEvenOne",
                   {"prog"},
                   ":02000000553079\n:020003000528CE\n" + eofRecord,
                   "   0:\tmovlw 0x55\n",
                   ihexUnpaired + where("prog", 2, "the byte at 0x0003 has no partner at 0x0002"),
                   1},
        driverCase{
            "ARecordContinuesTheHeldByteAtTheNextAddress",
            {"-l", "L", "prog"},
            ihexLine(0, 0, {0x55, 0x30, 0x05}) + ihexLine(0, 3, {0x28, 0x08, 0x00}) + eofRecord,
            "\norg 0x000\nL000\tmovlw 0x55\nL001\tgoto L005\nL002\treturn \nL005\tequ 0x005\nend\n",
            "",
            0},
        driverCase{"HeldByteWaitsAcrossBlankLinesAndRecordsWithoutData",
                   {"prog"},
                   ihexLine(0, 0, {0x00, 0x00, 0x08}) + ihexLine(5, 0, {0, 0, 0, 0}) + "\n" +
                       ihexLine(0, 0x10, {}) + ihexLine(0, 3, {0x00, 0x09, 0x00}) + eofRecord,
                   "   0:\tnop \n   1:\treturn \n   2:\tretfie \n",
                   "",
                   0},
        driverCase{"HeldByteAndAOneByteRecordFormOneWord",
                   {"prog"},
                   ihexLine(0, 0, {0x00, 0x00, 0x08}) + ihexLine(0, 3, {0x00}) +
                       ihexLine(0, 4, {0x00, 0x00}) + eofRecord,
                   "   0:\tnop \n   1:\treturn \n   2:\tnop \n",
                   "",
                   0},
        driverCase{"HeldByteWhosePartnerIsElsewhere",
                   {"prog"},
                   ihexLine(0, 0, {0x00, 0x00, 0x08}) + ihexLine(0, 3, {0x00, 0x09, 0x00, 0x77}) +
                       ihexLine(0, 8, {0x00, 0x00}) + eofRecord,
                   "   0:\tnop \n   1:\treturn \n   2:\tretfie \n",
                   ihexUnpaired + where("prog", 3, "the byte at 0x0006 has no partner at 0x0007"),
                   1},
        driverCase{"ARecordAtAnOddAddressWithNothingHeld",
                   {"prog"},
                   ihexLine(0, 0x21, {0x08, 0x00}) + eofRecord,
                   "",
                   ihexUnpaired + where("prog", 1, "the byte at 0x0021 has no partner at 0x0020"),
                   1},
        driverCase{"AByteStillHeldAtTheEndRecord",
                   {"prog"},
                   ihexLine(0, 0, {0x00, 0x00, 0x08}) + eofRecord,
                   "   0:\tnop \n",
                   ihexUnpaired + where("prog", 2, "the byte at 0x0002 has no partner at 0x0003"),
                   1},
        driverCase{"AByteStillHeldAtTheTerminationRecord",
                   {"-l", "L", "prog"},
                   srecLine(1, 0, {0x00}) + s9Record,
                   "",
                   srecUnpaired + where("prog", 2, "the byte at 0x0000 has no partner at 0x0001"),
                   1},
        driverCase{"HeldBytePairsAcrossAnExtendedAddressRecord",
                   {"prog"},
                   ihexLine(0, 0xFFFE, {0x08, 0x00, 0x09}) + ihexLine(4, 0, {0x00, 0x01}) +
                       ihexLine(0, 1, {0x00}) + eofRecord,
                   "7FFF:\treturn \n8000:\tretfie \n",
                   "",
                   0},

        // Invalid records say where and why.
        driverCase{"TextInPlaceOfARecord",
                   {"-"},
                   ihexLine(0, 0, {0x08, 0x00}) + ":hello, world\n" + eofRecord,
                   "   0:\treturn \n",
                   ihexInvalid + where("-", 2, "'h' is not a hexadecimal digit (column 2)"),
                   1},
        driverCase{"AChecksumErrorInLine501",
                   {"prog"},
                   fiveHundredRecords() + ":020000000000FF\n" + eofRecord,
                   fiveHundredRecordsListed(),
                   ihexInvalid + where("prog", 501, "checksum is 0xFF, the record needs 0xFE"),
                   1},
        driverCase{"ARecordInTheMiddleOfAnOverlongLineIsNotRead",
                   {"prog"},
                   ihexLine(0, 0, {0x08, 0x00}) + std::string(767, ' ') +
                       ihexLine(0, 2, {0x09, 0x00}) + eofRecord,
                   "   0:\treturn \n",
                   ihexInvalid + where("prog", 2, "the line is longer than 767 characters"),
                   1},
        driverCase{"AnInvalidRecordKeepsTheEarlierLines",
                   {"-l", "L", "prog"},
                   ihexLine(0, 0, {0x00, 0x00, 0x08, 0x00}) + ":0200000000000F\n" +
                       ihexLine(0, 4, {0x00, 0x00}) + eofRecord,
                   "\norg 0x000\nL000\tnop \nL001\treturn \n",
                   ihexInvalid + where("prog", 2, "checksum is 0x0F, the record needs 0xFE"),
                   1},
        driverCase{"AnInvalidSRecord",
                   {"prog"},
                   srecLine(1, 0, {0x08, 0x00}) + "S1\n",
                   "   0:\treturn \n",
                   srecInvalid +
                       where("prog", 2, "the record has 2 characters, a record needs at least 10"),
                   1},
        driverCase{"ExtendedLinearAddressMovesTheWords",
                   {"-l", "L", "-a", "enhanced", "prog"},
                   ihexLine(0, 0, {0x00, 0x00}) + ihexLine(4, 0, {0x00, 0x01}) +
                       ihexLine(0, 0x000E, {0xE4, 0xFF, 0xFF, 0x7F}) +
                       ihexLine(4, 0, {0x00, 0x00}) + ihexLine(0, 2, {0x01, 0x00}) + eofRecord,
                   "\norg 0x000\nL000\tnop \n\norg 0x8007\nL8007\tdata 0xFFE4\nL8008\tdata 0x7FFF\n"
                   "\norg 0x001\nL001\treset \nend\n",
                   "",
                   0},
        driverCase{"ExtendedSegmentAddressMovesTheWords",
                   {"prog"},
                   ihexLine(2, 0, {0x10, 0x00}) + ihexLine(0, 4, {0x08, 0x00}) + eofRecord,
                   "8002:\treturn \n",
                   "",
                   0},
        driverCase{"AnExtendedAddressRecordMustHoldTwoBytes",
                   {"prog"},
                   ihexLine(0, 0, {0x08, 0x00}) + ihexLine(4, 0, {0x01}) + eofRecord,
                   "   0:\treturn \n",
                   ihexInvalid +
                       where("prog", 2, "the extended address record holds 1 byte, not 2"),
                   1},
        driverCase{"AListingThatCannotBeWrittenFailsTheRun",
                   {"-l", "L", "-o", "/dev/full", "prog"},
                   ihexLine(0, 0, {0x08, 0x00}) + eofRecord,
                   "",
                   "Error writing formatted disassembly to file!\n",
                   1}),
    [](const testing::TestParamInfo<driverCase> &info) { return std::string(info.param.name); });

// ---- PIC18: two-word instructions, byte addresses, lone bytes and the byte area ----

// An Intel HEX data record of program words from byte address on, low byte first.
std::string wordRecord(unsigned address, std::initializer_list<int> words) {
    std::vector<int> bytes;
    for (int word : words) {
        // Low byte first, as the program pairs them: 0xEF00 goes in as 00 EF.
        bytes.push_back(word & 0xFF);
        bytes.push_back(word >> 8);
    }
    std::string line = ihexLine(0, address, {});
    // ihexLine takes an initializer list; build the record from the bytes by hand.
    unsigned sum = static_cast<unsigned>(bytes.size()) + (address >> 8) + (address & 0xFF);
    // The longest piece is a colon with two, four and two digits, nine characters and a
    // terminating zero. That holds for addresses up to 0xFFFF; higher ones need a record from
    // upper() in front.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, ":%02X%04X00", static_cast<unsigned>(bytes.size()),
                  address);
    line = buffer;
    for (int byte : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X", byte);
        line += buffer;
        // The checksum covers the count, the address, the type and the data. The type is 00 here,
        // so the starting sum can leave it out.
        sum += static_cast<unsigned>(byte);
    }
    // The checksum makes the sum of all the bytes zero modulo 256. For word 0xF045 at address 2
    // the sum is 02 + 00 + 02 + 45 + F0 = 0x139; 0x100 - 0x39 is 0xC7, and the record is
    // :0200020045F0C7. The outer mask turns 0x100 into 00 when the low byte of the sum is already
    // zero.
    std::snprintf(buffer, sizeof buffer, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + buffer;
}

// The upper 16 bits of the byte addresses that follow.
std::string upper(int high) {
    // A record of type 4, high byte first. upper(0x0030) sets the base 0x300000, so a byte at
    // offset 1 lies at 0x300001. The base stays in force until the next such record.
    return ihexLine(4, 0, {high >> 8, high & 0xFF});
}

// Listed addresses count bytes here. 0xEF00 with 0xF008 is a goto to word 0x800, printed as
// 0x1000. A first word whose successor is no valid partner, or not at the next address, becomes
// data, and the successor is then decoded afresh. Below 0x200000 a lone byte is filled up with
// 0xFF: 0x13 at 0x13E9 gives data 0x13FF at 0x13E8, and the run still exits with 0. From 0x200000
// up, bytes are not paired, so odd addresses and single bytes need no filling.
INSTANTIATE_TEST_SUITE_P(
    PIC18, Drivers,
    testing::Values(
        // A first word and its partner make one line, at the first word's byte address.
        driverCase{
            "APairIsOneLine",
            {"-a", "pic18", "prog"},
            wordRecord(0x100, {0xEF00, 0xF008, 0xC123, 0xF456, 0xEC54, 0xF000, 0xEE23, 0xF045}) +
                eofRecord,
            " 100:\tgoto 0x1000\n 104:\tmovff 0x123, 0x456\n 108:\tcall 0x0A8, 0\n"
            " 10C:\tlfsr 2, 0x345\n",
            "",
            0},
        driverCase{"OriginalShowsBothWords",
                   {"-a", "pic18", "--original", "prog"},
                   wordRecord(0, {0xEF00, 0xF008, 0x0012}) + eofRecord,
                   "   0:\tEF 00 F0 08\tgoto 0x1000\n   4:\t00 12\t\treturn 0\n",
                   "",
                   0},
        driverCase{"APairSplitOverTwoRecords",
                   {"-a", "pic18", "-l", "L", "prog"},
                   wordRecord(0, {0xEE10}) + wordRecord(2, {0xF045}) + eofRecord,
                   "\norg 0x000\nL000\tlfsr 1, 0x45\nend\n",
                   "",
                   0},
        driverCase{"APairSplitInsideTheSecondWord",
                   {"-a", "pic18", "prog"},
                   ihexLine(0, 0, {0x10, 0xEE, 0x45}) + ihexLine(0, 3, {0xF0}) + eofRecord,
                   "   0:\tlfsr 1, 0x45\n",
                   "",
                   0},
        // The partner is no partner: the held word is data, the next word handled afresh.
        driverCase{"APartnerWithout1111",
                   {"-a", "pic18", "prog"},
                   wordRecord(0, {0xEF10, 0x1234, 0x0000}) + eofRecord,
                   "   0:\tdata 0xEF10\n   2:\tiorwf 0x34, F, A\n   4:\tnop \n",
                   "",
                   0},
        driverCase{"APartnerThatBeginsATwoWordInstruction",
                   {"-a", "pic18", "prog"},
                   wordRecord(0, {0xEF10, 0xEF00, 0xF008}) + eofRecord,
                   "   0:\tdata 0xEF10\n   2:\tgoto 0x1000\n",
                   "",
                   0},
        driverCase{"LfsrBits11To8MustBeZero",
                   {"-a", "pic18", "prog"},
                   wordRecord(0, {0xEE12, 0xF345}) + eofRecord,
                   "   0:\tdata 0xEE12\n   2:\tdata 0xF345\n",
                   "",
                   0},
        driverCase{"MovssBits11To7MustBeZero",
                   {"-a", "pic18-extended", "prog"},
                   wordRecord(0, {0xEB92, 0xF0C5, 0xEB92, 0xF045}) + eofRecord,
                   "   0:\tdata 0xEB92\n   2:\tdata 0xF0C5\n   4:\tmovss [0x12], [0x45]\n",
                   "",
                   0},
        driverCase{"MovffToPCLIsData",
                   {"-a", "pic18", "prog"},
                   wordRecord(0, {0xC123, 0xFFF9, 0xC123, 0xFFF8}) + eofRecord,
                   "   0:\tdata 0xC123\n   2:\tdata 0xFFF9\n   4:\tmovff 0x123, 0xFF8\n",
                   "",
                   0},
        driverCase{"APartnerAfterAGap",
                   {"-a", "pic18", "-l", "L", "prog"},
                   wordRecord(0, {0xEE10}) + wordRecord(0x10, {0xF045}) + eofRecord,
                   "\norg 0x000\nL000\tdata 0xEE10\n\norg 0x010\nL010\tdata 0xF045\nend\n",
                   "",
                   0},
        driverCase{"APartnerBeforeTheFirstWord",
                   {"-a", "pic18", "prog"},
                   wordRecord(2, {0xF008}) + wordRecord(0, {0xEF00}) + eofRecord,
                   "   2:\tdata 0xF008\n   0:\tdata 0xEF00\n",
                   "",
                   0},
        driverCase{"APartnerMissingAtTheEnd",
                   {"-a", "pic18", "-l", "L", "prog"},
                   wordRecord(0, {0x0000, 0xEC10}) + eofRecord,
                   "\norg 0x000\nL000\tnop \nL002\tdata 0xEC10\nend\n",
                   "",
                   0},
        driverCase{"ALoneSecondWordIsData",
                   {"-a", "pic18", "prog"},
                   wordRecord(0, {0xF123, 0x0000}) + eofRecord,
                   "   0:\tdata 0xF123\n   2:\tnop \n",
                   "",
                   0},
        // An input that breaks off lists the held word before the failure.
        driverCase{"AHeldWordStandsBeforeAnInputFailure",
                   {"-a", "pic18", "prog"},
                   wordRecord(0, {0x0012, 0xEF00}) + ":0200000000000F\n",
                   "   0:\treturn 0\n   2:\tdata 0xEF00\n",
                   ihexInvalid + where("prog", 2, "checksum is 0x0F, the record needs 0xFE"),
                   1},
        // A lone byte of program memory is a data word, its other half 0xFF.
        driverCase{"AnOddRecordEndsInALoneByte",
                   {"-a", "pic18", "-l", "L", "prog"},
                   ":05061000442569000013\n" + eofRecord,
                   "\norg 0x610\nL610\taddwf 0x44, W, B\nL612\tdata 0x069\n"
                   "L614\tdata 0xFF00\t; lone byte 0x00 at 0x0614: 0x0615 is not in the input, "
                   "written as 0xFF\nend\n",
                   "",
                   0},
        driverCase{"ALoneHighByte",
                   {"-a", "pic18", "--original", "prog"},
                   ihexLine(0, 0x13E9, {0x13, 0x12, 0x00}) + eofRecord,
                   "13E8:\t13\t\tdata 0x13FF\t; lone byte 0x13 at 0x13E9: 0x13E8 is not in the "
                   "input, written as 0xFF\n"
                   "13EA:\t00 12\t\treturn 0\n",
                   "",
                   0},
        driverCase{"ALoneByteAfterAFirstWord",
                   {"-a", "pic18", "prog"},
                   wordRecord(0, {0xEF00}) + ihexLine(0, 2, {0x08}) + eofRecord,
                   "   0:\tdata 0xEF00\n   2:\tdata 0xFF08\t; lone byte 0x08 at 0x0002: 0x0003 is "
                   "not in the input, "
                   "written as 0xFF\n",
                   "",
                   0},
        driverCase{"ALoneByteInAnSRecordFile",
                   {"-a", "pic18", "prog"},
                   srecLine(1, 0x20, {0x13}) + srecLine(9, 0, {}),
                   "  20:\tdata 0xFF13\t; lone byte 0x13 at 0x0020: 0x0021 is not in the input, "
                   "written as 0xFF\n",
                   "",
                   0},
        // From 0x200000 up each byte is a db line at its own byte address.
        driverCase{
            "ConfigurationAndEEPROMBytes",
            {"-a", "pic18", "-l", "L", "prog"},
            wordRecord(0, {0x0012}) + upper(0x0030) + ihexLine(0, 1, {0xFA, 0x1F}) +
                ihexLine(0, 5, {0x81}) + upper(0x00F0) + ihexLine(0, 0, {0x20, 0x40, 0x60}) +
                eofRecord,
            "\norg 0x000\nL000\treturn 0\n\norg 0x300001\nL300001\tdb 0xFA\nL300002\tdb 0x1F\n"
            "\norg 0x300005\nL300005\tdb 0x81\n\norg 0xF00000\nLF00000\tdb 0x20\nLF00001\tdb 0x40\n"
            "LF00002\tdb 0x60\nend\n",
            "",
            0},
        driverCase{"BytesWithTheirOpcodeColumn",
                   {"-a", "pic18", "--original", "prog"},
                   upper(0x0020) + ihexLine(0, 0, {0x01, 0x02}) + eofRecord,
                   "200000:\t01\t\tdb 0x01\n200001:\t02\t\tdb 0x02\n",
                   "",
                   0},
        driverCase{"ARecordAcrossTheEndOfProgramMemory",
                   {"-a", "pic18", "prog"},
                   upper(0x001F) + ihexLine(0, 0xFFFC, {0x00, 0xEF, 0x12, 0xAA, 0xBB}) + eofRecord,
                   "1FFFFC:\tdata 0xEF00\n1FFFFE:\tbtfss 0x12, 5, A\n200000:\tdb 0xBB\n",
                   "",
                   0},
        driverCase{"ALoneByteAtTheEndOfProgramMemory",
                   {"-a", "pic18", "prog"},
                   upper(0x001F) + ihexLine(0, 0xFFFC, {0x00, 0xEF, 0x12}) + upper(0x0020) +
                       ihexLine(0, 0, {0xBB}) + eofRecord,
                   "1FFFFC:\tdata 0xEF00\n1FFFFE:\tdata 0xFF12\t; lone byte 0x12 at 0x1FFFFE: "
                   "0x1FFFFF is not in the "
                   "input, written as 0xFF\n200000:\tdb 0xBB\n",
                   "",
                   0},
        // Labels that no line defines: a branch into the second word of a goto, and targets
        // outside the image (an application's vectors behind a bootloader); in bytes.
        driverCase{"ABranchIntoASecondWordGetsAnEquLine",
                   {"-a", "pic18", "-l", "L", "prog"},
                   wordRecord(0, {0x6610, 0xEF00, 0xF008, 0xD7FE, 0x0012}) + eofRecord,
                   "\norg 0x000\nL000\ttstfsz 0x10, A\nL002\tgoto L1000\nL006\tbra L004  \t; 0x4\n"
                   "L008\treturn 0\nL004\tequ 0x004\nL1000\tequ 0x1000\nend\n",
                   "",
                   0},
        driverCase{"TargetsOutsideTheImageGetEquLines",
                   {"-a", "pic18", "-l", "L", "prog"},
                   wordRecord(0, {0xEF04, 0xF004, 0xEC0C, 0xF004, 0xD010}) + eofRecord,
                   "\norg 0x000\nL000\tgoto L808\nL004\tcall L818, 0\nL008\tbra L02A  \t; 0x2A\n"
                   "L02A\tequ 0x02A\nL808\tequ 0x808\nL818\tequ 0x818\nend\n",
                   "",
                   0},
        driverCase{"AHeldWordDataLineDefinesItsLabel",
                   {"-a", "pic18", "-l", "L", "prog"},
                   wordRecord(0, {0xD000, 0xEF00}) + eofRecord,
                   "\norg 0x000\nL000\tbra L002  \t; 0x2\nL002\tdata 0xEF00\nend\n",
                   "",
                   0},
        // The other sets still refuse a byte without its partner.
        driverCase{"MidRangeRefusesALoneByte",
                   {"prog"},
                   ihexLine(0, 0, {0x13}) + eofRecord,
                   "",
                   ihexUnpaired + where("prog", 2, "the byte at 0x0000 has no partner at 0x0001"),
                   1}),
    [](const testing::TestParamInfo<driverCase> &info) { return std::string(info.param.name); });

} // namespace
