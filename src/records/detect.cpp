// The record format of an input, from the first character of its first record.
#include "records/detect.h"

#include <cstring>
#include <string_view>

#include "records/recordfault.h"
#include "records/recordinput.h"

namespace {

// The first words of the lines an assembly source starts with: its directives, as gpasm
// reads them in any case.
constexpr std::string_view sourceWords[] = {
    "list",     "processor", "include", "#include", "radix",  "title",  "errorlevel",
    "__config", "config",    "org",     "#define",  "cblock", "nolist",
};

// A byte that text does not hold: a control character other than the white space of a line.
bool isBinaryByte(int c) {
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7F;
}

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t';
}

char lowerCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The first line from its first character c on, at most a few dozen characters of it.
std::string firstLineFrom(int c, std::FILE *in) {
    std::string text(1, static_cast<char>(c));
    while (text.size() < 64 && (c = std::fgetc(in)) != EOF && c != '\n')
        text += static_cast<char>(c);
    return text;
}

// Whether the line's first word, after white space, is one of the source words.
bool startsLikeSource(const std::string &line) {
    if (line[0] == ';') return true; // a comment
    std::size_t at = 0;
    while (at < line.size() && isWhiteSpace(line[at]))
        ++at;
    std::string word;
    while (at < line.size() && !isWhiteSpace(line[at]) && line[at] != '\r')
        word += lowerCase(line[at++]);
    for (std::string_view sourceWord : sourceWords)
        if (word == sourceWord) return true;
    return false;
}

// What the input looks like from the first character c of a line that starts no record;
// reads on in the input to tell.
inputLook lookOf(int c, std::FILE *in) {
    if (isBinaryByte(c)) return inputLook::binary;
    if (c == 0xFF || c == 0xFE) {
        const int next = std::fgetc(in);
        return next == (c ^ 0x01) ? inputLook::utf16 : inputLook::unknown;
    }
    const std::string line = firstLineFrom(c, in);
    if (c == 's' && line.size() > 1 && line[1] >= '0' && line[1] <= '9')
        return inputLook::lowerCaseS;
    return startsLikeSource(line) ? inputLook::assemblySource : inputLook::unknown;
}

// Whether the byte-order mark follows its first byte, which has been read.
bool restOfByteOrderMark(std::FILE *in) {
    for (std::size_t i = 1; i < recordInput::byteOrderMarkBytes; ++i)
        if (std::fgetc(in) != static_cast<unsigned char>(recordInput::byteOrderMark[i]))
            return false;
    return true;
}

} // namespace

formatDetection detectRecordFormat(std::FILE *in) {
    formatDetection detection;
    bool lineStarted = false; // a character of the line has been read, a line end excepted
    bool anyLineEnd = false;
    int c = std::fgetc(in);
    if (c == static_cast<unsigned char>(recordInput::byteOrderMark[0])) {
        if (!restOfByteOrderMark(in)) {
            detection.readFailed = std::ferror(in) != 0;
            detection.character = recordInput::byteOrderMark[0];
            return detection;
        }
        lineStarted = true;
        c = std::fgetc(in);
    }
    for (;;) {
        if (c == EOF) {
            detection.readFailed = std::ferror(in) != 0;
            // The line after the last line end is no line of its own, unless it holds a
            // character: the input ends on the last line.
            if (!lineStarted && detection.line > 1) --detection.line;
            detection.look = anyLineEnd ? inputLook::blankLines : inputLook::empty;
            return detection;
        }
        if (c == '\r') {
            // A carriage return belongs to the line end before a line feed, or at the end
            // of the input.
            c = std::fgetc(in);
            if (c == EOF) {
                lineStarted = anyLineEnd = true;
                continue;
            }
            if (c != '\n') {
                detection.character = '\r';
                return detection;
            }
        }
        if (c == '\n') {
            ++detection.line;
            lineStarted = false;
            anyLineEnd = true;
            c = std::fgetc(in);
            continue;
        }
        if (c == ':' || c == 'S') {
            detection.format = c == ':' ? recordFormat::ihex : recordFormat::srecord;
            std::ungetc(c, in);
            return detection;
        }
        detection.character = static_cast<char>(c);
        detection.look = lookOf(c, in);
        detection.readFailed = std::ferror(in) != 0;
        return detection;
    }
}

std::string detectionReason(const formatDetection &detection) {
    switch (detection.look) {
    case inputLook::empty:
        return "the input is empty";
    case inputLook::blankLines:
        return "the input holds only blank lines";
    case inputLook::unknown:
    case inputLook::assemblySource:
    case inputLook::binary:
    case inputLook::utf16:
    case inputLook::lowerCaseS:
        break;
    }
    std::string reason = quotedCharacter(detection.character) +
                         " starts neither an Intel HEX record (':') nor an S-Record ('S')";
    switch (detection.look) {
    case inputLook::assemblySource:
        return reason + "; it looks like an assembly source";
    case inputLook::binary:
        return reason + "; it looks like a binary file";
    case inputLook::utf16:
        return reason + "; it looks like UTF-16 text, and the records are ASCII";
    case inputLook::lowerCaseS:
        return reason + "; an S-Record starts with a capital 'S'";
    case inputLook::unknown:
    case inputLook::empty:
    case inputLook::blankLines:
        break;
    }
    return reason;
}
