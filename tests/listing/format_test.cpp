// The listing formatter: operand texts and whole listing lines, byte for byte, and the
// buffer the listing is written through.
#include "listing/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "isa/pic_disasm.h"
#include "support/limited_stream.h"

// Allocation failure on demand: while failAllocations is set, every operator new throws.
namespace {
// The flag must stay set for no longer than the one call under test: GoogleTest's macros and
// std::string allocate too, so the status is stored first and checked after the flag is cleared.
bool failAllocations = false;
}

// Out of line, so that the compiler does not pair the inlined free with a new expression.
[[gnu::noinline]] void *operator new(std::size_t size) {
    if (failAllocations) throw std::bad_alloc();
    // malloc(0) may return null, which would look like a failed allocation, so a request for 0
    // bytes asks for 1. The pointer comes from malloc, and for that reason both forms of operator
    // delete below must release it with free.
    if (void *p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void *p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}

namespace {

constexpr int32_t ADDR = FORMAT_OPTION_ADDRESS;
constexpr int32_t LABEL = FORMAT_OPTION_ADDRESS_LABEL;
constexpr int32_t DEST = FORMAT_OPTION_DESTINATION_COMMENT;
constexpr int32_t HEX = FORMAT_OPTION_LITERAL_HEX;
constexpr int32_t BIN = FORMAT_OPTION_LITERAL_BIN;
constexpr int32_t DEC = FORMAT_OPTION_LITERAL_DEC;
constexpr int32_t ASCII = FORMAT_OPTION_LITERAL_ASCII;
constexpr int32_t OPCODE = FORMAT_OPTION_ORIGINAL_OPCODE;
constexpr int32_t FSR = FORMAT_OPTION_FSR_NAMES;

// What the command line gives when no option changes it; label mode adds the label bit.
constexpr int32_t DEFAULTS = ADDR | DEST | HEX;
constexpr int32_t LABELS = DEFAULTS | LABEL;

// At most 7 characters of the prefix are copied and a longer one is cut without an error. The
// structure is zeroed first, so the characters after a short prefix stay zero. The width is stored
// as given, with no limit applied here.
formattingOptions options(int32_t bits, std::string_view prefix = "L", int32_t width = 3) {
    formattingOptions o{};
    o.options = bits;
    std::copy_n(prefix.begin(), std::min<std::size_t>(prefix.size(), 7), o.addressLabelPrefix);
    o.addressFieldWidth = width;
    return o;
}

// One program word of a set at an address, decoded as the word step would.
struct Word {
    // One of the PIC_ constants, or -1 in a table case that could not be read.
    int32_t set;
    uint16_t opcode;
    uint32_t address;
};

constexpr int32_t BASE = PIC_BASELINE;
constexpr int32_t MID = PIC_MIDRANGE;
constexpr int32_t ENH = PIC_MIDRANGE_ENHANCED;

// The check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
// After a failed decode the test is marked as failed but goes on with what d then holds.
disassembledInstruction decode(const Word &word) {
    const assembledInstruction a{word.address, word.opcode};
    disassembledInstruction d{};
    EXPECT_EQ(disassembleInstruction(&d, &a, word.set), DISASM_OK);
    return d;
}

// A table row built by hand, for the layouts that no table has.
instructionInfo makeRow(std::string_view mnemonic, int32_t numOperands,
                        std::array<int32_t, 3> types) {
    // The types arrive as plain integers so that a case can give values no operand type has, such
    // as 19 or -1. In the same way numOperands may be larger than the three slots of the row.
    // withRowFacts is called last because it takes the finished row.
    instructionInfo row{};
    std::copy_n(mnemonic.begin(), std::min<std::size_t>(mnemonic.size(), 7), row.mnemonic.begin());
    row.numOperands = numOperands;
    for (std::size_t i = 0; i < 3; ++i)
        row.operandTypes[i] = static_cast<operandType>(types[i]);
    return withRowFacts(row);
}

// The result points to the row and does not copy it, so the row must outlive it. Callers keep
// their rows in named variables or in an array of cases; a temporary from makeRow would leave the
// pointer dangling once the full expression ends.
disassembledInstruction instance(const instructionInfo &row, uint32_t address,
                                 std::array<int32_t, 3> operands) {
    disassembledInstruction d{};
    d.address = address;
    d.instruction = &row;
    std::copy(operands.begin(), operands.end(), d.operands);
    return d;
}

// Status and text are returned together because a failed call can leave the start of a line
// behind, and the tests check that part as well.
struct Printed {
    int32_t status;
    std::string text;
};

// Prints through the FILE overload into a memory stream. The address of the raw word is copied
// from d, so the two arguments cannot disagree about it.
Printed print(const disassembledInstruction &d, uint16_t opcode, const formattingOptions &o) {
    char *buffer = nullptr;
    std::size_t size = 0;
    std::FILE *out = open_memstream(&buffer, &size);
    if (out == nullptr) {
        // This marks the test as failed without leaving it, so the DISASM_OK returned next cannot
        // make the test pass.
        ADD_FAILURE() << "open_memstream failed";
        return {DISASM_OK, {}};
    }
    const assembledInstruction a{d.address, opcode};
    const int32_t status = printDisassembledInstruction(out, &a, &d, o);
    // A memory stream brings buffer and size up to date only on a flush or on closing, so the
    // stream is closed before they are read. The buffer then belongs to the caller and is released
    // with free.
    std::fclose(out);
    Printed result{status, std::string(buffer, size)};
    std::free(buffer);
    return result;
}

Printed print(const Word &word, const formattingOptions &o) {
    return print(decode(word), word.opcode, o);
}

// ---------------------------------------------------------------------------------------
// The case table, format_cases.txt

struct ListingCase {
    int line;         // in format_cases.txt
    std::string text; // the whole line of the table
    Word word;
    int32_t operandNum; // -1 for a listing line, else the operand whose text is expected
    formattingOptions options;
    std::optional<std::string> expected;
};

// The directory is a macro that must expand to a string literal, as it is joined to the file name
// by literal concatenation.
const char *const casesPath = KESTAVO_TEST_DATA_DIR "/listing/format_cases.txt";

// A text in double quotes with C's escapes \t, \n, \\ and \"; false when it is not one.
bool unquote(std::string_view quoted, std::string &text) {
    // The length check keeps a single quote character from serving as both the opening and the
    // closing quote. A quote inside the text without a backslash is accepted and kept as it is.
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return false;
    text.clear();
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        char c = quoted[i];
        if (c == '\\') {
            // A backslash right before the closing quote has nothing to escape. In the four
            // characters "a\" the backslash is at index 2, and 2 + 2 reaches the size of 4, so the
            // text is refused and the closing quote is not taken as escaped.
            if (i + 2 >= quoted.size()) return false;
            switch (quoted[++i]) {
            case 't':
                c = '\t';
                break;
            case 'n':
                c = '\n';
                break;
            case '\\':
                c = '\\';
                break;
            case '"':
                c = '"';
                break;
            default:
                return false;
            }
        }
        text += c;
    }
    return true;
}

int32_t optionBit(const std::string &name) {
    static const std::pair<const char *, int32_t> names[] = {
        {"defaults", DEFAULTS}, {"labels", LABELS}, {"addr", ADDR}, {"label", LABEL},
        {"dest", DEST},         {"hex", HEX},       {"bin", BIN},   {"dec", DEC},
        {"ascii", ASCII},       {"opcode", OPCODE}, {"fsr", FSR},   {"plain", 0},
    };
    // An unknown name gives -1 and not 0, because 0 is the valid value of "plain". The caller
    // therefore tests for bit >= 0.
    for (const auto &[n, bit] : names)
        if (name == n) return bit;
    return -1;
}

// Reads one line of the table into c; false when the line does not have the form above.
bool readCase(const std::string &text, ListingCase &c) {
    // The first arrow splits the line, so the fields cannot contain one while the expected text
    // can.
    const std::size_t arrow = text.find(" -> ");
    if (arrow == std::string::npos) return false;
    std::istringstream fields(text.substr(0, arrow));
    std::string set, word, address, field;
    if (!(fields >> set >> word >> address)) return false;
    c.word.set = set == "baseline"         ? BASE
                 : set == "midrange"       ? MID
                 : set == "enhanced"       ? ENH
                 : set == "pic18"          ? PIC_PIC18
                 : set == "pic18-extended" ? PIC_PIC18_EXTENDED
                                           : -1;
    if (c.word.set == -1) return false;
    // The opcode is read as hexadecimal with or without 0x. The address below is read with base 0,
    // so its prefix decides: 0x10 is 16, 10 is ten and 010 is eight. Text that does not start with
    // a number throws, which loadListingCases catches.
    c.word.opcode = static_cast<uint16_t>(std::stoul(word, nullptr, 16));
    c.word.address = static_cast<uint32_t>(std::stoul(address, nullptr, 0));
    bool anyBits = false;
    while (fields >> field) {
        if (field.rfind("prefix=", 0) == 0) {
            // The options are built anew for the prefix, with the bits and the width read so far
            // passed back in, so the order of the fields on a line does not matter. "prefix=" with
            // nothing behind it gives an empty prefix.
            c.options = options(c.options.options, field.substr(7), c.options.addressFieldWidth);
        } else if (field.rfind("width=", 0) == 0) {
            c.options.addressFieldWidth = std::stoi(field.substr(6));
        } else if (field.rfind("operand=", 0) == 0) {
            c.operandNum = std::stoi(field.substr(8));
        } else if (const int32_t bit = optionBit(field); bit >= 0) {
            // Option words add up: "defaults ascii" gives DEFAULTS | ASCII. Since "plain" adds no
            // bits, a separate flag has to record that an option word was seen.
            c.options.options |= bit;
            anyBits = true;
        } else {
            return false;
        }
    }
    const std::string_view expected = std::string_view(text).substr(arrow + 4);
    std::string unquoted;
    // "none" stands for an operand without a text and is accepted only together with operand=. On
    // a listing line it falls through to unquote, which refuses it for want of quotes.
    if (expected == "none" && c.operandNum >= 0) {
        c.expected = std::nullopt;
    } else if (unquote(expected, unquoted)) {
        c.expected = unquoted;
    } else {
        return false;
    }
    // A line that names no option word counts as unreadable, so a case without any option has to
    // say "plain".
    return anyBits;
}

// Every case of the table; a line that cannot be read becomes a case without a set, which
// fails at its line.
std::vector<ListingCase> loadListingCases() {
    // If the table cannot be opened, the loop ends at once and the list is empty. No table case
    // would run then, and it is FormatCaseTable that fails.
    std::ifstream in(casesPath);
    std::vector<ListingCase> cases;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        // Blank lines and comments give no case but still advance the line number, as continue
        // runs the loop's increment. The number thus matches the one an editor shows.
        if (text.empty() || text[0] == '#') continue;
        // These are the values of a case whose fields leave them out: a listing line (operand -1),
        // no option bits, prefix "L" and width 3.
        ListingCase c{line, text, {-1, 0, 0}, -1, options(0), std::nullopt};
        bool readable = false;
        try {
            readable = readCase(text, c);
        } catch (const std::logic_error &) { // a number std::stoul or std::stoi cannot read
        }
        // readCase may have stored a valid set before it met a bad field or threw, so the set is
        // put back to -1 here. Otherwise a half-read line would run as a real case.
        if (!readable) c.word.set = -1;
        cases.push_back(c);
    }
    return cases;
}

const std::vector<ListingCase> &listingCases() {
    // The table is loaded once, on the first call, and shared by the instantiation of the suite
    // and the test that counts the cases.
    static const std::vector<ListingCase> cases = loadListingCases();
    return cases;
}

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of ListingCase. Without it a failing parameter would be shown as raw bytes.
void PrintTo(const ListingCase &c, std::ostream *os) {
    *os << "format_cases.txt:" << c.line;
}

class FormatCases : public testing::TestWithParam<ListingCase> {};

// A failure is reported at the case's line of the table.
TEST_P(FormatCases, ListAsTheTableSays) {
    const ListingCase &c = GetParam();
    const testing::ScopedTrace trace(casesPath, c.line, c.text);
    // This must be an ASSERT: it stops an unreadable case before a set of -1 reaches the decoder.
    ASSERT_NE(c.word.set, -1) << "the line cannot be read";
    if (c.operandNum < 0) {
        ASSERT_TRUE(c.expected.has_value()) << "a listing line cannot be none";
        const Printed p = print(c.word, c.options);
        EXPECT_EQ(p.status, DISASM_OK);
        EXPECT_EQ(p.text, *c.expected);
    } else {
        const disassembledInstruction d = decode(c.word);
        // The out-parameter holds a stale text: every successful call must replace it.
        std::optional<std::string> text = "stale";
        // The call succeeds for a "none" case too, and the optional must then have been emptied,
        // so a stale text left in place fails the comparison below.
        EXPECT_EQ(formatDisassembledOperand(text, c.operandNum, &d, c.options), DISASM_OK);
        EXPECT_EQ(text, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FormatCases, testing::ValuesIn(listingCases()),
                         [](const testing::TestParamInfo<ListingCase> &info) {
                             // Test names must be unique and made of letters, digits and
                             // underscores. Line numbers meet both rules, whereas the text of a
                             // line would not.
                             return "line" + std::to_string(info.param.line);
                         });

// Guards against a table that is missing, cut short or holds cases of one kind only, which the
// parameterised tests alone would not notice.
TEST(FormatCaseTable, HoldsLineAndOperandCases) {
    std::size_t lines = 0, operands = 0;
    for (const ListingCase &c : listingCases())
        ++(c.operandNum < 0 ? lines : operands);
    EXPECT_GT(lines, 50u) << casesPath;
    EXPECT_GT(operands, 50u) << casesPath;
}

// ---------------------------------------------------------------------------------------
// Whole lines

TEST(FormatLine, SevenCharacterMnemonicIsWrittenWhole) {
    const auto row =
        std::find_if(instructionSet_PIC18.begin(), instructionSet_PIC18.end(),
                     [](const instructionInfo &r) { return mnemonicText(r) == "tblrd*+"; });
    // Stops the test before the end iterator is dereferenced below.
    ASSERT_NE(row, instructionSet_PIC18.end());
    // The row has no operands to print, so the line ends after the mnemonic and the space that
    // follows it.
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
    // A relative target is the address plus 1 plus the operand: at 0x20, 5 gives 0x26, -1 gives
    // 0x20 and 1 gives 0x22. The character comment stands before the target comment whichever
    // operand comes first. In "short" the types behind the single operand are set, but they must
    // add neither an operand nor a comment. In "wide" 0x141 is 321, whose low byte 0x41 is 'A'; in
    // "neg" the low byte of -1 is 0xFF.
    const Case cases[] = {
        {makeRow("both", 2, {OPERAND_LITERAL, OPERAND_RELATIVE_ADDRESS, 0}),
         {0x41, 5, 0},
         DEFAULTS | ASCII,
         "  20:\tboth 0x41, .+5 \t; 'A'  \t; 0x26\n"},
        {makeRow("both", 2, {OPERAND_RELATIVE_ADDRESS, OPERAND_LITERAL, 0}),
         {-1, 0x42, 0},
         LABELS | ASCII,
         "L020\tboth L020, 0x42 \t; 'B'  \t; 0x20\n"},
        {makeRow("lits", 3, {OPERAND_REGISTER, OPERAND_LITERAL, OPERAND_LITERAL}),
         {1, 0x42, 0x43},
         DEFAULTS | ASCII,
         "  20:\tlits 0x01, 0x42, 0x43 \t; 'B'\n"},
        {makeRow("rels", 2, {OPERAND_RELATIVE_ADDRESS, OPERAND_RELATIVE_ADDRESS, 0}),
         {1, 2, 0},
         DEFAULTS,
         "  20:\trels .+1, .+2  \t; 0x22\n"},
        {makeRow("short", 1, {OPERAND_REGISTER, OPERAND_LITERAL, OPERAND_RELATIVE_ADDRESS}),
         {1, 0x41, 5},
         DEFAULTS | ASCII,
         "  20:\tshort 0x01\n"},
        // Only the low 8 bits of the literal count.
        {makeRow("wide", 1, {OPERAND_LITERAL, 0, 0}),
         {0x141, 0, 0},
         ADDR | DEC | ASCII,
         "  20:\twide 321 \t; 'A'\n"},
        {makeRow("neg", 1, {OPERAND_LITERAL, 0, 0}),
         {-1, 0, 0},
         ADDR | DEC | ASCII,
         "  20:\tneg -1 \t; '\\xFF'\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.line)));
        // The opcode passed is 0 because none of these cases has the OPCODE bit, so it does not
        // appear in the line. Each row lives in the array of cases for as long as the instance
        // points to it.
        const Printed p = print(instance(c.row, 0x20, c.operands), 0, options(c.bits));
        EXPECT_EQ(p.status, DISASM_OK);
        EXPECT_EQ(p.text, c.line);
    }
}

// ---------------------------------------------------------------------------------------
// Character comment

TEST(FormatCharacterComment, EveryByteGivesOneLineOfPrintableText) {
    for (int value = 0; value < 256; ++value) {
        SCOPED_TRACE(testing::Message() << "literal " << value);
        const Printed p =
            print(Word{MID, static_cast<uint16_t>(0x3000 | value), 0}, options(DEC | ASCII));
        ASSERT_EQ(p.status, DISASM_OK);
        const std::string head = "movlw " + std::to_string(value) + " \t; '";
        ASSERT_EQ(p.text.substr(0, head.size()), head);
        // The three characters are at least one of body, the closing quote and the newline. This
        // keeps the length computed for body at 1 or more and makes body[0] valid further down.
        ASSERT_GE(p.text.size(), head.size() + 3);
        ASSERT_EQ(p.text.substr(p.text.size() - 2), "'\n");
        const std::string body = p.text.substr(head.size(), p.text.size() - head.size() - 2);
        // Bytes from 0x80 up fail this check whether char is signed or not: as signed values they
        // are below 0x20, as unsigned ones above 0x7E. The quote and the backslash lie inside the
        // range and are expected to stand unescaped.
        for (char ch : body)
            EXPECT_TRUE(ch >= 0x20 && ch <= 0x7E) << "byte " << int(uint8_t(ch));
        // Printable bytes stand for themselves; everything else is one backslash escape.
        if (value >= 0x20 && value <= 0x7E)
            EXPECT_EQ(body, std::string(1, static_cast<char>(value)));
        else
            EXPECT_EQ(body[0], '\\');
    }
}

// ---------------------------------------------------------------------------------------
// Operand texts

TEST(FormatOperand, UnrenderableOperandsLeaveTheOutParameterAlone) {
    struct Case {
        const char *what;
        instructionInfo row;
        std::array<int32_t, 3> operands;
        int32_t operandNum;
    };
    // The cases mark out where an operand can be rendered. An INDF index is refused unless it is
    // operand 0 of exactly two with an increment mode behind it, and its own text depends on that
    // mode, so a bad mode is an error of operand 0. A signed literal is refused as operand 0, as
    // operand 2 and behind a register. Operand numbers 3 and -1 lie outside the three slots of a
    // row.
    const Case cases[] = {
        {"mode 4",
         makeRow("moviw", 2, {OPERAND_INDF_INDEX, OPERAND_INCREMENT_MODE, 0}),
         {1, 4, 0},
         0},
        {"mode -1",
         makeRow("moviw", 2, {OPERAND_INDF_INDEX, OPERAND_INCREMENT_MODE, 0}),
         {1, -1, 0},
         0},
        {"type 19", makeRow("bad", 1, {19, 0, 0}), {0, 0, 0}, 0},
        {"type -1", makeRow("bad", 2, {OPERAND_REGISTER, -1, 0}), {0, 0, 0}, 1},
        {"INDF index as operand 1",
         makeRow("bad", 2, {OPERAND_FSR, OPERAND_INDF_INDEX, 0}),
         {0, 1, 0},
         1},
        {"INDF index with 1 operand",
         makeRow("bad", 1, {OPERAND_INDF_INDEX, OPERAND_INCREMENT_MODE, 0}),
         {1, 0, 0},
         0},
        {"INDF index with 3 operands",
         makeRow("bad", 3, {OPERAND_INDF_INDEX, OPERAND_INCREMENT_MODE, OPERAND_NONE}),
         {1, 0, 0},
         0},
        {"INDF index before a literal",
         makeRow("bad", 2, {OPERAND_INDF_INDEX, OPERAND_LITERAL, 0}),
         {1, 0, 0},
         0},
        {"signed literal as operand 0",
         makeRow("bad", 1, {OPERAND_SIGNED_LITERAL, 0, 0}),
         {-3, 0, 0},
         0},
        {"signed literal as operand 2",
         makeRow("bad", 3, {OPERAND_FSR, OPERAND_REGISTER, OPERAND_SIGNED_LITERAL}),
         {1, 2, -3},
         2},
        {"signed literal behind a register",
         makeRow("bad", 2, {OPERAND_REGISTER, OPERAND_SIGNED_LITERAL, 0}),
         {1, -3, 0},
         1},
        {"operand number 3",
         makeRow("movf", 2, {OPERAND_REGISTER, OPERAND_DESTINATION, 0}),
         {1, 1, 0},
         3},
        {"operand number -1",
         makeRow("movf", 2, {OPERAND_REGISTER, OPERAND_DESTINATION, 0}),
         {1, 1, 0},
         -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const disassembledInstruction d = instance(c.row, 0, c.operands);
        // Two calls check both states of the out-parameter: a text already held must survive the
        // error, and an empty optional must stay empty. They also cover plain addresses and label
        // mode.
        std::optional<std::string> text = "untouched";
        EXPECT_EQ(formatDisassembledOperand(text, c.operandNum, &d, options(DEFAULTS)),
                  DISASM_ERROR_OPERAND);
        EXPECT_EQ(text, "untouched");
        std::optional<std::string> none;
        EXPECT_EQ(formatDisassembledOperand(none, c.operandNum, &d, options(LABELS)),
                  DISASM_ERROR_OPERAND);
        EXPECT_FALSE(none.has_value());
    }
}

TEST(FormatOperand, MissingInstructionIsAnArgumentError) {
    disassembledInstruction d{};
    std::optional<std::string> text = "untouched";
    EXPECT_EQ(formatDisassembledOperand(text, 0, nullptr, options(DEFAULTS)),
              DISASM_ERROR_ARGUMENTS);
    // Here the instruction is present but its pointer to a table row is null, which must be
    // refused just like the null pointer above.
    EXPECT_EQ(formatDisassembledOperand(text, 0, &d, options(DEFAULTS)), DISASM_ERROR_ARGUMENTS);
    EXPECT_EQ(text, "untouched");
}

// The longest operand text; a failed allocation of its string is a memory error. The
// printer writes the same text without allocating: its line is whole while every
// allocation fails.
TEST(FormatOperand, FailedAllocationIsAMemoryErrorButThePrinterAllocatesNothing) {
    const disassembledInstruction d = decode(Word{MID, 0x2805, 0});
    const formattingOptions o = options(LABELS, "longlbl", 32);
    // 7 characters of prefix and 32 digits make 39 characters, more than the common std::string
    // implementations keep inside the object, so the string has to allocate.
    const std::string expected = "longlbl" + std::string(31, '0') + "5";

    std::optional<std::string> text;
    ASSERT_EQ(formatDisassembledOperand(text, 0, &d, o), DISASM_OK);
    ASSERT_EQ(text, expected);

    // Emptied after the successful call, so that a text found after the failing one could only
    // come from that call.
    text.reset();
    failAllocations = true;
    const int32_t status = formatDisassembledOperand(text, 0, &d, o);
    failAllocations = false;
    EXPECT_EQ(status, DISASM_ERROR_MEMORY);
    EXPECT_FALSE(text.has_value());

    listingBuffer buffer(nullptr); // never flushed: one line fills a small part of it
    const assembledInstruction a{0, 0x2805};
    failAllocations = true;
    const int32_t printed = printDisassembledInstruction(buffer, a, d, o);
    failAllocations = false;
    EXPECT_EQ(printed, DISASM_OK);
    // The string is built from data and size because size alone says how much of the buffer has
    // been written.
    EXPECT_EQ(std::string(buffer.data, buffer.size),
              "longlbl" + std::string(32, '0') + "\tgoto " + expected + "\n");
}

// ---------------------------------------------------------------------------------------
// Printer failures

TEST(FormatLine, OperandErrorEndsTheLineAfterWhatWasWritten) {
    const instructionInfo badMode =
        makeRow("moviw", 2, {OPERAND_INDF_INDEX, OPERAND_INCREMENT_MODE, 0});
    const instructionInfo badType = makeRow("odd", 2, {OPERAND_REGISTER, 19, 0});
    // Four operands do not fit the three slots of a row, so this instruction must be refused
    // before even the address is written: the expected text is empty.
    const instructionInfo tooMany =
        makeRow("many", 4, {OPERAND_REGISTER, OPERAND_REGISTER, OPERAND_REGISTER});

    // The error is met in operand 0, so the address and the mnemonic with its space are already
    // out. In the next case operand 0 is written and operand 1 fails, and the line ends at "0x05"
    // without the ", " that would have led to operand 1.
    Printed p = print(instance(badMode, 0, {1, 4, 0}), 0, options(DEFAULTS));
    EXPECT_EQ(p.status, DISASM_ERROR_OPERAND);
    EXPECT_EQ(p.text, "   0:\tmoviw ");

    p = print(instance(badType, 0x10, {5, 0, 0}), 0, options(LABELS | ASCII));
    EXPECT_EQ(p.status, DISASM_ERROR_OPERAND);
    EXPECT_EQ(p.text, "L010\todd 0x05");

    p = print(instance(tooMany, 0, {1, 2, 3}), 0, options(DEFAULTS));
    EXPECT_EQ(p.status, DISASM_ERROR_OPERAND);
    EXPECT_EQ(p.text, "");
}

TEST(FormatLine, MissingArgumentsWriteNothing) {
    const disassembledInstruction d = decode(Word{MID, 0x2805, 0});
    // An instruction without a table row, used for the last of the four refused calls.
    const disassembledInstruction empty{};
    const assembledInstruction a{0, 0x2805};
    char *buffer = nullptr;
    std::size_t size = 0;
    std::FILE *out = open_memstream(&buffer, &size);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(printDisassembledInstruction(nullptr, &a, &d, options(DEFAULTS)),
              DISASM_ERROR_ARGUMENTS);
    EXPECT_EQ(printDisassembledInstruction(out, nullptr, &d, options(DEFAULTS)),
              DISASM_ERROR_ARGUMENTS);
    EXPECT_EQ(printDisassembledInstruction(out, &a, nullptr, options(DEFAULTS)),
              DISASM_ERROR_ARGUMENTS);
    EXPECT_EQ(printDisassembledInstruction(out, &a, &empty, options(DEFAULTS)),
              DISASM_ERROR_ARGUMENTS);
    // size is valid only after the close. The three calls that have a stream share this one, so a
    // single character written by any of them would show.
    std::fclose(out);
    EXPECT_EQ(size, 0u);
    std::free(buffer);
}

// Whatever the point at which the stream stops taking characters, the line is a write
// error and the output holds exactly what the stream took: the start of the line.
TEST(FormatLine, AStreamThatStopsTakingCharactersGivesAWriteErrorAndTheStartOfTheLine) {
    const std::pair<Word, formattingOptions> cases[] = {
        {{MID, 0x3041, 1}, options(DEFAULTS | OPCODE | ASCII)},
        {{ENH, 0x3205, 0x20}, options(LABELS | OPCODE)},
        {{ENH, 0x317D, 0x32}, options(DEFAULTS)},
        {{MID, 0x0000, 4}, options(HEX)},
    };
    for (const auto &[word, o] : cases) {
        // The line printed without a limit is the reference for the cut ones.
        const std::string line = print(word, o).text;
        ASSERT_FALSE(line.empty());
        const disassembledInstruction d = decode(word);
        const assembledInstruction a{word.address, word.opcode};
        // The last round, with the limit equal to the length of the line, is the one in which the
        // stream takes everything and the status must be DISASM_OK.
        for (std::size_t limit = 0; limit <= line.size(); ++limit) {
            SCOPED_TRACE(testing::Message()
                         << testing::PrintToString(line) << ", the stream takes " << limit);
            LimitedSink sink{limit, {}};
            std::FILE *out = limitedStream(sink);
            ASSERT_NE(out, nullptr);
            // The status is taken before fclose, so the printer itself must notice the refusal and
            // cannot leave it to the closing of the stream.
            const int32_t status = printDisassembledInstruction(out, &a, &d, o);
            std::fclose(out);
            EXPECT_EQ(status, limit < line.size() ? DISASM_ERROR_WRITE : DISASM_OK);
            EXPECT_EQ(sink.accepted, line.substr(0, limit));
        }
    }
}

// ---------------------------------------------------------------------------------------
// The listing buffer

// Lines written into the buffer reach the stream whole and in order, also across the
// flushes that a listing longer than the buffer takes.
TEST(ListingBuffer, ALongListingReachesTheStreamAsItsLinesOneAfterTheOther) {
    char *text = nullptr;
    std::size_t size = 0;
    std::FILE *out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    std::string expected;
    {
        // The buffer has its own block so that it is gone before the stream it writes to is
        // closed.
        listingBuffer buffer(out);
        const formattingOptions o = options(LABELS | ASCII, "lbl_7ch", 8);
        for (uint32_t word = 0; word < indexedWords; ++word) {
            // Each word value up to indexedWords serves as an opcode. The address is three times
            // the word, so that the two differ in the line: word 5 is listed at address 15.
            const Word w{ENH, static_cast<uint16_t>(word), word * 3};
            expected += print(w, o).text;
            const disassembledInstruction d = decode(w);
            ASSERT_EQ(printDisassembledInstruction(buffer,
                                                   assembledInstruction{w.address, w.opcode}, d, o),
                      DISASM_OK);
        }
        ASSERT_EQ(printEndLine(buffer), DISASM_OK);
        // Lines still held since the last automatic flush are handed to the stream here.
        ASSERT_TRUE(buffer.flush());
    }
    expected += "end\n";
    std::fclose(out);
    // Makes sure that the listing was long enough to need several flushes; with a shorter one the
    // comparison below would say little about the seams between them.
    EXPECT_GT(expected.size(), 4 * listingBuffer::capacity);
    EXPECT_EQ(std::string(text, size), expected);
    std::free(text);
}

// The first flush the stream refuses ends the output: the stream holds what it took, the
// buffer takes no more lines and never writes to the stream again.
TEST(ListingBuffer, AfterARefusedFlushNothingMoreIsWritten) {
    // One flush hands over at most a full buffer, so the limit of capacity + 7 lets the first one
    // through and the refusal comes at a later flush.
    for (const std::size_t limit :
         {std::size_t{0}, std::size_t{1000}, listingBuffer::capacity + 7}) {
        SCOPED_TRACE(testing::Message() << "the stream takes " << limit);
        LimitedSink sink{limit, {}};
        std::FILE *out = limitedStream(sink);
        ASSERT_NE(out, nullptr);
        listingBuffer buffer(out);
        std::string listing;
        int32_t status = DISASM_OK;
        // Lines are collected until a flush is needed, so the error shows only some lines after
        // the limit has been passed. The bound on the address ends the loop if no error ever
        // comes, and the status check below then fails.
        for (uint32_t address = 0; status == DISASM_OK && address < 100000; ++address) {
            const Word w{MID, 0x2805, address};
            listing += print(w, options(DEFAULTS)).text;
            status = printDisassembledInstruction(buffer, assembledInstruction{address, w.opcode},
                                                  decode(w), options(DEFAULTS));
        }
        EXPECT_EQ(status, DISASM_ERROR_WRITE);
        // listing also holds the lines that were in the buffer when the flush was refused, so it
        // is cut to the limit before the comparison.
        EXPECT_EQ(sink.accepted, listing.substr(0, limit));
        sink.limit = SIZE_MAX; // the stream would take everything now, but is not asked
        EXPECT_EQ(printOrgLine(buffer, 0, options(LABELS)), DISASM_ERROR_WRITE);
        EXPECT_EQ(printEndLine(buffer), DISASM_ERROR_WRITE);
        EXPECT_FALSE(buffer.flush());
        EXPECT_EQ(sink.accepted, listing.substr(0, limit));
        std::fclose(out);
    }
}

// The org line zero-fills its address like the label column: to the field width, which
// stays within 0 and 32 columns.
TEST(ListingBuffer, OrgAndEndLines) {
    // There is no stream behind this buffer, which works as long as the lines are too few to need
    // a flush.
    listingBuffer buffer(nullptr);
    const std::pair<formattingOptions, std::string> cases[] = {
        {options(LABELS), "\norg 0x01F\n"},
        {options(LABELS, "L", 0), "\norg 0x1F\n"},
        {options(LABELS, "L", 8), "\norg 0x0000001F\n"},
        {options(LABELS, "L", 32), "\norg 0x" + std::string(30, '0') + "1F\n"},
    };
    for (const auto &[o, line] : cases) {
        // Setting the size to 0 drops the previous line without a flush, so each case is compared
        // alone.
        buffer.size = 0;
        ASSERT_EQ(printOrgLine(buffer, 0x1F, o), DISASM_OK);
        EXPECT_EQ(std::string(buffer.data, buffer.size), line);
    }
    buffer.size = 0;
    // The width is a minimum: eight digits are written in full although the field is 3 wide. The
    // end line is then appended behind the org line in the same buffer.
    ASSERT_EQ(printOrgLine(buffer, 0xFFFFFFFF, options(LABELS)), DISASM_OK);
    ASSERT_EQ(printEndLine(buffer), DISASM_OK);
    EXPECT_EQ(std::string(buffer.data, buffer.size), "\norg 0xFFFFFFFF\nend\n");
}

TEST(FormatLine, FullDeviceGivesWriteError) {
    std::FILE *out = std::fopen("/dev/full", "w");
    if (out == nullptr) GTEST_SKIP() << "no /dev/full";
    // Without a stdio buffer each write reaches the device within the call that makes it;
    // otherwise the error could stay hidden until fclose. setvbuf must come before any other
    // operation on the stream.
    ASSERT_EQ(std::setvbuf(out, nullptr, _IONBF, 0), 0);
    const disassembledInstruction d = decode(Word{MID, 0x2805, 0});
    const assembledInstruction a{0, 0x2805};
    // Both forms of the line are tried: one that starts with the address column and one that
    // starts at the mnemonic.
    EXPECT_EQ(printDisassembledInstruction(out, &a, &d, options(DEFAULTS)), DISASM_ERROR_WRITE);
    EXPECT_EQ(printDisassembledInstruction(out, &a, &d, options(HEX)), DISASM_ERROR_WRITE);
    std::fclose(out);
}

} // namespace
