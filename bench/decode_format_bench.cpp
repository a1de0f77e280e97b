// Decode and format of one program word: the per-word path of the listing without the
// record reader. The words are random 14-bit values, as in a Mid-Range program image; the
// listing goes to /dev/null through a listingBuffer, as the drivers write it.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <random>

#include "isa/pic_disasm.h"
#include "listing/format.h"

namespace {

std::array<uint16_t, 4096> randomWords() {
    std::array<uint16_t, 4096> words{};
    std::mt19937 generator(1);
    for (uint16_t &word : words)
        word = static_cast<uint16_t>(generator() & 0x3FFF);
    return words;
}

formattingOptions options(int32_t bits, const char *prefix) {
    formattingOptions o{};
    o.options = bits;
    std::strncpy(o.addressLabelPrefix, prefix, sizeof o.addressLabelPrefix - 1);
    o.addressFieldWidth = 3;
    return o;
}

void decodeAndFormat(benchmark::State &state, formattingOptions fOptions) {
    static const std::array<uint16_t, 4096> words = randomWords();
    std::FILE *out = std::fopen("/dev/null", "w");
    if (out == nullptr) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    std::setvbuf(out, nullptr, _IONBF, 0);
    listingBuffer listing(out);
    uint32_t address = 0;
    for (auto _ : state) {
        const assembledInstruction a{address, words[address % words.size()]};
        disassembledInstruction d;
        if (disassembleInstruction(&d, &a, PIC_MIDRANGE) != DISASM_OK ||
            printDisassembledInstruction(listing, a, d, fOptions) != DISASM_OK) {
            state.SkipWithError("a word failed");
            break;
        }
        ++address;
    }
    listing.flush();
    std::fclose(out);
    state.SetItemsProcessed(state.iterations());
}

// The defaults of the command line, and label mode with character and opcode options.
const formattingOptions defaults = options(
    FORMAT_OPTION_ADDRESS | FORMAT_OPTION_DESTINATION_COMMENT | FORMAT_OPTION_LITERAL_HEX, "");
const formattingOptions labels = options(
    FORMAT_OPTION_ADDRESS_LABEL | FORMAT_OPTION_ADDRESS | FORMAT_OPTION_DESTINATION_COMMENT |
        FORMAT_OPTION_LITERAL_HEX | FORMAT_OPTION_LITERAL_ASCII | FORMAT_OPTION_ORIGINAL_OPCODE,
    "L");

} // namespace

BENCHMARK_CAPTURE(decodeAndFormat, defaults, defaults);
BENCHMARK_CAPTURE(decodeAndFormat, labels, labels);
