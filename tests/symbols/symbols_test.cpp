// The symbols file: each kind of line, each rule a line can break with its line number and
// reason, later lines winning, and writing what was read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "symbols/symbols.h"

namespace {

// For texts that must be read without a fault. readSymbols fills its last argument and returns a
// fault only when a line breaks a rule, so an empty result means success. The check is an EXPECT
// because gtest's ASSERT needs a function that returns void; after a failure the caller still gets
// whatever was read. The file name is fixed as a.sym.
symbolFile readAll(const std::string &text) {
    symbolFile symbols;
    const std::optional<symbolFault> fault = readSymbols(text, "a.sym", symbols);
    EXPECT_FALSE(fault) << (fault ? fault->reason : "");
    return symbols;
}

// The text mixes the forms a line may take: tabs and leading blanks, decimal and hexadecimal
// addresses, a trailing comment, and a last line that ends in a carriage return and a line feed.
TEST(SymbolsFile, EachKindOfLineIsRead) {
    const symbolFile symbols = readAll("# a heading\n"
                                       "\n"
                                       "entry 0x0123\n"
                                       "  code\t0x100 0x1FF   # the main loop\n"
                                       "data 275 0X119\n"
                                       "label 0x923 far_routine\n"
                                       "register 0xA0 counter\n"
                                       "bit 0xA0 3 ready\n"
                                       "comment 0x100 checksum # of the page\n"
                                       "note 0x100   reads the table  \r\n");
    // An entry is kept as a bare address; ranges and notes also keep the line they came from.
    EXPECT_EQ(symbols.entries, std::vector<uint32_t>{0x123});
    // The sizes are asserted before an element is used, since indexing an empty vector is
    // undefined.
    ASSERT_EQ(symbols.ranges.size(), 2u);
    EXPECT_EQ(symbols.ranges[0].first, 0x100u);
    EXPECT_EQ(symbols.ranges[0].last, 0x1FFu);
    EXPECT_EQ(symbols.ranges[0].kind, symbolRangeKind::code);
    EXPECT_EQ(symbols.ranges[0].line, 4u);
    // Digits without 0x are decimal: 275 is 0x113, just below the range's last address 0x119.
    EXPECT_EQ(symbols.ranges[1].first, 275u);
    // Written 0X119 in the text, so the prefix may be in either case.
    EXPECT_EQ(symbols.ranges[1].last, 0x119u);
    EXPECT_EQ(symbols.ranges[1].kind, symbolRangeKind::data);
    ASSERT_EQ(symbols.labels.size(), 1u);
    EXPECT_EQ(symbols.labels[0].address, 0x923u);
    EXPECT_EQ(symbols.labels[0].name, "far_routine");
    ASSERT_EQ(symbols.registers.size(), 1u);
    EXPECT_EQ(symbols.registers[0].name, "counter");
    ASSERT_EQ(symbols.bits.size(), 1u);
    EXPECT_EQ(symbols.bits[0].bit, 3u);
    EXPECT_EQ(symbols.bits[0].name, "ready");
    ASSERT_EQ(symbols.comments.size(), 1u);
    // In the text of a comment a '#' is an ordinary character, unlike the one after the code
    // range, which ends that line.
    EXPECT_EQ(symbols.comments[0].text, "checksum # of the page");
    ASSERT_EQ(symbols.notes.size(), 1u);
    // The blanks before the text are cut, and so are those after it together with the carriage
    // return; the single blanks between the words stay.
    EXPECT_EQ(symbols.notes[0].text, "reads the table");
    EXPECT_EQ(symbols.notes[0].line, 10u);
}

// The text may hold several lines, and line says which of them is at fault, counted from 1. The
// reason comes without the file name and line number, which the program puts in front when it
// prints it.
struct faultCase {
    const char *text;
    uint32_t line;
    const char *reason;
};

TEST(SymbolsFile, ALineThatBreaksARuleIsRefusedWithItsLineAndReason) {
    // A number must fit as a whole: "12h" fails on its last letter, and 0x100000000 is one more
    // than 32 bits can hold. Of two lines that clash, the later is at fault and the reason gives
    // the place of the earlier. Labels and registers share their names, so a register's name
    // cannot be given to a label. Program addresses are shown with at least four digits, as
    // 0x0010, registers with two.
    const faultCase cases[] = {
        {"lable 0x10 x\n", 1,
         "'lable' is not a kind of line (entry, code, data, label, register, bit, comment, note)"},
        {"# fine\nentry\n", 2, "the address is missing"},
        {"entry 0x\n", 1, "'0x' is not an address (0x and hexadecimal digits, or decimal digits)"},
        {"entry 12h\n", 1,
         "'12h' is not an address (0x and hexadecimal digits, or decimal digits)"},
        {"entry -1\n", 1, "'-1' is not an address (0x and hexadecimal digits, or decimal digits)"},
        {"entry 0x100000000\n", 1,
         "'0x100000000' is not an address (0x and hexadecimal digits, or decimal digits)"},
        {"entry 0x10 0x20\n", 1, "unexpected '0x20' at the end of the line"},
        {"data 0x119 0x113\n", 1, "the range runs backwards: 0x0113 is below 0x0119"},
        {"code 0x100\n", 1, "the last address is missing"},
        {"label 0x10\n", 1, "the name is missing"},
        {"label 0x10 2go\n", 1,
         "'2go' is not a name (a letter or '_', then letters, digits and '_', at most 63 "
         "characters)"},
        {"label 0x10 a-b\n", 1,
         "'a-b' is not a name (a letter or '_', then letters, digits and '_', at most 63 "
         "characters)"},
        {"bit 0x20 8 flag\n", 1, "'8' is not a bit number (0 to 7)"},
        {"bit 0x20\n", 1, "the bit number is missing"},
        {"comment 0x10   \n", 1, "the text is missing"},
        {"label 0x10 start\nlabel 0x10 begin\n", 2,
         "the address 0x0010 already has the name 'start' (a.sym:1)"},
        {"label 0x10 start\nlabel 0x11 start\n", 2,
         "the name 'start' is already given to the address 0x0010 (a.sym:1)"},
        {"register 0x20 count\nlabel 0x20 count\n", 2,
         "the name 'count' is already given to the register 0x20 (a.sym:1)"},
        {"bit 0x20 1 go\nbit 0x20 1 run\n", 2,
         "bit 1 of the register 0x20 already has the name 'go' (a.sym:1)"},
    };
    for (const faultCase &c : cases) {
        // Fresh for each case; otherwise names from one text, such as 'start' or 'count', would
        // clash with those of the next.
        symbolFile symbols;
        const std::optional<symbolFault> fault = readSymbols(c.text, "a.sym", symbols);
        // Must hold before the fault is looked into. The text is added to each message because the
        // loop gives no other sign of which case failed.
        ASSERT_TRUE(fault) << c.text;
        EXPECT_EQ(fault->line, c.line) << c.text;
        EXPECT_EQ(fault->reason, c.reason) << c.text;
    }
}

TEST(SymbolsFile, ANameGivenAgainTheSameWayIsNoConflictAndASecondFileAddsToTheFirst) {
    // One object takes all three files, which is how names given in different files come to be
    // compared.
    symbolFile symbols;
    EXPECT_FALSE(readSymbols("label 0x10 start\nregister 0x20 count\n", "a.sym", symbols));
    // The same name for the same address is repeated, not contradicted, so it is accepted from
    // another file as well.
    EXPECT_FALSE(readSymbols("label 0x10 start\n", "b.sym", symbols));
    // The second file's lines are checked against the first file's names.
    const std::optional<symbolFault> fault = readSymbols("\nlabel 0x30 count\n", "c.sym", symbols);
    ASSERT_TRUE(fault);
    // Counted within c.sym, whose first line is blank.
    EXPECT_EQ(fault->line, 2u);
    // The earlier name is still known by its own file and line, a.sym:2, after b.sym has been read
    // in between.
    EXPECT_EQ(fault->reason, "the name 'count' is already given to the register 0x20 (a.sym:2)");
    // c.sym is listed although it was refused: the file is recorded whether or not its lines can
    // be used.
    EXPECT_EQ(symbols.files, (std::vector<std::string>{"a.sym", "b.sym", "c.sym"}));
}

TEST(SymbolsFile, NamesAreAssemblerIdentifiers) {
    EXPECT_TRUE(isSymbolName("_start"));
    EXPECT_TRUE(isSymbolName("Loop2"));
    // 63 characters is the longest name allowed, and the next check is one beyond it.
    EXPECT_TRUE(isSymbolName(std::string(63, 'a')));
    EXPECT_FALSE(isSymbolName(std::string(64, 'a')));
    EXPECT_FALSE(isSymbolName(""));
    EXPECT_FALSE(isSymbolName("a.b"));
    // These are the UTF-8 bytes of two accented letters around a t. Letters outside ASCII do not
    // count as letters of a name.
    EXPECT_FALSE(isSymbolName("\xC3\xA9t\xC3\xA9"));
}

// The data at 0x080 cuts the first code range into 0x000 to 0x07F and 0x090 to 0x0FF, and the
// second piece joins the code that starts at 0x100. The later code from 0x1F0 to 0x2FF covers the
// data at 0x200 completely, so that range disappears. The data at 0x300 touches the code before it
// but is of another kind, so it stays apart.
TEST(SymbolsFile, LaterRangesWinAndNeighboursOfOneKindJoin) {
    const symbolFile symbols = readAll("code 0x000 0x0FF\n"
                                       "data 0x080 0x08F\n"
                                       "code 0x100 0x10F\n"
                                       "data 0x200 0x20F\n"
                                       "code 0x1F0 0x2FF\n"
                                       "data 0x300 0x300\n");
    const std::vector<symbolRange> resolved = resolvedRanges(symbols);
    // Leaves out the source line, which is not compared: a joined piece comes from more than one
    // line.
    struct piece {
        uint32_t first, last;
        symbolRangeKind kind;
    };
    // In ascending order and without overlaps. Nothing fills the gap from 0x110 to 0x1EF.
    const piece expected[] = {{0x000, 0x07F, symbolRangeKind::code},
                              {0x080, 0x08F, symbolRangeKind::data},
                              {0x090, 0x10F, symbolRangeKind::code},
                              {0x1F0, 0x2FF, symbolRangeKind::code},
                              {0x300, 0x300, symbolRangeKind::data}};
    ASSERT_EQ(resolved.size(), std::size(expected));
    for (std::size_t i = 0; i < resolved.size(); ++i) {
        EXPECT_EQ(resolved[i].first, expected[i].first) << i;
        EXPECT_EQ(resolved[i].last, expected[i].last) << i;
        EXPECT_EQ(resolved[i].kind, expected[i].kind) << i;
    }
    // Lookups take the resolved pieces, not the lines as read. They are tried at the edges: the
    // first address after the data, the first after a piece, a piece of one address, and one
    // beyond the last.
    EXPECT_EQ(rangeKindAt(resolved, 0x085), symbolRangeKind::data);
    EXPECT_EQ(rangeKindAt(resolved, 0x090), symbolRangeKind::code);
    EXPECT_EQ(rangeKindAt(resolved, 0x110), std::nullopt);
    EXPECT_EQ(rangeKindAt(resolved, 0x300), symbolRangeKind::data);
    EXPECT_EQ(rangeKindAt(resolved, 0x301), std::nullopt);
}

TEST(SymbolsFile, WritingWhatWasReadGivesOneLineAFactAndReadsBackTheSame) {
    // The kinds are out of order and some facts are given twice, so that sorting and dropping both
    // have something to do.
    const symbolFile symbols = readAll("note 0x20 second\n"
                                       "label 0x923 far\n"
                                       "entry 0x10\n"
                                       "data 0x100 0x1FF\n"
                                       "code 0x180 0x18F\n"
                                       "entry 0x4\n"
                                       "entry 0x10\n"
                                       "comment 0x20 first\n"
                                       "comment 0x20 last\n"
                                       "bit 0x03 2 zero\n"
                                       "register 0x03 status\n"
                                       "label 0x4 isr\n"
                                       "note 0x20 later\n");
    // The second argument becomes the heading, with "# " put before it so that it reads back as a
    // comment.
    const std::string written = writeSymbols(symbols, "kestavo symbols of prog.hex");
    // Kinds come in a fixed order, and addresses ascend within each kind. The repeated entry 0x10
    // is written once, the last comment and the last note for 0x20 win, and the code inside the
    // data range splits it into three lines.
    EXPECT_EQ(written, "# kestavo symbols of prog.hex\n"
                       "entry 0x0004\n"
                       "entry 0x0010\n"
                       "data 0x0100 0x017F\n"
                       "code 0x0180 0x018F\n"
                       "data 0x0190 0x01FF\n"
                       "label 0x0004 isr\n"
                       "label 0x0923 far\n"
                       "register 0x03 status\n"
                       "bit 0x03 2 zero\n"
                       "comment 0x0020 last\n"
                       "note 0x0020 later\n");
    // Reading the written text and writing it again must change nothing.
    EXPECT_EQ(writeSymbols(readAll(written), "kestavo symbols of prog.hex"), written);
}

} // namespace
