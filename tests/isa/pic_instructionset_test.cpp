#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "isa/pic_disasm.h"

namespace {

disassembledInstruction decode(int32_t set, uint16_t word) {
    const assembledInstruction a{word, word};
    disassembledInstruction d{};
    EXPECT_EQ(disassembleInstruction(&d, &a, set), DISASM_OK);
    return d;
}

// The words whose line gpasm writes back as another word, and what it writes instead: the
// don't-care bits as gpasm fills them.
TEST(AssembledWord, DontCareBitsAsGpasmWritesThem) {
    struct Case {
        int32_t set;
        uint16_t word;
        uint16_t assembled;
    };
    const Case cases[] = {
        {PIC_MIDRANGE, 0x3FE5, 0x3EE5}, // a configuration word listed as addlw 0xE5
        {PIC_MIDRANGE, 0x3EE5, 0x3EE5},
        {PIC_MIDRANGE, 0x3DE5, 0x3CE5}, // sublw
        {PIC_MIDRANGE, 0x33FF, 0x30FF}, // movlw
        {PIC_MIDRANGE, 0x3741, 0x3441}, // retlw
        {PIC_MIDRANGE, 0x0100, 0x0103}, // clrw
        {PIC_MIDRANGE, 0x017F, 0x0103},
        {PIC_MIDRANGE, 0x0103, 0x0103},
        {PIC_MIDRANGE, 0x0020, 0x0000}, // nop
        {PIC_MIDRANGE, 0x0060, 0x0000},
        {PIC_MIDRANGE, 0x0000, 0x0000},
        {PIC_MIDRANGE, 0x0065, 0x0065}, // tris: no don't-care bits
        {PIC_MIDRANGE, 0x3FFF, 0x3EFF},
        {PIC_MIDRANGE, 0xFFE4, 0xFFE4}, // data, the whole word
        {PIC_BASELINE, 0x0040, 0x0040}, // clrw
        {PIC_BASELINE, 0x005F, 0x0040},
        {PIC_BASELINE, 0x1000, 0x1000}, // data
        {PIC_MIDRANGE_ENHANCED, 0x0100, 0x0103},
        {PIC_MIDRANGE_ENHANCED, 0x0140, 0x0103},
        {PIC_MIDRANGE_ENHANCED, 0x0040, 0x0000},
        {PIC_MIDRANGE_ENHANCED, 0x0020, 0x0020},   // movlb 0
        {PIC_MIDRANGE_ENHANCED, 0x3EFF, 0x3EFF},   // addlw keeps bit 8 clear only
        {PIC_MIDRANGE_ENHANCED, 0x3FFF, 0x3FFF},   // movwi
        {PIC_MIDRANGE_ENHANCED, 0x30FF, 0x30FF},   // movlw keeps bits 8 and 9 clear only
        {PIC_MIDRANGE_ENHANCED64, 0x0140, 0x0140}, // movlb 0
        {PIC_MIDRANGE_ENHANCED64, 0x017F, 0x017F}, // movlb 63
        {PIC_MIDRANGE_ENHANCED64, 0x013F, 0x0103}, // clrw
        {PIC_MIDRANGE_ENHANCED64, 0x0020, 0x0000}, // nop: no movlb at 0x0020 here
        {PIC_PIC18, 0xF123, 0xF123},               // data: PIC18 rows have no don't-care bits
        {PIC_PIC18, 0x0013, 0x0013},               // return 1
        {PIC_PIC18_EXTENDED, 0x2410, 0x2410},      // addwf [0x10], W
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "set " << c.set << " word 0x" << std::hex << c.word);
        const disassembledInstruction d = decode(c.set, c.word);
        ASSERT_NE(d.instruction, nullptr);
        EXPECT_EQ(assembledWord(*d.instruction, c.word), c.assembled);
        EXPECT_EQ(assemblesBack(d, c.word), c.word == c.assembled);
    }
}

TEST(RowFacts, AnswerWhatTheOperandTypesSay) {
    for (int32_t set = 0; set < static_cast<int32_t>(allInstructionSets.size()); ++set) {
        const instructionSetInfo &info = allInstructionSets[set];
        for (int32_t r = 0; r < info.numInstructions; ++r) {
            const instructionInfo &row = info.instructionSet[r];
            SCOPED_TRACE(testing::Message() << "set " << set << " row " << r);
            int32_t literal = -1, relative = -1;
            bool isSigned = false;
            unsigned labelled = 0;
            for (int32_t i = row.numOperands - 1; i >= 0; --i) {
                if (row.operandTypes[i] == OPERAND_LITERAL) literal = i;
                if (row.operandTypes[i] == OPERAND_RELATIVE_ADDRESS) relative = i;
                isSigned |= row.operandTypes[i] == OPERAND_RELATIVE_ADDRESS ||
                            row.operandTypes[i] == OPERAND_SIGNED_LITERAL;
                if (row.operandTypes[i] == OPERAND_ABSOLUTE_ADDRESS ||
                    row.operandTypes[i] == OPERAND_RELATIVE_ADDRESS)
                    labelled |= 1u << i;
            }
            EXPECT_EQ(firstLiteralOperand(row), literal);
            EXPECT_EQ(firstRelativeOperand(row), relative);
            EXPECT_EQ(hasSignedOperand(row), isSigned);
            EXPECT_EQ(row.labelledOperands, labelled);
            // The shift takes each mask down to bit 0: its lowest bit lands there.
            for (int32_t i = 0; i < 3; ++i) {
                const unsigned mask = row.operandMasks[i];
                if (mask == 0) {
                    EXPECT_EQ(row.operandShifts[i], 0) << "operand " << i;
                } else {
                    EXPECT_EQ((mask >> row.operandShifts[i]) & 1u, 1u) << "operand " << i;
                    EXPECT_EQ(mask & ((1u << row.operandShifts[i]) - 1), 0u) << "operand " << i;
                }
            }
            EXPECT_EQ(mnemonicText(row), std::string(row.mnemonic.data(), 7).c_str());
        }
    }
    // Two operands of the kind: the first one counts.
    instructionInfo row{};
    row.numOperands = 3;
    row.operandMasks = {0x000F, 0x00F0, 0x0F00};
    row.operandTypes = {OPERAND_REGISTER, OPERAND_LITERAL, OPERAND_LITERAL};
    EXPECT_EQ(firstLiteralOperand(withRowFacts(row)), 1);
    EXPECT_EQ(firstRelativeOperand(withRowFacts(row)), -1);
    row.numOperands = 1; // beyond numOperands the slots are don't-care bits
    EXPECT_EQ(firstLiteralOperand(withRowFacts(row)), -1);
    EXPECT_EQ(withRowFacts(row).dontCareMask, 0x0FF0);
}

// ---- Against gpasm itself, where it is installed ----

bool gpasmInstalled() {
    return std::system("gpasm -v > /dev/null 2>&1") == 0;
}

// The decoded word as a gpasm source line, in decimal (the source says "radix dec").
std::string sourceLine(const disassembledInstruction &d) {
    const instructionInfo &row = *d.instruction;
    std::ostringstream line;
    line << '\t' << mnemonicText(row);
    const int32_t *v = d.operands;
    if (row.numOperands == 2 && row.operandTypes[0] == OPERAND_INDF_INDEX) {
        if (row.operandTypes[1] == OPERAND_INCREMENT_MODE) {
            static const char *const forms[] = {"++%d", "--%d", "%d++", "%d--"};
            char text[16];
            std::snprintf(text, sizeof text, forms[v[1] & 3], v[0]);
            line << ' ' << text;
        } else {
            line << ' ' << v[1] << '[' << v[0] << ']';
        }
        return line.str();
    }
    for (int32_t i = 0; i < row.numOperands; ++i) {
        line << (i == 0 ? " " : ", ");
        switch (row.operandTypes[i]) {
        case OPERAND_RELATIVE_ADDRESS:
            line << "$" << (v[i] + 1 < 0 ? "" : "+") << v[i] + 1;
            break;
        case OPERAND_FSR:
            line << 4 + 2 * v[i]; // gpasm takes the address of FSR0 or FSR1
            break;
        default:
            line << v[i];
            break;
        }
    }
    return line.str();
}

// {word address: word} of an Intel HEX image.
std::map<uint32_t, uint16_t> readIHex(const std::filesystem::path &path) {
    std::map<uint32_t, uint8_t> bytes;
    std::ifstream in(path);
    uint32_t upper = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 11 || line[0] != ':') continue;
        auto byteAt = [&line](std::size_t i) {
            return static_cast<uint32_t>(std::stoul(line.substr(1 + 2 * i, 2), nullptr, 16));
        };
        const uint32_t count = byteAt(0), address = byteAt(1) << 8 | byteAt(2), kind = byteAt(3);
        if (kind == 0)
            for (uint32_t i = 0; i < count; ++i)
                bytes[upper + address + i] = static_cast<uint8_t>(byteAt(4 + i));
        else if (kind == 4)
            upper = (byteAt(4) << 8 | byteAt(5)) << 16;
    }
    std::map<uint32_t, uint16_t> words;
    for (const auto &[address, byte] : bytes)
        if (address % 2 == 0)
            words[address / 2] = static_cast<uint16_t>(byte | bytes[address + 1] << 8);
    return words;
}

// Every word of a set is written as its line, gpasm assembles the lines for processor, and
// each word that comes back must be the one assembledWord() names: the fill column is what
// gpasm writes, and assemblesBack() holds exactly where gpasm gives back the same word.
void compareWithGpasm(int32_t set, const char *processor, uint32_t words, uint32_t memoryWords,
                      const std::string &skippedMnemonic = "") {
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() /
        ("kestavo-fill-" + std::to_string(::getpid()) + "-" + processor);
    std::filesystem::create_directories(work);
    int mismatches = 0;
    for (uint32_t first = 0; first < words; first += memoryWords) {
        std::ofstream source(work / "words.asm");
        source << "\tradix dec\n\terrorlevel -202, -205, -224, -302, -306\n\torg 0\n";
        std::map<uint32_t, uint16_t> listed; // address: word
        for (uint32_t word = first; word < first + memoryWords && word < words; ++word) {
            const disassembledInstruction d = decode(set, static_cast<uint16_t>(word));
            if (mnemonicText(*d.instruction) == skippedMnemonic) {
                source << "\tnop\n";
                continue;
            }
            listed[word - first] = static_cast<uint16_t>(word);
            source << sourceLine(d) << '\n';
        }
        source << "\tend\n";
        source.close();
        const std::string command =
            "gpasm -p " + std::string(processor) + " -o " + (work / "words.hex").string() + " " +
            (work / "words.asm").string() + " > " + (work / "gpasm.log").string() + " 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0)
            << "gpasm refused " << (work / "words.asm").string();
        const std::map<uint32_t, uint16_t> back = readIHex(work / "words.hex");
        for (const auto &[address, word] : listed) {
            const disassembledInstruction d = decode(set, word);
            const auto found = back.find(address);
            ASSERT_NE(found, back.end()) << "no word at " << address;
            const bool same = found->second == word;
            if (found->second != assembledWord(*d.instruction, word) ||
                same != assemblesBack(d, word)) {
                if (++mismatches <= 20)
                    ADD_FAILURE() << std::hex << "word 0x" << word << ", line '"
                                  << sourceLine(d).substr(1) << "': gpasm writes 0x"
                                  << found->second << ", the table says 0x"
                                  << assembledWord(*d.instruction, word)
                                  << " (gpasm's don't-care bits: 0x"
                                  << (found->second & d.instruction->dontCareMask) << ")";
            }
        }
    }
    std::filesystem::remove_all(work);
    EXPECT_EQ(mismatches, 0);
}

// The Baseline words from 0x1000 up are data, which a 12-bit part cannot hold.
TEST(AssembledWord, AgreesWithGpasmOverEveryBaselineWord) {
    if (!gpasmInstalled()) GTEST_SKIP() << "gpasm is not installed";
    compareWithGpasm(PIC_BASELINE, "16f57", 0x1000, 0x800);
}

TEST(AssembledWord, AgreesWithGpasmOverEveryExtendedBaselineWord) {
    if (!gpasmInstalled()) GTEST_SKIP() << "gpasm is not installed";
    compareWithGpasm(PIC_BASELINE_EXTENDED, "16f527", 0x1000, 0x800);
}

TEST(AssembledWord, AgreesWithGpasmOverEveryMidRangeWord) {
    if (!gpasmInstalled()) GTEST_SKIP() << "gpasm is not installed";
    compareWithGpasm(PIC_MIDRANGE, "16f877a", 0x4000, 0x2000);
}

TEST(AssembledWord, AgreesWithGpasmOverEveryEnhancedWord) {
    if (!gpasmInstalled()) GTEST_SKIP() << "gpasm is not installed";
    compareWithGpasm(PIC_MIDRANGE_ENHANCED, "16f1939", 0x4000, 0x4000);
}

// gpasm knows no 64-bank part: its movlb takes 5 bits. Every other row is the Enhanced one.
TEST(AssembledWord, AgreesWithGpasmOverEvery64BankEnhancedWordButMovlb) {
    if (!gpasmInstalled()) GTEST_SKIP() << "gpasm is not installed";
    compareWithGpasm(PIC_MIDRANGE_ENHANCED64, "16f1939", 0x4000, 0x4000, "movlb");
}

// ---- PIC18 against gpasm: byte addresses, two-word instructions, the extended set ----

// The decoded PIC18 instruction as a gpasm source line in decimal, with the operand names
// the listing uses (W/F, A/B, [offset]). Addresses are bytes: call and goto take 2k, and $
// is the line's own byte address.
std::string sourceLine18(const disassembledInstruction &d) {
    const instructionInfo &row = *d.instruction;
    std::ostringstream line;
    line << '\t' << mnemonicText(row);
    for (int32_t i = 0; i < row.numOperands; ++i) {
        const int32_t v = d.operands[i];
        line << (i == 0 ? " " : ", ");
        switch (row.operandTypes[i]) {
        case OPERAND_DESTINATION:
            line << (v == 0 ? 'W' : 'F');
            break;
        case OPERAND_ACCESS:
            line << (v == 0 ? 'A' : 'B');
            break;
        case OPERAND_FSR2_OFFSET:
            line << '[' << v << ']';
            break;
        case OPERAND_ABSOLUTE_ADDRESS:
            line << 2 * v;
            break;
        case OPERAND_RELATIVE_ADDRESS:
            line << "$" << (v + 1 < 0 ? "" : "+") << 2 * (v + 1);
            break;
        default:
            line << v;
            break;
        }
    }
    return line.str();
}

// The lines of an image and the words gpasm must write for them, from byte 0x8000 on: each
// instruction is followed by the word 0xF000, the partner of a two-word first word or else
// a data word of its own, so that every instruction takes 4 bytes and every branch target
// lies in memory.
struct pic18Image {
    std::ostringstream source;
    std::map<uint32_t, uint16_t> words; // word address: word
    uint32_t next = 0x8000 / 2;

    void add(const disassembledInstruction &d, uint16_t first, uint16_t second, bool pair) {
        source << sourceLine18(d) << '\n';
        if (!pair) source << "\tdata " << second << '\n';
        words[next++] = first;
        words[next++] = second;
    }
};

// Assembles the image with gpasm for an 18F8722 (-y: with the extended set) and counts the
// words that come back other than the image holds them.
void assembleAndCompare(pic18Image &image, bool extended, const std::string &name) {
    const std::filesystem::path work = std::filesystem::temp_directory_path() /
                                       ("kestavo-pic18-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::create_directories(work);
    {
        std::ofstream source(work / "words.asm");
        source << "\tradix dec\n\terrorlevel -1301\n\torg 0x8000\n"
               << image.source.str() << "\tend\n";
    }
    const std::string command = std::string("gpasm ") + (extended ? "-y " : "") + "-p 18f8722 -o " +
                                (work / "words.hex").string() + " " +
                                (work / "words.asm").string() + " > " +
                                (work / "gpasm.log").string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "gpasm refused " << (work / "words.asm").string();
    const std::map<uint32_t, uint16_t> back = readIHex(work / "words.hex");
    int mismatches = 0;
    for (const auto &[address, word] : image.words) {
        const auto found = back.find(address);
        if (found == back.end() || found->second != word) {
            if (++mismatches <= 20)
                ADD_FAILURE() << std::hex << "byte 0x" << 2 * address << ": word 0x" << word
                              << " came back as 0x" << (found == back.end() ? 0 : found->second);
        }
    }
    EXPECT_EQ(back.size(), image.words.size());
    EXPECT_EQ(mismatches, 0);
    std::filesystem::remove_all(work);
}

disassembledInstruction decodeIn(int32_t set, uint16_t word) {
    const assembledInstruction a{0, word};
    disassembledInstruction d{};
    EXPECT_EQ(disassembleInstruction(&d, &a, set), DISASM_OK);
    return d;
}

// Every 16-bit word as a first word: gpasm writes each line back as the same word (and the
// partner 0xF000 behind the two-word forms).
void everyPIC18WordThroughGpasm(int32_t set, bool extended) {
    for (uint32_t first = 0; first < 0x10000; first += 0x1000) {
        pic18Image image;
        for (uint32_t word = first; word < first + 0x1000; ++word) {
            disassembledInstruction d = decodeIn(set, static_cast<uint16_t>(word));
            const bool pair = isTwoWord(*d.instruction);
            if (pair) {
                ASSERT_TRUE(completeTwoWordInstruction(&d, static_cast<uint16_t>(word), 0xF000));
            }
            image.add(d, static_cast<uint16_t>(word), 0xF000, pair);
        }
        assembleAndCompare(image, extended, std::to_string(set) + "-" + std::to_string(first));
    }
}

TEST(AssembledWord, AgreesWithGpasmOverEveryPIC18Word) {
    if (!gpasmInstalled()) GTEST_SKIP() << "gpasm is not installed";
    everyPIC18WordThroughGpasm(PIC_PIC18, false);
}

TEST(AssembledWord, AgreesWithGpasmOverEveryExtendedPIC18Word) {
    if (!gpasmInstalled()) GTEST_SKIP() << "gpasm is not installed";
    everyPIC18WordThroughGpasm(PIC_PIC18_EXTENDED, true);
}

// Every second word the decoder takes behind each two-word form comes back from gpasm as it
// stands; the words it refuses are those gpasm would change or not write.
TEST(AssembledWord, AgreesWithGpasmOverEverySecondWordOfTheTwoWordForms) {
    if (!gpasmInstalled()) GTEST_SKIP() << "gpasm is not installed";
    for (uint16_t first : {0xC123, 0xEC54, 0xED54, 0xEFAB, 0xEE2A, 0xEE3F, 0xEB12, 0xEB92}) {
        pic18Image image;
        for (uint32_t second = 0; second <= 0xFFFF; ++second) {
            disassembledInstruction d = decodeIn(PIC_PIC18_EXTENDED, first);
            if (completeTwoWordInstruction(&d, first, static_cast<uint16_t>(second)))
                image.add(d, first, static_cast<uint16_t>(second), true);
        }
        assembleAndCompare(image, true, std::to_string(first));
    }
}

// The destinations the decoder refuses are those gpasm refuses, and only those.
TEST(AssembledWord, GpasmRefusesTheDestinationsTheDecoderRefuses) {
    if (!gpasmInstalled()) GTEST_SKIP() << "gpasm is not installed";
    const std::filesystem::path work = std::filesystem::temp_directory_path() /
                                       ("kestavo-pic18-refused-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    for (uint32_t destination = 0xFF0; destination <= 0xFFF; ++destination) {
        for (const char *form : {"movff 0x123, ", "movsf [0x12], "}) {
            SCOPED_TRACE(testing::Message() << form << std::hex << destination);
            {
                std::ofstream source(work / "one.asm");
                source << "\tlist pe=18f45k22\n\t" << form << "0x" << std::hex << destination
                       << "\n\tend\n";
            }
            const std::string command = "gpasm -o " + (work / "one.hex").string() + " " +
                                        (work / "one.asm").string() + " > /dev/null 2>&1";
            const bool assembled = std::system(command.c_str()) == 0;
            EXPECT_EQ(assembled, gpasmTakesOperand(OPERAND_FULL_DESTINATION,
                                                   static_cast<int32_t>(destination)));
        }
    }
    std::filesystem::remove_all(work);
}

} // namespace
