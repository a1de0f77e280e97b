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

#include "pic_disasm.h"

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
        {PIC_MIDRANGE, 0x3FE5, 0x3EE5},  // a configuration word listed as addlw 0xE5
        {PIC_MIDRANGE, 0x3EE5, 0x3EE5},
        {PIC_MIDRANGE, 0x3DE5, 0x3CE5},  // sublw
        {PIC_MIDRANGE, 0x33FF, 0x30FF},  // movlw
        {PIC_MIDRANGE, 0x3741, 0x3441},  // retlw
        {PIC_MIDRANGE, 0x0100, 0x0103},  // clrw
        {PIC_MIDRANGE, 0x017F, 0x0103},
        {PIC_MIDRANGE, 0x0103, 0x0103},
        {PIC_MIDRANGE, 0x0020, 0x0000},  // nop
        {PIC_MIDRANGE, 0x0060, 0x0000},
        {PIC_MIDRANGE, 0x0000, 0x0000},
        {PIC_MIDRANGE, 0x0065, 0x0065},  // tris: no don't-care bits
        {PIC_MIDRANGE, 0x3FFF, 0x3EFF},
        {PIC_MIDRANGE, 0xFFE4, 0xFFE4},  // data, the whole word
        {PIC_BASELINE, 0x0040, 0x0040},  // clrw
        {PIC_BASELINE, 0x005F, 0x0040},
        {PIC_BASELINE, 0x1000, 0x1000},  // data
        {PIC_MIDRANGE_ENHANCED, 0x0100, 0x0103},
        {PIC_MIDRANGE_ENHANCED, 0x0140, 0x0103},
        {PIC_MIDRANGE_ENHANCED, 0x0040, 0x0000},
        {PIC_MIDRANGE_ENHANCED, 0x0020, 0x0020},  // movlb 0
        {PIC_MIDRANGE_ENHANCED, 0x3EFF, 0x3EFF},  // addlw keeps bit 8 clear only
        {PIC_MIDRANGE_ENHANCED, 0x3FFF, 0x3FFF},  // movwi
        {PIC_MIDRANGE_ENHANCED, 0x30FF, 0x30FF},  // movlw keeps bits 8 and 9 clear only
        {PIC_MIDRANGE_ENHANCED64, 0x0140, 0x0140},  // movlb 0
        {PIC_MIDRANGE_ENHANCED64, 0x017F, 0x017F},  // movlb 63
        {PIC_MIDRANGE_ENHANCED64, 0x013F, 0x0103},  // clrw
        {PIC_MIDRANGE_ENHANCED64, 0x0020, 0x0000},  // nop: no movlb at 0x0020 here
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
            for (int32_t i = row.numOperands - 1; i >= 0; --i) {
                if (row.operandTypes[i] == OPERAND_LITERAL) literal = i;
                if (row.operandTypes[i] == OPERAND_RELATIVE_ADDRESS) relative = i;
                isSigned |= row.operandTypes[i] == OPERAND_RELATIVE_ADDRESS ||
                            row.operandTypes[i] == OPERAND_SIGNED_LITERAL;
            }
            EXPECT_EQ(firstLiteralOperand(row), literal);
            EXPECT_EQ(firstRelativeOperand(row), relative);
            EXPECT_EQ(hasSignedOperand(row), isSigned);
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
    row.numOperands = 1;  // beyond numOperands the slots are don't-care bits
    EXPECT_EQ(firstLiteralOperand(withRowFacts(row)), -1);
    EXPECT_EQ(withRowFacts(row).dontCareMask, 0x0FF0);
}

// ---- Against gpasm itself, where it is installed ----

bool gpasmInstalled() { return std::system("gpasm -v > /dev/null 2>&1") == 0; }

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
            line << 4 + 2 * v[i];  // gpasm takes the address of FSR0 or FSR1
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
            for (uint32_t i = 0; i < count; ++i) bytes[upper + address + i] = static_cast<uint8_t>(byteAt(4 + i));
        else if (kind == 4)
            upper = (byteAt(4) << 8 | byteAt(5)) << 16;
    }
    std::map<uint32_t, uint16_t> words;
    for (const auto &[address, byte] : bytes)
        if (address % 2 == 0) words[address / 2] = static_cast<uint16_t>(byte | bytes[address + 1] << 8);
    return words;
}

// Every word of a set is written as its line, gpasm assembles the lines for processor, and
// each word that comes back must be the one assembledWord() names: the fill column is what
// gpasm writes, and assemblesBack() holds exactly where gpasm gives back the same word.
void compareWithGpasm(int32_t set, const char *processor, uint32_t words, uint32_t memoryWords,
                      const std::string &skippedMnemonic = "") {
    const std::filesystem::path work = std::filesystem::temp_directory_path() /
                                       ("kestavo-fill-" + std::to_string(::getpid()) + "-" + processor);
    std::filesystem::create_directories(work);
    int mismatches = 0;
    for (uint32_t first = 0; first < words; first += memoryWords) {
        std::ofstream source(work / "words.asm");
        source << "\tradix dec\n\terrorlevel -202, -205, -224, -302, -306\n\torg 0\n";
        std::map<uint32_t, uint16_t> listed;  // address: word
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
        const std::string command = "gpasm -p " + std::string(processor) + " -o " + (work / "words.hex").string() +
                                    " " + (work / "words.asm").string() + " > " + (work / "gpasm.log").string() +
                                    " 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << "gpasm refused " << (work / "words.asm").string();
        const std::map<uint32_t, uint16_t> back = readIHex(work / "words.hex");
        for (const auto &[address, word] : listed) {
            const disassembledInstruction d = decode(set, word);
            const auto found = back.find(address);
            ASSERT_NE(found, back.end()) << "no word at " << address;
            const bool same = found->second == word;
            if (found->second != assembledWord(*d.instruction, word) || same != assemblesBack(d, word)) {
                if (++mismatches <= 20)
                    ADD_FAILURE() << std::hex << "word 0x" << word << ", line '" << sourceLine(d).substr(1)
                                  << "': gpasm writes 0x" << found->second << ", the table says 0x"
                                  << assembledWord(*d.instruction, word) << " (gpasm's don't-care bits: 0x"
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

} // namespace
