// The JSON Lines listing: the text listing's lines, each with what it stands for.
#include "listing/json_lines.h"

#include <cstdlib>
#include <new>
#include <optional>
#include <string_view>

#include "json/json_writer.h"

namespace {

// What operand text a line writes for operand i, as the line writes it and as the plain
// number it stands for: where the two differ, the line writes a name (a device name, the name
// the trace's bank gives, a label or the user's name).
struct operandTexts {
    // A view into the caller's buffer, so it holds only until that buffer is written again;
    // writeOperands uses one pair of buffers for all operands of a line and writes the member
    // before moving on.
    std::string_view shown;
    bool named = false;
};

// Writes the operand twice, once with the listing's own options and once with naming turned off,
// and compares the two texts. This finds a name without knowing which of the naming sources
// supplied it.
operandTexts shownOperand(char (&shown)[maxLineOperandLength], char (&plain)[maxLineOperandLength],
                          int32_t i, const disassembledInstruction &d,
                          const formattingOptions &fOptions, listingNames *names,
                          const traceLine *trace) {
    const char *end = writeLineOperand(shown, i, d, fOptions, names, trace);
    // Without a shown text the result is an empty view with named false, so the caller writes the
    // numeric value and no name.
    if (end == nullptr) return {};
    formattingOptions numbers = fOptions;
    // Clearing these options is not enough by itself: the second call also gets null for names and
    // trace, so that neither can put a name into the plain text.
    numbers.options &= ~(FORMAT_OPTION_ADDRESS_LABEL | FORMAT_OPTION_NAMES |
                         FORMAT_OPTION_FSR_NAMES | FORMAT_OPTION_CONFIG_SETTINGS);
    const char *plainEnd = writeLineOperand(plain, i, d, numbers, nullptr, nullptr);
    const std::string_view text(shown, static_cast<std::size_t>(end - shown));
    // With no plain text to compare against, the operand counts as unnamed.
    if (plainEnd == nullptr) return {text, false};
    return {text, text != std::string_view(plain, static_cast<std::size_t>(plainEnd - plain))};
}

// The increment modes of moviw and movwi, 0 to 3.
constexpr const char *incrementModes[4] = {"preincrement", "predecrement", "postincrement",
                                           "postdecrement"};

// The "operands" of an instruction's line: each operand of its row as its type has it, those
// another operand shows folded into that one; a name or label where the line writes one.
void writeOperands(jsonWriter &line, const jsonLineFacts &facts, const formattingOptions &fOptions,
                   listingNames *names) {
    const disassembledInstruction &d = *facts.decoded;
    const instructionInfo &row = *d.instruction;
    const traceLine *trace = facts.trace;
    line.key("operands");
    // The nested writers append to the same string as line, so each has to be closed before the
    // writer around it goes on; hence the closing of operand inside the loop and of operands after
    // it.
    jsonWriter operands = jsonWriter::array(line.out);
    char shown[maxLineOperandLength], plain[maxLineOperandLength];
    for (int32_t i = 0; i < row.numOperands && i < 3; ++i) {
        const int32_t v = d.operands[i];
        const operandType type = row.operandTypes[i];
        // The operands that the one ahead of them shows.
        if (type == OPERAND_INCREMENT_MODE || type == OPERAND_NONE) continue;
        // Only a signed literal behind an INDF index is folded. The one of addfsr follows an
        // OPERAND_FSR and keeps its own "literal" entry.
        if (type == OPERAND_SIGNED_LITERAL && i > 0 && row.operandTypes[0] == OPERAND_INDF_INDEX)
            continue;
        operands.next();
        jsonWriter operand = jsonWriter::object(line.out);
        const operandTexts text = shownOperand(shown, plain, i, d, fOptions, names, trace);
        switch (type) {
        case OPERAND_REGISTER:
        case OPERAND_FULL_REGISTER:
        case OPERAND_FULL_DESTINATION:
            operand.member("type", "register");
            operand.member("value", int64_t{v});
            if (text.named) operand.member("name", text.shown);
            break;
        case OPERAND_BIT:
            operand.member("type", "bit");
            operand.member("value", int64_t{v});
            if (text.named) operand.member("name", text.shown);
            break;
        case OPERAND_DESTINATION:
            operand.member("type", "destination");
            operand.member("value", v == 0 ? "W" : "F");
            break;
        case OPERAND_ACCESS:
            operand.member("type", "access");
            operand.member("value", v == 0 ? "A" : "B");
            break;
        case OPERAND_LITERAL:
        case OPERAND_SIGNED_LITERAL:
            operand.member("type", "literal");
            operand.member("value", int64_t{v});
            break;
        case OPERAND_FAST:
            operand.member("type", "fast");
            operand.member("value", int64_t{v});
            break;
        case OPERAND_RAW_WORD:
            operand.member("type", "word");
            operand.member("value", int64_t{v});
            break;
        case OPERAND_RAW_BYTE:
            operand.member("type", "byte");
            operand.member("value", int64_t{v});
            break;
        case OPERAND_FSR:
        case OPERAND_FSR_NUMBER:
            operand.member("type", "fsr");
            operand.member("fsr", int64_t{v});
            break;
        case OPERAND_FSR2_OFFSET:
            operand.member("type", "fsr");
            // The operand carries just the offset; the FSR number is fixed by the operand type.
            operand.member("fsr", int64_t{2});
            operand.member("offset", int64_t{v});
            break;
        // Takes in operand 1, which the loop then skips. For moviw with operands 1 and 2 the entry
        // gets fsr 1 and mode "postincrement"; with a signed literal of -3 in second place it gets
        // offset -3 instead.
        case OPERAND_INDF_INDEX: {
            operand.member("type", "fsr");
            operand.member("fsr", int64_t{v});
            const int32_t second = row.numOperands > 1 ? d.operands[1] : 0;
            // The range test guards the index into incrementModes; a value outside 0 to 3 leaves
            // the entry without a mode.
            if (row.numOperands > 1 && row.operandTypes[1] == OPERAND_INCREMENT_MODE &&
                second >= 0 && second <= 3)
                operand.member("mode", incrementModes[second]);
            else if (row.numOperands > 1 && row.operandTypes[1] == OPERAND_SIGNED_LITERAL)
                operand.member("offset", int64_t{second});
            break;
        }
        case OPERAND_ABSOLUTE_ADDRESS:
        case OPERAND_RELATIVE_ADDRESS: {
            operand.member("type", "target");
            // The dereference relies on labelledAddress giving a result for both address types
            // handled here.
            const uint32_t encoded = *labelledAddress(d, i);
            // Only an absolute target can be replaced by the one the trace found, and only on a
            // reached line whose target is not marked plain. A relative branch keeps its encoded
            // target.
            const bool moved = type == OPERAND_ABSOLUTE_ADDRESS && trace != nullptr &&
                               trace->retarget && !trace->notReached && !trace->plainTarget;
            const uint32_t target = moved ? trace->target : encoded;
            // Widened to 64 bits before the multiplication, so a large address cannot overflow.
            // With an addressUnit of 2, target 0x100 is written as 512.
            operand.member("address", int64_t{target} * d.addressUnit);
            if (moved && target != encoded)
                operand.member("encoded", int64_t{encoded} * d.addressUnit);
            // The signed operand as decoded, not scaled by addressUnit, unlike the address beside
            // it.
            if (type == OPERAND_RELATIVE_ADDRESS) operand.member("offset", int64_t{v});
            // In label mode the label is whatever the line itself shows, and a target shown as a
            // number gets none, even if the trace has a name for it. The other branch cuts the
            // trace's name to 64 characters.
            if (isLabelMode(fOptions)) {
                if (text.named) operand.member("label", text.shown);
            } else if (trace != nullptr && !trace->targetName.empty() && !trace->notReached &&
                       !trace->plainTarget) {
                // Outside label mode the user's name of the target stands in a comment.
                operand.member("label", trace->targetName.substr(0, 64));
            }
            break;
        }
        // A type without a case still gets an entry with its value, so the operand does not vanish
        // from the array.
        default:
            operand.member("type", "unknown");
            operand.member("value", int64_t{v});
            break;
        }
        operand.close('}');
    }
    operands.close(']');
}

// The program case leaves the switch and shares the final return, which also answers for a value
// outside the enumeration.
const char *memoryName(memoryKind kind) {
    switch (kind) {
    case memoryKind::configuration:
        return "configuration";
    case memoryKind::idLocation:
        return "id";
    case memoryKind::eeprom:
        return "eeprom";
    case memoryKind::program:
        break;
    }
    return "program";
}

// count must not exceed the two elements of jsonLineFacts::words, which is what the caller passes.
void writeWords(jsonWriter &line, const uint16_t *words, int count) {
    line.key("words");
    jsonWriter array = jsonWriter::array(line.out);
    for (int i = 0; i < count; ++i)
        array.next().number(words[i]);
    array.close(']');
}

// A single byte is still written as an array, giving "bytes" the same shape as "words".
void writeBytes(jsonWriter &line, uint8_t byte) {
    line.key("bytes");
    jsonWriter array = jsonWriter::array(line.out);
    array.next().number(byte);
    array.close(']');
}

// The word's line, or a db line: text is the line.
void writeWordLine(jsonWriter &line, const jsonLineFacts &facts, std::string_view text,
                   const formattingOptions &fOptions, listingNames *names) {
    // Word, memory and byte chunks all come through here, so each of them needs decoded and its
    // instruction set; neither is tested for null.
    const disassembledInstruction &d = *facts.decoded;
    const instructionInfo &row = *d.instruction;
    const uint16_t word = facts.words[0];
    // With -n, label mode lists a configuration word that the include decodes as its exact
    // word with the settings; outside label mode the settings end the instruction's line.
    bool settings = false;
    // The null test of names has to come before the call below, which dereferences it. A lone byte
    // or a word the trace did not reach is never taken for a configuration word.
    if (facts.chunk == jsonChunk::word && names != nullptr && !facts.lone &&
        (fOptions.options & FORMAT_OPTION_CONFIG_SETTINGS) != 0 &&
        (facts.trace == nullptr || !facts.trace->notReached))
        settings = !configWordComment(*names, d.address * d.addressUnit, word).empty();
    const bool settingsAsData = settings && isLabelMode(fOptions) && facts.wordCount == 1;
    // The order of the tests decides: a word with settings is "configuration" even when its row
    // has FLOW_STOP, and the chunk outranks anything the decoded row says.
    const char *kind = "instruction";
    if (facts.chunk == jsonChunk::memory)
        kind = memoryName(facts.memory);
    else if (facts.chunk == jsonChunk::byte)
        kind = "db";
    else if (settings)
        kind = "configuration";
    else if (row.flow == FLOW_STOP)
        kind = "data";
    line.member("kind", kind);
    line.member("address", int64_t{d.address} * d.addressUnit);
    // A lone byte is listed as the byte of the input; the data word made from it shows up only
    // through the operands.
    if (facts.chunk == jsonChunk::byte || facts.lone) {
        writeBytes(line, facts.byte);
    } else {
        writeWords(line, facts.words, facts.wordCount);
    }
    // For a memory chunk the kind already names the memory, so this member is needed for db lines
    // alone.
    if (facts.chunk == jsonChunk::byte && facts.memory != memoryKind::program)
        line.member("memory", memoryName(facts.memory));
    // The label is the text ahead of the first tab: "loop\tnop" gives "loop", a line that starts
    // with a tab gives none, and a line without a tab is taken whole.
    if (isLabelMode(fOptions)) {
        const std::string_view label = text.substr(0, text.find('\t'));
        if (!label.empty()) line.member("label", label);
    }
    // These lines show the raw word, so the operand is built from it directly and the decoded row,
    // which may be some unrelated instruction, is left out.
    if (facts.chunk == jsonChunk::memory || settingsAsData) {
        line.member("mnemonic", "data");
        line.key("operands");
        jsonWriter operands = jsonWriter::array(line.out);
        jsonWriter operand = jsonWriter::object(operands.next().out);
        operand.member("type", "word");
        operand.member("value", int64_t{word});
        operand.close('}');
        operands.close(']');
    } else {
        line.member("mnemonic", mnemonicText(row));
        writeOperands(line, facts, fOptions, names);
    }
    if (facts.exactWord && !settingsAsData && facts.chunk == jsonChunk::word)
        line.member("exactWord", true);
    // Left out when there is no trace, so a missing member means "not traced" and differs from
    // false.
    if (facts.trace != nullptr) line.member("reached", !facts.trace->notReached);
}

// The value of an equ line, "0x3F" or "5", after "equ ".
std::optional<int64_t> equValue(std::string_view text) {
    const std::size_t at = text.find("equ ");
    if (at == std::string_view::npos) return std::nullopt;
    // Copied because strtoll needs a terminating NUL, which a view does not promise.
    const std::string digits(text.substr(at + 4));
    char *end = nullptr;
    // Base 0 takes the radix from the prefix: "0x3F" gives 63, "5" gives 5, and a leading 0 means
    // octal. Parsing stops at the first character that is no digit.
    const long long value = std::strtoll(digits.c_str(), &end, 0);
    if (end == digits.c_str()) return std::nullopt;
    return value;
}

// Name and value are each left out when the line does not yield them; the object then still has
// its kind and, from take, its text.
void writeEquLine(jsonWriter &line, std::string_view text) {
    line.member("kind", "equ");
    const std::size_t tab = text.find('\t');
    if (tab != std::string_view::npos && tab > 0) line.member("name", text.substr(0, tab));
    if (const std::optional<int64_t> value = equValue(text)) line.member("value", *value);
}

// A header line: its directive is its kind ("processor", "list", "radix", "errorlevel"),
// a name it defines an equ line.
void writeHeaderLine(jsonWriter &line, std::string_view text) {
    if (!text.empty() && text[0] != '\t') return writeEquLine(line, text);
    // Takes what stands between the leading tab and the first space: in "\tradix dec" the space is
    // at 6, so five characters from 1 give "radix". Without a space the count is huge and substr
    // stops at the end of the line. An empty text would make substr throw, but writeLine has
    // already dealt with that.
    const std::string_view directive = text.substr(1, text.find(' ') - 1);
    line.member("kind", directive.empty() ? std::string_view("directive") : directive);
}

// One line of the chunk.
void writeLine(jsonWriter &line, const jsonLineFacts &facts, std::string_view text,
               const formattingOptions &fOptions, listingNames *names) {
    // Tested before the chunk, because org and comment chunks hold blank lines too and the writers
    // below expect some text.
    if (text.empty()) {
        line.member("kind", "blank");
        return;
    }
    switch (facts.chunk) {
    case jsonChunk::header:
        return writeHeaderLine(line, text);
    case jsonChunk::word:
    case jsonChunk::memory:
    case jsonChunk::byte:
        return writeWordLine(line, facts, text, fOptions, names);
    case jsonChunk::org:
        line.member("kind", "org");
        // Written as it comes, since it is already in the listing's unit; the word lines multiply
        // theirs by addressUnit.
        line.member("address", int64_t{facts.address});
        return;
    case jsonChunk::comment:
        line.member("kind", "comment");
        return;
    case jsonChunk::equ:
        return writeEquLine(line, text);
    case jsonChunk::end:
        line.member("kind", "end");
        return;
    }
}

} // namespace

// The same facts apply to all lines of one call, so the caller has to call this before it writes
// lines of another kind.
[[gnu::cold]] int32_t jsonListing::take(listingBuffer &text, const jsonLineFacts &facts,
                                        const formattingOptions &fOptions, listingNames *names) {
    try {
        std::string_view lines(text.data, text.size);
        // The spilled lines are the older ones, so the buffer's content goes behind them. lines
        // then points into spill, which must stay unchanged until the loop is done.
        if (!spill.empty()) {
            spill.append(text.data, text.size);
            lines = spill;
        }
        while (!lines.empty()) {
            const std::size_t end = lines.find('\n');
            const std::string_view line = lines.substr(0, end);
            // Clearing keeps the string's storage in practice, so one allocation can serve many
            // lines.
            object.clear();
            jsonWriter o = jsonWriter::object(object);
            writeLine(o, facts, line, fOptions, names);
            o.member("text", line);
            o.close('}');
            object += '\n';
            // Returning here leaves text and spill as they are; they are emptied only after all
            // lines have been written.
            if (printText(out, object) != DISASM_OK) return DISASM_ERROR_WRITE;
            // Steps over the newline as well: "a\nb" has it at 1, so two characters go and "b"
            // remains. With no newline left, the rest is dropped and the loop ends.
            lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
        }
    } catch (const std::bad_alloc &) {
        return DISASM_ERROR_MEMORY;
    }
    text.size = 0;
    spill.clear();
    return DISASM_OK;
}
