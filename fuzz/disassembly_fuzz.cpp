// libFuzzer target: a whole run of the disassembly driver. The first byte chooses the
// instruction set, the record format and the listing options; where its set bits are 3, the
// second byte chooses among the later sets. The remaining bytes are the input
// stream. The listing goes to the null device. Every run must end with one of the
// driver's status codes, whatever the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "listing/file.h"

namespace {

// Bits of the first byte.
constexpr uint8_t archBits = 0x03;   // the set index: Baseline, Mid-Range, Enhanced, or a later set
constexpr uint8_t srecordBit = 0x04; // S-Record input, else Intel HEX
constexpr uint8_t labelBit = 0x08;   // label mode
constexpr uint8_t addressBit = 0x10; // address column and opcode bytes
constexpr uint8_t commentBit = 0x20; // destination and character comments
constexpr uint8_t literalBinBit = 0x40; // binary literals (over decimal)
constexpr uint8_t literalDecBit = 0x80; // decimal literals

formattingOptions optionsFrom(uint8_t selector) {
    formattingOptions fOptions{};
    fOptions.addressFieldWidth = 3;
    // The longest prefix the command line takes, so that the label column is as wide as it
    // gets.
    std::memcpy(fOptions.addressLabelPrefix, "Lwidest", 7);
    if (selector & labelBit) fOptions.options |= FORMAT_OPTION_ADDRESS_LABEL;
    if (selector & addressBit)
        fOptions.options |= FORMAT_OPTION_ADDRESS | FORMAT_OPTION_ORIGINAL_OPCODE;
    if (selector & commentBit)
        fOptions.options |= FORMAT_OPTION_DESTINATION_COMMENT | FORMAT_OPTION_LITERAL_ASCII;
    if (selector & literalBinBit) fOptions.options |= FORMAT_OPTION_LITERAL_BIN;
    if (selector & literalDecBit) fOptions.options |= FORMAT_OPTION_LITERAL_DEC;
    return fOptions;
}

bool knownStatus(int32_t status) {
    switch (status) {
    case DISASM_OK:
    case DISASM_ERROR_INPUT:
    case DISASM_ERROR_WRITE:
    case DISASM_ERROR_MEMORY:
    case DISASM_ERROR_IRRECOVERABLE:
        return true;
    default:
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    static std::FILE *nullOut = std::fopen("/dev/null", "w");
    if (nullOut == nullptr) std::abort();

    const uint8_t selector = data[0];
    int32_t archSelect = selector & archBits;
    std::size_t streamStart = 1;
    if (archSelect == PIC_PIC18) {
        if (size < 2) return 0;
        // PIC18, Enhanced Mid-Range with 64 banks, PIC18 with the extended set, extended
        // Baseline.
        static constexpr int32_t laterSets[] = {PIC_PIC18, PIC_MIDRANGE_ENHANCED64,
                                                PIC_PIC18_EXTENDED, PIC_BASELINE_EXTENDED};
        static_assert(std::size(laterSets) + 3 == allInstructionSets.size(),
                      "every set is reached by the selector bytes");
        archSelect = laterSets[data[1] % std::size(laterSets)];
        streamStart = 2;
    }
    std::vector<char> bytes(data + streamStart, data + size);
    std::FILE *in = fmemopen(bytes.data(), bytes.size(), "r");
    if (in == nullptr) return 0;

    const formattingOptions fOptions = optionsFrom(selector);
    const int32_t status = (selector & srecordBit)
                               ? disassembleSRecordFile(nullOut, in, fOptions, archSelect)
                               : disassembleIHexFile(nullOut, in, fOptions, archSelect);
    std::fclose(in);
    if (!knownStatus(status)) std::abort();
    return 0;
}
