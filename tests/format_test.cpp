// The listing formatter: operand texts and whole listing lines, byte for byte.
#include "format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "pic_disasm.h"

// Allocation failure on demand: while failAllocations is set, every operator new throws.
namespace {
// Constant-initialised to false, so the flag is already off when the tables below build their
// strings at program start. The test code and GoogleTest allocate through the same operator, so a
// test sets the flag just around the one call under test and clears it before checking anything.
bool failAllocations = false;
}

// Out of line, so that the compiler does not pair the inlined free with a new expression.
[[gnu::noinline]] void *operator new(std::size_t size) {
    // Tested before malloc is asked, so the failure happens on the first request made under the
    // flag, whatever its size and however much memory is free.
    if (failAllocations) throw std::bad_alloc();
    // A request for no bytes still has to give a non-null pointer, but malloc(0) may return null,
    // which would look like exhausted memory here. Asking for one byte instead keeps the two
    // apart.
    if (void *p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Memory from the replaced operator new comes from malloc and has to go back through free. The
// flag plays no part in this, so strings can still be released while allocations are failing.
[[gnu::noinline]] void operator delete(void *p) noexcept { std::free(p); }
// The compiler may call this sized form when it knows the size of the object; free needs only the
// pointer, so the size is dropped.
[[gnu::noinline]] void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int32_t ADDR = FORMAT_OPTION_ADDRESS;
constexpr int32_t LABEL = FORMAT_OPTION_ADDRESS_LABEL;
constexpr int32_t DEST = FORMAT_OPTION_DESTINATION_COMMENT;
constexpr int32_t HEX = FORMAT_OPTION_LITERAL_HEX;
constexpr int32_t BIN = FORMAT_OPTION_LITERAL_BIN;
constexpr int32_t DEC = FORMAT_OPTION_LITERAL_DEC;
constexpr int32_t ASCII = FORMAT_OPTION_LITERAL_ASCII;
constexpr int32_t OPCODE = FORMAT_OPTION_ORIGINAL_OPCODE;

// What the command line gives when no option changes it; label mode adds the label bit.
constexpr int32_t DEFAULTS = ADDR | DEST | HEX;
// The address bit stays set in label mode, yet the label column takes the place of the address
// column, and the opcode column goes as well. LABELS | OPCODE on goto 0x2805 at address 0 gives
// "L000\tgoto L005\n", with neither "   0:" nor "28 05".
constexpr int32_t LABELS = DEFAULTS | LABEL;

// The value-initialised struct leaves zeros behind a short prefix, and at most 7 characters are
// copied, so a longer prefix would be cut without notice. The width goes in as given, with no
// clamping, so that cases can hand the formatter widths such as -4 or 1000.
formattingOptions options(int32_t bits, std::string_view prefix = "L", int32_t width = 3) {
    formattingOptions o{};
    o.options = bits;
    std::copy_n(prefix.begin(), std::min<std::size_t>(prefix.size(), 7), o.addressLabelPrefix);
    o.addressFieldWidth = width;
    return o;
}

// One program word of a set at an address, decoded as the word step would.
struct Word {
    // The opcode is not masked to the word width of the set. 0xFFFF in MID, wider than a 14-bit
    // word, reaches the decoder whole and prints as "data 0xFFFF".
    int32_t set;
    uint16_t opcode;
    uint32_t address;
};

constexpr int32_t BASE = PIC_BASELINE;
constexpr int32_t MID = PIC_MIDRANGE;
constexpr int32_t ENH = PIC_MIDRANGE_ENHANCED;

// Runs the real decoder, so the cases built from a Word depend on its tables as well as on the
// formatter. EXPECT is used because ASSERT returns without a value and cannot stand in a function
// that returns one; a failed decode is therefore reported, and the test goes on with whatever d
// holds.
disassembledInstruction decode(const Word &word) {
    const assembledInstruction a{word.address, word.opcode};
    disassembledInstruction d{};
    EXPECT_EQ(disassembleInstruction(&d, &a, word.set), DISASM_OK);
    return d;
}

// A table row built by hand, for the layouts that no table has.
instructionInfo makeRow(std::string_view mnemonic, int32_t numOperands, std::array<int32_t, 3> types) {
    instructionInfo row{};
    std::copy_n(mnemonic.begin(), std::min<std::size_t>(mnemonic.size(), 7), row.mnemonic.begin());
    // The count is taken as given and not held against the three slots, which lets a test build a
    // row that claims 4 operands.
    row.numOperands = numOperands;
    // The types arrive as plain integers and are cast, so a row can also carry numbers such as 18
    // or -1 that the formatter has to refuse.
    for (std::size_t i = 0; i < 3; ++i) row.operandTypes[i] = static_cast<operandType>(types[i]);
    return row;
}

disassembledInstruction instance(const instructionInfo &row, uint32_t address, std::array<int32_t, 3> operands) {
    disassembledInstruction d{};
    d.address = address;
    // Only the address of the row is kept, so the row has to outlive the returned instruction.
    // Callers pass rows held in a table or a named local; passing makeRow(...) directly and
    // storing the result would leave a dangling pointer.
    d.instruction = &row;
    std::copy(operands.begin(), operands.end(), d.operands);
    return d;
}

struct Printed {
    int32_t status;
    std::string text;
};

// Prints into a memory stream and returns the status together with the text, also after an error,
// so that a test can check how far a line got before it was cut.
Printed print(const disassembledInstruction &d, uint16_t opcode, const formattingOptions &o) {
    char *buffer = nullptr;
    std::size_t size = 0;
    std::FILE *out = open_memstream(&buffer, &size);
    if (out == nullptr) {
        ADD_FAILURE() << "open_memstream failed";
        return {DISASM_OK, {}};
    }
    // The address is taken from d, so the raw and the decoded form cannot disagree about it; only
    // the opcode is free to choose.
    const assembledInstruction a{d.address, opcode};
    const int32_t status = printDisassembledInstruction(out, &a, &d, o);
    // open_memstream brings buffer and size up to date only on a flush or close, so the stream is
    // closed before either is read. The buffer then belongs to the caller and came from malloc,
    // hence the free below.
    std::fclose(out);
    // Built from pointer and size, so a stray zero byte in the output would stay in the text and
    // fail the comparison instead of ending the string early.
    Printed result{status, std::string(buffer, size)};
    std::free(buffer);
    return result;
}

Printed print(const Word &word, const formattingOptions &o) { return print(decode(word), word.opcode, o); }

// ---------------------------------------------------------------------------------------
// Whole lines

struct LineCase {
    Word word;
    formattingOptions options;
    std::string_view line;
};

// Branch targets are address + 1 + offset in 32 bits: 0x3205 at 0x20 gives 0x20 + 1 + 5 = 0x26,
// 0x3300 at 0 gives 0 + 1 - 256 = 0xFFFFFF01, and 0x32FF at 0xFFFFFFFF wraps to 0xFF. Offsets of
// addfsr, moviw and movwi are 6-bit two's complement: 0x317D ends in 0x3D = 61, and 61 - 64 = -3.
const LineCase lineCases[] = {
    // The reference lines.
    {{MID, 0x2805, 0}, options(DEFAULTS), "   0:\tgoto 0x005\n"},
    {{MID, 0x08A0, 2}, options(DEFAULTS), "   2:\tmovf 0x20, F\n"},
    {{MID, 0x1683, 3}, options(DEFAULTS), "   3:\tbsf 0x03, 5\n"},
    {{MID, 0x0000, 4}, options(DEFAULTS), "   4:\tnop \n"},
    {{MID, 0x3041, 1}, options(DEFAULTS | OPCODE | ASCII), "   1:\t30 41\t\tmovlw 0x41 \t; 'A'\n"},
    {{MID, 0x3041, 1}, options(ADDR | DEST | BIN), "   1:\tmovlw b'01000001'\n"},
    {{ENH, 0x3205, 0x20}, options(DEFAULTS), "  20:\tbra .+5  \t; 0x26\n"},
    {{ENH, 0x33FF, 0x20}, options(DEFAULTS), "  20:\tbra .-1  \t; 0x20\n"},
    {{ENH, 0x317D, 0x32}, options(DEFAULTS), "  32:\taddfsr 1, -3\n"},
    {{ENH, 0x0014, 0x30}, options(DEFAULTS), "  30:\tmoviw ++INDF1\n"},
    {{ENH, 0x3F7B, 0x31}, options(DEFAULTS), "  31:\tmoviw -5[INDF1]\n"},
    {{MID, 0x2805, 0}, options(LABELS), "L000\tgoto L005\n"},
    {{MID, 0x2805, 0}, options(LABELS | OPCODE), "L000\tgoto L005\n"},
    {{ENH, 0x3205, 0x20}, options(LABELS), "L020\tbra L026  \t; 0x26\n"},
    {{MID, 0x2805, 0}, options(DEST | HEX | OPCODE), "28 05\t\tgoto 0x005\n"},

    // Address column: blank-filled to four columns, never cut.
    {{MID, 0x2805, 0x10}, options(DEFAULTS), "  10:\tgoto 0x005\n"},
    {{MID, 0x2805, 0x1234}, options(DEFAULTS), "1234:\tgoto 0x005\n"},
    {{MID, 0x2805, 0x12345}, options(DEFAULTS), "12345:\tgoto 0x005\n"},
    {{MID, 0x2805, 0xFFFFFFFF}, options(DEFAULTS), "FFFFFFFF:\tgoto 0x005\n"},
    {{MID, 0x2805, 0}, options(DEST | HEX), "goto 0x005\n"},
    {{MID, 0x0000, 0xA}, options(DEFAULTS | OPCODE), "   A:\t00 00\t\tnop \n"},

    // Label column: prefix and zero-filled address, with or without the address bit.
    {{MID, 0x2805, 0x10}, options(LABEL | DEST), "L010\tgoto L005\n"},
    {{MID, 0x2805, 0x1000}, options(LABELS), "L1000\tgoto L005\n"},
    {{MID, 0x2805, 0}, options(LABELS, ""), "000\tgoto 005\n"},
    {{MID, 0x2FFF, 0xFFFFFFFF}, options(LABELS, "lbl_7ch", 8), "lbl_7chFFFFFFFF\tgoto lbl_7ch000007FF\n"},
    {{MID, 0x2805, 0x7}, options(LABELS, "L", 5), "L00007\tgoto L00005\n"},

    // Relative branches: 32-bit targets, comment beside labels too.
    {{ENH, 0x3200, 0x20}, options(DEFAULTS), "  20:\tbra .0  \t; 0x21\n"},
    {{ENH, 0x3205, 0x20}, options(ADDR | HEX), "  20:\tbra .+5\n"},
    {{ENH, 0x33FE, 0}, options(LABELS), "L000\tbra LFFFFFFFF  \t; 0xFFFFFFFF\n"},
    {{ENH, 0x3300, 0}, options(DEFAULTS), "   0:\tbra .-256  \t; 0xFFFFFF01\n"},
    {{ENH, 0x32FF, 0xFFFFFFFF}, options(LABELS), "LFFFFFFFF\tbra L0FF  \t; 0xFF\n"},
    {{ENH, 0x3200, 0x20}, options(LABELS), "L020\tbra L021  \t; 0x21\n"},
    {{ENH, 0x33FF, 0x20}, options(LABELS), "L020\tbra L020  \t; 0x20\n"},

    // A comment only beside an operand of its kind.
    {{MID, 0x2805, 0}, options(DEFAULTS | ASCII), "   0:\tgoto 0x005\n"},
    {{ENH, 0x3205, 0x20}, options(DEFAULTS | ASCII), "  20:\tbra .+5  \t; 0x26\n"},
    {{MID, 0x3041, 1}, options(DEFAULTS), "   1:\tmovlw 0x41\n"},
    {{MID, 0x300A, 0}, options(DEFAULTS | ASCII), "   0:\tmovlw 0xA \t; '\\n'\n"},
    {{MID, 0x3041, 1}, options(LABELS | ASCII | DEC), "L001\tmovlw 65 \t; 'A'\n"},

    // moviw and movwi: one operand, no separator.
    {{ENH, 0x0010, 0}, options(DEFAULTS), "   0:\tmoviw ++INDF0\n"},
    {{ENH, 0x0011, 0}, options(DEFAULTS), "   0:\tmoviw --INDF0\n"},
    {{ENH, 0x0012, 0}, options(DEFAULTS), "   0:\tmoviw INDF0++\n"},
    {{ENH, 0x0013, 0}, options(DEFAULTS), "   0:\tmoviw INDF0--\n"},
    {{ENH, 0x0016, 0}, options(DEFAULTS), "   0:\tmoviw INDF1++\n"},
    {{ENH, 0x0018, 0}, options(DEFAULTS), "   0:\tmovwi ++INDF0\n"},
    {{ENH, 0x0019, 0}, options(DEFAULTS), "   0:\tmovwi --INDF0\n"},
    {{ENH, 0x001A, 0}, options(DEFAULTS), "   0:\tmovwi INDF0++\n"},
    {{ENH, 0x001F, 0}, options(DEFAULTS), "   0:\tmovwi INDF1--\n"},
    {{ENH, 0x3F00, 0}, options(DEFAULTS), "   0:\tmoviw 0[INDF0]\n"},
    {{ENH, 0x3F5F, 0}, options(DEFAULTS), "   0:\tmoviw 31[INDF1]\n"},
    {{ENH, 0x3F20, 0}, options(DEFAULTS), "   0:\tmoviw -32[INDF0]\n"},
    {{ENH, 0x3FFF, 0}, options(DEFAULTS), "   0:\tmovwi -1[INDF1]\n"},
    {{ENH, 0x3FC0, 0}, options(LABELS | ASCII), "L000\tmovwi 0[INDF1]\n"},

    // The other operand kinds.
    {{MID, 0x0820, 0}, options(DEFAULTS), "   0:\tmovf 0x20, W\n"},
    {{MID, 0x1380, 0}, options(DEFAULTS), "   0:\tbcf 0x00, 7\n"},
    {{MID, 0x00FF, 0}, options(DEFAULTS), "   0:\tmovwf 0x7F\n"},
    {{MID, 0x0065, 0}, options(DEFAULTS), "   0:\ttris 0x05\n"},
    {{ENH, 0x311F, 0}, options(DEFAULTS), "   0:\taddfsr 0, 31\n"},
    {{ENH, 0x3120, 0}, options(DEFAULTS), "   0:\taddfsr 0, -32\n"},
    {{ENH, 0x0025, 0}, options(DEFAULTS | BIN), "   0:\tmovlb b'00000101'\n"},
    {{BASE, 0x0008, 0}, options(DEFAULTS), "   0:\tdata 0x008\n"},
    {{BASE, 0x0008, 0}, options(LABELS), "L000\tdata 0x008\n"},
    {{BASE, 0x3FFF, 0}, options(LABELS), "L000\tdata 0x3FFF\n"},
    {{MID, 0xFFFF, 0}, options(DEFAULTS | OPCODE), "   0:\tFF FF\t\tdata 0xFFFF\n"},
};

TEST(FormatLine, ReferenceAndEdgeLines) {
    for (const LineCase &c : lineCases) {
        // PrintToString shows tabs and newlines as escapes, so a failing row can be found in the
        // table by its text.
        SCOPED_TRACE(testing::Message() << "expected " << testing::PrintToString(std::string(c.line)));
        const Printed p = print(c.word, c.options);
        EXPECT_EQ(p.status, DISASM_OK);
        EXPECT_EQ(p.text, c.line);
    }
}

TEST(FormatLine, SevenCharacterMnemonicIsWrittenWhole) {
    // The row is looked up by mnemonic in the PIC18 table and goes straight to instance, so no
    // decoding takes part. The name fills all 7 characters, and the line must still have the blank
    // after it.
    const auto row = std::find_if(instructionSet_PIC18.begin(), instructionSet_PIC18.end(),
                                  [](const instructionInfo &r) { return mnemonicText(r) == "tblrd*+"; });
    // This has to be an ASSERT, because the next line dereferences the iterator.
    ASSERT_NE(row, instructionSet_PIC18.end());
    const Printed p = print(instance(*row, 0x10, {0, 0, 0}), 0x0009, options(DEFAULTS));
    EXPECT_EQ(p.status, DISASM_OK);
    EXPECT_EQ(p.text, "  10:\ttblrd*+ \n");
}

// Layouts that no table has: comment order, the first operand of a kind only, and no
// scan beyond numOperands.
TEST(FormatLine, CommentsOnFirstMatchingOperandInOrder) {
    struct Case {
        instructionInfo row;
        std::array<int32_t, 3> operands;
        int32_t bits;
        std::string_view line;
    };
    // Every row prints at 0x20. In "both", offset 5 gives 0x20 + 1 + 5 = 0x26 and offset -1 gives
    // 0x20 itself; the character comment comes first even where the literal is the second operand.
    // "rels" comments only its first branch, 0x20 + 1 + 1 = 0x22. "wide" prints 0x141 in full as
    // 321, but its comment uses 0x41, 'A'.
    const Case cases[] = {
        {makeRow("both", 2, {OPERAND_LITERAL, OPERAND_RELATIVE_ADDRESS, 0}), {0x41, 5, 0}, DEFAULTS | ASCII,
         "  20:\tboth 0x41, .+5 \t; 'A'  \t; 0x26\n"},
        {makeRow("both", 2, {OPERAND_RELATIVE_ADDRESS, OPERAND_LITERAL, 0}), {-1, 0x42, 0}, LABELS | ASCII,
         "L020\tboth L020, 0x42 \t; 'B'  \t; 0x20\n"},
        {makeRow("lits", 3, {OPERAND_REGISTER, OPERAND_LITERAL, OPERAND_LITERAL}), {1, 0x42, 0x43},
         DEFAULTS | ASCII, "  20:\tlits 0x01, 0x42, 0x43 \t; 'B'\n"},
        {makeRow("rels", 2, {OPERAND_RELATIVE_ADDRESS, OPERAND_RELATIVE_ADDRESS, 0}), {1, 2, 0}, DEFAULTS,
         "  20:\trels .+1, .+2  \t; 0x22\n"},
        {makeRow("short", 1, {OPERAND_REGISTER, OPERAND_LITERAL, OPERAND_RELATIVE_ADDRESS}), {1, 0x41, 5},
         DEFAULTS | ASCII, "  20:\tshort 0x01\n"},
        // Only the low 8 bits of the literal count.
        {makeRow("wide", 1, {OPERAND_LITERAL, 0, 0}), {0x141, 0, 0}, ADDR | DEC | ASCII, "  20:\twide 321 \t; 'A'\n"},
        {makeRow("neg", 1, {OPERAND_LITERAL, 0, 0}), {-1, 0, 0}, ADDR | DEC | ASCII, "  20:\tneg -1 \t; '\\xFF'\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.line)));
        // The opcode can be 0 because no case here sets the opcode bit, so the word never shows in
        // the line.
        const Printed p = print(instance(c.row, 0x20, c.operands), 0, options(c.bits));
        EXPECT_EQ(p.status, DISASM_OK);
        EXPECT_EQ(p.text, c.line);
    }
}

// ---------------------------------------------------------------------------------------
// Character comment

TEST(FormatCharacterComment, EscapesEverythingButPrintableAscii) {
    // Quote and backslash stand unescaped between the quotes, so literal 0x27 is expected as three
    // quotes in a row. Control characters with a short C escape use it, and the others take \x
    // with two digits, as 0x1B does.
    const std::pair<uint8_t, std::string_view> cases[] = {
        {0x41, "A"},     {0x27, "'"},     {0x5C, "\\"},    {0x0A, "\\n"},   {0x00, "\\0"},
        {0x7F, "\\x7F"}, {0xFF, "\\xFF"}, {0x20, " "},     {0x7E, "~"},     {0x07, "\\a"},
        {0x08, "\\b"},   {0x09, "\\t"},   {0x0B, "\\v"},   {0x0C, "\\f"},   {0x0D, "\\r"},
        {0x1B, "\\x1B"}, {0x80, "\\x80"}, {0x01, "\\x01"}, {0x1F, "\\x1F"}, {0xA0, "\\xA0"},
    };
    for (const auto &[value, shown] : cases) {
        SCOPED_TRACE(testing::Message() << "literal " << int{value});
        // 0x3000 is movlw with its literal in the low 8 bits, so OR-ing the value in gives the
        // word for it: 0x41 makes 0x3041. With only the ASCII bit set there is no address column,
        // and the literal falls back to hexadecimal.
        const Printed p = print(Word{MID, static_cast<uint16_t>(0x3000 | value), 0}, options(ASCII));
        EXPECT_EQ(p.status, DISASM_OK);
        std::string hex = "0x";
        hex += "0123456789ABCDEF"[value >> 4];
        hex += "0123456789ABCDEF"[value & 0xF];
        // Literals print without a leading zero, so the high digit at index 2 is taken out when it
        // is 0: "0x0A" becomes "0xA", and "0x00" becomes "0x0".
        if (value < 0x10) hex.erase(2, 1);
        EXPECT_EQ(p.text, "movlw " + hex + " \t; '" + std::string(shown) + "'\n");
    }
}

TEST(FormatCharacterComment, EveryByteGivesOneLineOfPrintableText) {
    // The literal of movlw has 8 bits, so these 256 values are all it can hold.
    for (int value = 0; value < 256; ++value) {
        SCOPED_TRACE(testing::Message() << "literal " << value);
        const Printed p = print(Word{MID, static_cast<uint16_t>(0x3000 | value), 0}, options(DEC | ASCII));
        ASSERT_EQ(p.status, DISASM_OK);
        // Decimal output lets the expected start of the line come from std::to_string, with no
        // hexadecimal digits to build.
        const std::string head = "movlw " + std::to_string(value) + " \t; '";
        ASSERT_EQ(p.text.substr(0, head.size()), head);
        // Three more characters are the least a line can have: one for the body, the closing quote
        // and the newline. The check must stop the test on failure, since the unsigned length
        // computed for body below would otherwise wrap around.
        ASSERT_GE(p.text.size(), head.size() + 3);
        ASSERT_EQ(p.text.substr(p.text.size() - 2), "'\n");
        const std::string body = p.text.substr(head.size(), p.text.size() - head.size() - 2);
        // The cast to uint8_t makes a byte such as 0xA0 show as 160 in the message, and not as a
        // negative number where char is signed.
        for (char ch : body) EXPECT_TRUE(ch >= 0x20 && ch <= 0x7E) << "byte " << int(uint8_t(ch));
        // Printable bytes stand for themselves; everything else is one backslash escape.
        if (value >= 0x20 && value <= 0x7E)
            EXPECT_EQ(body, std::string(1, static_cast<char>(value)));
        else
            EXPECT_EQ(body[0], '\\');
    }
}

// ---------------------------------------------------------------------------------------
// Operand texts

struct OperandCase {
    Word word;
    int32_t operandNum;
    formattingOptions options;
    // nullopt means that the call succeeds and the operand has no text of its own. This differs
    // from a refused operand, which returns an error.
    std::optional<std::string> text;
};

// The address width is a minimum, limited at both ends: for target 5, width 5 gives 0x00005,
// widths 1 and -4 give 0x5, and width 1000 gives 31 zeros and the 5, so 32 digits. Longer values
// are kept whole: 0x3FFF stays 0x3FFF at width 3. Binary literals fill 8 digits even where the
// field is narrower, as 0x31FF shows with b'01111111'.
const OperandCase operandCases[] = {
    // Literal bases: binary over decimal over hexadecimal, hexadecimal without any bit.
    {{MID, 0x3041, 0}, 0, options(HEX), "0x41"},
    {{MID, 0x3041, 0}, 0, options(0), "0x41"},
    {{MID, 0x3041, 0}, 0, options(DEC), "65"},
    {{MID, 0x3041, 0}, 0, options(BIN), "b'01000001'"},
    {{MID, 0x3041, 0}, 0, options(BIN | DEC), "b'01000001'"},
    {{MID, 0x3041, 0}, 0, options(HEX | DEC), "65"},
    {{MID, 0x3041, 0}, 0, options(HEX | BIN), "b'01000001'"},
    {{MID, 0x3041, 0}, 0, options(HEX | BIN | DEC | LABEL), "b'01000001'"},
    {{MID, 0x3000, 0}, 0, options(HEX), "0x0"},
    {{MID, 0x3000, 0}, 0, options(DEC), "0"},
    {{MID, 0x3000, 0}, 0, options(BIN), "b'00000000'"},
    {{MID, 0x30FF, 0}, 0, options(HEX), "0xFF"},
    {{MID, 0x30FF, 0}, 0, options(DEC), "255"},
    {{MID, 0x30FF, 0}, 0, options(BIN), "b'11111111'"},
    {{MID, 0x3005, 0}, 0, options(HEX), "0x5"},
    {{MID, 0x3005, 0}, 0, options(DEC), "5"},
    {{ENH, 0x0025, 0}, 0, options(BIN), "b'00000101'"},
    {{ENH, 0x31FF, 0}, 0, options(BIN), "b'01111111'"},

    // Registers, destinations, bit numbers.
    {{MID, 0x0085, 0}, 0, options(DEFAULTS), "0x05"},
    {{MID, 0x0080, 0}, 0, options(LABELS), "0x00"},
    {{MID, 0x00FF, 0}, 0, options(DEFAULTS), "0x7F"},
    {{MID, 0x0820, 0}, 1, options(DEFAULTS), "W"},
    {{MID, 0x08A0, 0}, 1, options(DEFAULTS), "F"},
    {{MID, 0x1380, 0}, 1, options(DEFAULTS), "7"},
    {{MID, 0x1000, 0}, 1, options(DEFAULTS), "0"},

    // Call and goto targets: zero-filled to the width, as labels in label mode.
    {{MID, 0x2805, 0}, 0, options(DEFAULTS), "0x005"},
    {{MID, 0x2005, 0}, 0, options(LABELS), "L005"},
    {{MID, 0x2805, 0}, 0, options(LABELS, ""), "005"},
    {{MID, 0x2805, 0}, 0, options(LABELS, "far_"), "far_005"},
    {{MID, 0x2FFF, 0}, 0, options(DEFAULTS), "0x7FF"},
    {{MID, 0x2805, 0}, 0, options(DEFAULTS, "L", 5), "0x00005"},
    {{MID, 0x2805, 0}, 0, options(DEFAULTS, "L", 1), "0x5"},
    {{MID, 0x2800, 0}, 0, options(DEFAULTS, "L", 0), "0x0"},
    {{MID, 0x2805, 0}, 0, options(DEFAULTS, "L", -4), "0x5"},
    {{MID, 0x2805, 0}, 0, options(DEFAULTS, "L", 1000), "0x" + std::string(31, '0') + "5"},

    // Raw data words: never cut, label mode changes nothing.
    {{BASE, 0x3FFF, 0}, 0, options(DEFAULTS), "0x3FFF"},
    {{BASE, 0x3FFF, 0}, 0, options(LABELS), "0x3FFF"},
    {{BASE, 0x0008, 0}, 0, options(LABELS), "0x008"},
    {{BASE, 0x0008, 0}, 0, options(DEFAULTS, "L", 2), "0x08"},

    // Relative branches.
    {{ENH, 0x3205, 0x20}, 0, options(DEFAULTS), ".+5"},
    {{ENH, 0x3200, 0x20}, 0, options(DEFAULTS), ".0"},
    {{ENH, 0x33FF, 0x20}, 0, options(DEFAULTS), ".-1"},
    {{ENH, 0x32FF, 0x20}, 0, options(DEFAULTS), ".+255"},
    {{ENH, 0x3300, 0x20}, 0, options(DEFAULTS), ".-256"},
    {{ENH, 0x3205, 0x20}, 0, options(LABELS), "L026"},
    {{ENH, 0x3200, 0x20}, 0, options(LABELS), "L021"},
    {{ENH, 0x33FF, 0x20}, 0, options(LABELS), "L020"},
    {{ENH, 0x33FE, 0}, 0, options(LABELS), "LFFFFFFFF"},
    {{ENH, 0x3205, 0x20}, 0, options(LABELS, "", 4), "0026"},

    // addfsr: FSR number and signed offset.
    {{ENH, 0x317D, 0}, 0, options(DEFAULTS), "1"},
    {{ENH, 0x317D, 0}, 1, options(DEFAULTS), "-3"},
    {{ENH, 0x3120, 0}, 1, options(DEFAULTS), "-32"},
    {{ENH, 0x311F, 0}, 1, options(DEC), "31"},

    // moviw and movwi: operand 0 carries everything, operand 1 has no text.
    {{ENH, 0x0010, 0}, 0, options(DEFAULTS), "++INDF0"},
    {{ENH, 0x0011, 0}, 0, options(DEFAULTS), "--INDF0"},
    {{ENH, 0x0012, 0}, 0, options(DEFAULTS), "INDF0++"},
    {{ENH, 0x0013, 0}, 0, options(DEFAULTS), "INDF0--"},
    {{ENH, 0x001C, 0}, 0, options(DEFAULTS), "++INDF1"},
    {{ENH, 0x3F5F, 0}, 0, options(DEFAULTS), "31[INDF1]"},
    {{ENH, 0x3F7B, 0}, 0, options(LABELS), "-5[INDF1]"},
    {{ENH, 0x3F80, 0}, 0, options(DEFAULTS), "0[INDF0]"},
    {{ENH, 0x0010, 0}, 1, options(DEFAULTS), std::nullopt},
    {{ENH, 0x0013, 0}, 1, options(LABELS), std::nullopt},
    {{ENH, 0x3F5F, 0}, 1, options(DEFAULTS), std::nullopt},
    {{ENH, 0x3FFF, 0}, 1, options(DEFAULTS), std::nullopt},

    // Empty slots.
    {{MID, 0x2805, 0}, 1, options(DEFAULTS), std::nullopt},
    {{MID, 0x2805, 0}, 2, options(LABELS), std::nullopt},
    {{MID, 0x0000, 0}, 0, options(DEFAULTS), std::nullopt},
};

TEST(FormatOperand, TextOfEveryOperandKind) {
    for (const OperandCase &c : operandCases) {
        SCOPED_TRACE(testing::Message() << "word 0x" << std::hex << c.word.opcode << " operand " << c.operandNum
                                        << " expected " << testing::PrintToString(c.text));
        const disassembledInstruction d = decode(c.word);
        // The out-parameter holds a stale text: every successful call must replace it.
        std::optional<std::string> text = "stale";
        EXPECT_EQ(formatDisassembledOperand(text, c.operandNum, &d, c.options), DISASM_OK);
        // Comparing the optionals also compares whether they hold a value, so where nullopt is
        // expected the stale text must have been cleared and not merely left alone.
        EXPECT_EQ(text, c.text);
    }
}

TEST(FormatOperand, UnrenderableOperandsLeaveTheOutParameterAlone) {
    struct Case {
        const char *what;
        instructionInfo row;
        std::array<int32_t, 3> operands;
        int32_t operandNum;
    };
    // Refusals come from a value out of range (modes 4 and -1), an unknown type number (18 and
    // -1), an operand number outside the three slots, or a known type in a place or row shape
    // where it cannot stand. In the last group the values are ordinary, such as the -3 that addfsr
    // prints, so only the layout can cause the error.
    const Case cases[] = {
        {"mode 4", makeRow("moviw", 2, {OPERAND_INDF_INDEX, OPERAND_INCREMENT_MODE, 0}), {1, 4, 0}, 0},
        {"mode -1", makeRow("moviw", 2, {OPERAND_INDF_INDEX, OPERAND_INCREMENT_MODE, 0}), {1, -1, 0}, 0},
        {"type 18", makeRow("bad", 1, {18, 0, 0}), {0, 0, 0}, 0},
        {"type -1", makeRow("bad", 2, {OPERAND_REGISTER, -1, 0}), {0, 0, 0}, 1},
        {"INDF index as operand 1", makeRow("bad", 2, {OPERAND_FSR, OPERAND_INDF_INDEX, 0}), {0, 1, 0}, 1},
        {"INDF index with 1 operand", makeRow("bad", 1, {OPERAND_INDF_INDEX, OPERAND_INCREMENT_MODE, 0}),
         {1, 0, 0}, 0},
        {"INDF index with 3 operands",
         makeRow("bad", 3, {OPERAND_INDF_INDEX, OPERAND_INCREMENT_MODE, OPERAND_NONE}), {1, 0, 0}, 0},
        {"INDF index before a literal", makeRow("bad", 2, {OPERAND_INDF_INDEX, OPERAND_LITERAL, 0}), {1, 0, 0}, 0},
        {"signed literal as operand 0", makeRow("bad", 1, {OPERAND_SIGNED_LITERAL, 0, 0}), {-3, 0, 0}, 0},
        {"signed literal as operand 2",
         makeRow("bad", 3, {OPERAND_FSR, OPERAND_REGISTER, OPERAND_SIGNED_LITERAL}), {1, 2, -3}, 2},
        {"signed literal behind a register", makeRow("bad", 2, {OPERAND_REGISTER, OPERAND_SIGNED_LITERAL, 0}),
         {1, -3, 0}, 1},
        {"operand number 3", makeRow("movf", 2, {OPERAND_REGISTER, OPERAND_DESTINATION, 0}), {1, 1, 0}, 3},
        {"operand number -1", makeRow("movf", 2, {OPERAND_REGISTER, OPERAND_DESTINATION, 0}), {1, 1, 0}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const disassembledInstruction d = instance(c.row, 0, c.operands);
        std::optional<std::string> text = "untouched";
        // Each case runs twice, first with a text in the out-parameter and then with an empty one,
        // since a formatter that cleared it or stored an empty string on error would pass one of
        // the two checks. The second run uses label mode, which must not change the outcome.
        EXPECT_EQ(formatDisassembledOperand(text, c.operandNum, &d, options(DEFAULTS)), DISASM_ERROR_OPERAND);
        EXPECT_EQ(text, "untouched");
        std::optional<std::string> none;
        EXPECT_EQ(formatDisassembledOperand(none, c.operandNum, &d, options(LABELS)), DISASM_ERROR_OPERAND);
        EXPECT_FALSE(none.has_value());
    }
}

TEST(FormatOperand, MissingInstructionIsAnArgumentError) {
    // Value-initialisation leaves d.instruction null, which has to give the same error as a null
    // d.
    disassembledInstruction d{};
    std::optional<std::string> text = "untouched";
    EXPECT_EQ(formatDisassembledOperand(text, 0, nullptr, options(DEFAULTS)), DISASM_ERROR_ARGUMENTS);
    EXPECT_EQ(formatDisassembledOperand(text, 0, &d, options(DEFAULTS)), DISASM_ERROR_ARGUMENTS);
    EXPECT_EQ(text, "untouched");
}

// A text too long for the string's inline buffer must be allocated; a failed allocation
// is a memory error, and the printer passes it on with the line cut after the mnemonic.
TEST(FormatOperand, FailedAllocationIsAMemoryError) {
    const disassembledInstruction d = decode(Word{MID, 0x2805, 0});
    // Prefix and width are at their largest here: 7 + 32 = 39 characters, more than the inline
    // buffer of std::string holds in the common standard libraries.
    const formattingOptions o = options(LABELS, "longlbl", 32);
    const std::string expected = "longlbl" + std::string(31, '0') + "5";

    std::optional<std::string> text;
    // This run without the flag shows that the operand is valid and its text is as long as
    // intended, so the error further down can come only from the failed allocation.
    ASSERT_EQ(formatDisassembledOperand(text, 0, &d, o), DISASM_OK);
    ASSERT_EQ(text, expected);

    // Dropping the first text also drops its buffer. Otherwise the second call could reuse that
    // capacity and succeed without allocating.
    text.reset();
    failAllocations = true;
    const int32_t status = formatDisassembledOperand(text, 0, &d, o);
    failAllocations = false;
    // Checked only after the flag is off again, because a failing EXPECT allocates to build its
    // message and would throw.
    EXPECT_EQ(status, DISASM_ERROR_MEMORY);

    char *buffer = nullptr;
    std::size_t size = 0;
    // The stream is opened before the flag is set, and the C library grows its buffer without
    // operator new, so the writes themselves still work while allocations fail.
    std::FILE *out = open_memstream(&buffer, &size);
    ASSERT_NE(out, nullptr);
    const assembledInstruction a{0, 0x2805};
    failAllocations = true;
    const int32_t printed = printDisassembledInstruction(out, &a, &d, o);
    failAllocations = false;
    std::fclose(out);
    EXPECT_EQ(printed, DISASM_ERROR_MEMORY);
    // The address is zero-filled to 32 digits behind the prefix. That column and the mnemonic come
    // out under the flag, so the printer must write them without operator new; the cut falls at
    // the first operand text.
    EXPECT_EQ(std::string(buffer, size), "longlbl" + std::string(32, '0') + "\tgoto ");
    std::free(buffer);
}

// ---------------------------------------------------------------------------------------
// Printer failures

TEST(FormatLine, OperandErrorEndsTheLineAfterWhatWasWritten) {
    const instructionInfo badMode = makeRow("moviw", 2, {OPERAND_INDF_INDEX, OPERAND_INCREMENT_MODE, 0});
    const instructionInfo badType = makeRow("odd", 2, {OPERAND_REGISTER, 18, 0});
    // The row claims 4 operands while there are only three slots, so a loop that trusted the count
    // would read past the end of the arrays.
    const instructionInfo tooMany = makeRow("many", 4, {OPERAND_REGISTER, OPERAND_REGISTER, OPERAND_REGISTER});

    Printed p = print(instance(badMode, 0, {1, 4, 0}), 0, options(DEFAULTS));
    EXPECT_EQ(p.status, DISASM_ERROR_OPERAND);
    // The mnemonic is already out when the operand is refused, and no newline follows, so a caller
    // that gets an error is left with an open line.
    EXPECT_EQ(p.text, "   0:\tmoviw ");

    p = print(instance(badType, 0x10, {5, 0, 0}), 0, options(LABELS | ASCII));
    EXPECT_EQ(p.status, DISASM_ERROR_OPERAND);
    // No ", " follows the first operand: the text of an operand has to be ready before its
    // separator is written, so a refused second operand leaves nothing of itself behind.
    EXPECT_EQ(p.text, "L010\todd 0x05");

    p = print(instance(tooMany, 0, {1, 2, 3}), 0, options(DEFAULTS));
    EXPECT_EQ(p.status, DISASM_ERROR_OPERAND);
    // Unlike the two cases above, a bad operand count is found before the first write, so not even
    // the address column appears.
    EXPECT_EQ(p.text, "");
}

TEST(FormatLine, MissingArgumentsWriteNothing) {
    const disassembledInstruction d = decode(Word{MID, 0x2805, 0});
    const disassembledInstruction empty{};
    const assembledInstruction a{0, 0x2805};
    char *buffer = nullptr;
    std::size_t size = 0;
    std::FILE *out = open_memstream(&buffer, &size);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(printDisassembledInstruction(nullptr, &a, &d, options(DEFAULTS)), DISASM_ERROR_ARGUMENTS);
    EXPECT_EQ(printDisassembledInstruction(out, nullptr, &d, options(DEFAULTS)), DISASM_ERROR_ARGUMENTS);
    EXPECT_EQ(printDisassembledInstruction(out, &a, nullptr, options(DEFAULTS)), DISASM_ERROR_ARGUMENTS);
    EXPECT_EQ(printDisassembledInstruction(out, &a, &empty, options(DEFAULTS)), DISASM_ERROR_ARGUMENTS);
    // The size is up to date only once the stream is closed. One check then covers the three calls
    // that were given this stream.
    std::fclose(out);
    EXPECT_EQ(size, 0u);
    std::free(buffer);
}

// An unbuffered stream whose every write reaches the sink at once; the sink refuses the
// failAt-th write and every one after it, and keeps what it accepted.
struct FailingSink {
    int failAt;
    // Counts refused writes as well as accepted ones, which is how the test can tell whether the
    // printer tried again after a failure.
    int calls = 0;
    std::vector<std::string> accepted;
};

ssize_t sinkWrite(void *cookie, const char *data, std::size_t size) {
    auto *sink = static_cast<FailingSink *>(cookie);
    // The count goes up before the comparison, so failAt 1 refuses the very first write. Using >=
    // keeps the sink failing from then on, as a full disk would.
    if (++sink->calls >= sink->failAt) return 0;  // a cookie reports failure with 0, never -1
    // The data carries no terminating zero, so the size has to be passed along.
    sink->accepted.emplace_back(data, size);
    return static_cast<ssize_t>(size);
}

TEST(FormatLine, EveryWriteIsTested) {
    struct Case {
        Word word;
        formattingOptions options;
        // One entry for each write that reaches the sink, in order. This fixes how a line is split
        // into writes and not just its text: joining two writes in the printer breaks these cases
        // although the listing stays the same.
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {{MID, 0x3041, 1}, options(DEFAULTS | OPCODE | ASCII), {"   1:\t", "30 41\t\t", "movlw ", "0x41", " \t; 'A'", "\n"}},
        {{MID, 0x1683, 3}, options(DEFAULTS), {"   3:\t", "bsf ", "0x03", ", ", "5", "\n"}},
        {{ENH, 0x3205, 0x20}, options(LABELS | OPCODE), {"L020\t", "bra ", "L026", "  \t; 0x26", "\n"}},
        {{ENH, 0x0014, 0x30}, options(DEFAULTS), {"  30:\t", "moviw ", "++INDF1", "\n"}},
        {{ENH, 0x317D, 0x32}, options(DEFAULTS), {"  32:\t", "addfsr ", "1", ", ", "-3", "\n"}},
        {{MID, 0x0000, 4}, options(HEX), {"nop ", "\n"}},
    };
    for (const Case &c : cases) {
        const disassembledInstruction d = decode(c.word);
        const assembledInstruction a{c.word.address, c.word.opcode};
        const int pieces = static_cast<int>(c.pieces.size());
        // The last round, pieces + 1, has no failing write and must succeed. For "nop ", with 2
        // pieces, failAt 1 and 2 give the write error, and failAt 3 gives DISASM_OK after 2 calls.
        for (int failAt = 1; failAt <= pieces + 1; ++failAt) {
            SCOPED_TRACE(testing::Message() << "word 0x" << std::hex << c.word.opcode << std::dec
                                            << ", write " << failAt << " fails");
            FailingSink sink{failAt, 0, {}};
            // The stream holds a plain pointer to sink, so it has to be closed before sink goes
            // out of scope at the end of the round. fopencookie is a GNU extension.
            std::FILE *out = fopencookie(&sink, "w", cookie_io_functions_t{nullptr, sinkWrite, nullptr, nullptr});
            ASSERT_NE(out, nullptr);
            // Has to come before any output. With a buffer, the pieces would collect in the
            // stream, and the refusal would show only at fclose, too late for the returned status.
            ASSERT_EQ(std::setvbuf(out, nullptr, _IONBF, 0), 0);
            const int32_t status = printDisassembledInstruction(out, &a, &d, c.options);
            // Nothing is attempted after the failed write.
            EXPECT_EQ(sink.calls, std::min(failAt, pieces));
            std::fclose(out);
            EXPECT_EQ(status, failAt <= pieces ? DISASM_ERROR_WRITE : DISASM_OK);
            // Everything ahead of the failed write must have arrived unchanged: for bsf with
            // failAt 3 that is "   3:\t" and "bsf ".
            const std::vector<std::string> before(c.pieces.begin(),
                                                  c.pieces.begin() + std::min(failAt - 1, pieces));
            EXPECT_EQ(sink.accepted, before);
        }
    }
}

TEST(FormatLine, FullDeviceGivesWriteError) {
    // On Linux, each write to /dev/full fails as if the disk had no space left, which tests the
    // error path against a real device and not only the sink above.
    std::FILE *out = std::fopen("/dev/full", "w");
    if (out == nullptr) GTEST_SKIP() << "no /dev/full";
    ASSERT_EQ(std::setvbuf(out, nullptr, _IONBF, 0), 0);
    const disassembledInstruction d = decode(Word{MID, 0x2805, 0});
    const assembledInstruction a{0, 0x2805};
    EXPECT_EQ(printDisassembledInstruction(out, &a, &d, options(DEFAULTS)), DISASM_ERROR_WRITE);
    // With HEX alone there is no address column, so here the mnemonic is the first write to fail,
    // where in the call before it was the address.
    EXPECT_EQ(printDisassembledInstruction(out, &a, &d, options(HEX)), DISASM_ERROR_WRITE);
    std::fclose(out);
}

} // namespace
