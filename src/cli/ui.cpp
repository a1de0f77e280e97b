// The command-line front end: options, streams, file type, architecture, then the driver.
#include <getopt.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/trace.h"
#include "devices/device_names.h"
#include "devices/devices.h"
#include "isa/pic_disasm.h"
#include "isa/pic_instructionset.h"
#include "kestavo.h"
#include "listing/file.h"
#include "listing/format.h"
#include "records/detect.h"
#include "symbols/symbol_rules.h"
#include "symbols/symbols.h"

namespace {

enum : int {
    EXIT_STATUS_OK = 0,
    EXIT_STATUS_FAILURE = 1,
};

// Set by the long-option parser through the flag column of long_options.
int no_addresses = 0;
int literal_base = 0;
int literal_ascii_comment = 0;
int no_destination_comments = 0;
int original_opcode = 0;

// The option values of the long options without a short form.
enum : int {
    OPTION_LIST_PROCESSORS = 256,
    OPTION_INCLUDE = 257,
    OPTION_ENTRY = 258,
    OPTION_SYMBOLS = 259,
    OPTION_WRITE_SYMBOLS = 260,
    OPTION_JSON = 261,
};

const option long_options[] = {
    {"address-label", required_argument, nullptr, 'l'},
    {"arch", required_argument, nullptr, 'a'},
    {"out-file", required_argument, nullptr, 'o'},
    {"file-type", required_argument, nullptr, 't'},
    {"processor", required_argument, nullptr, 'p'},
    {"list-processors", no_argument, nullptr, OPTION_LIST_PROCESSORS},
    {"names", no_argument, nullptr, 'n'},
    {"include", required_argument, nullptr, OPTION_INCLUDE},
    {"trace", no_argument, nullptr, 'f'},
    {"entry", required_argument, nullptr, OPTION_ENTRY},
    {"symbols", required_argument, nullptr, OPTION_SYMBOLS},
    {"write-symbols", required_argument, nullptr, OPTION_WRITE_SYMBOLS},
    {"json", no_argument, nullptr, OPTION_JSON},
    {"no-addresses", no_argument, &no_addresses, 1},
    {"literal-bin", no_argument, &literal_base, FORMAT_OPTION_LITERAL_BIN},
    {"literal-dec", no_argument, &literal_base, FORMAT_OPTION_LITERAL_DEC},
    {"literal-hex", no_argument, &literal_base, FORMAT_OPTION_LITERAL_HEX},
    {"literal-ascii", no_argument, &literal_ascii_comment, 1},
    {"original", no_argument, &original_opcode, 1},
    {"no-destination-comments", no_argument, &no_destination_comments, 1},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'v'},
    {nullptr, 0, nullptr, 0},
};

constexpr const char *creditLine =
    "Written by the Kestavo developers <kestavo-devel@example.org>.\n";

void printUsage(std::FILE *stream, const char *programName) {
    std::fprintf(stream, "Usage: %s <option(s)> <file>\n", programName);
    std::fputs(" Disassembles PIC program file <file>. Use - for standard input.\n", stream);
    std::fputs(" ", stream);
    std::fputs(creditLine, stream);
    std::fputs("\n", stream);
    std::fputs(" Additional Options:\n"
               "  -o, --out-file <output file>\tWrite to output file instead of standard output.\n"
               "  -a, --arch <architecture>\tSpecify the 8-bit PIC architecture to use\n"
               "\t\t\t\tduring disassembly.\n"
               "  -p, --processor <name>\tSpecify the PIC processor: it selects the\n"
               "\t\t\t\tarchitecture, and a label-mode listing starts\n"
               "\t\t\t\twith the lines gpasm needs to assemble it.\n"
               "  --list-processors\t\tList the known processor names.\n"
               "  -n, --names\t\t\tName the registers that are the same in every\n"
               "\t\t\t\tbank, their bits, and the settings of the\n"
               "\t\t\t\tconfiguration words (needs -p).\n"
               "  --include <file>\t\tRead the device's names from this include\n"
               "\t\t\t\tfile, not from p<processor>.inc in gputils'\n"
               "\t\t\t\theader folder.\n"
               "  -f, --trace\t\t\tFollow the program from its entry points: words\n"
               "\t\t\t\tnot reached, true targets, subroutines, tables.\n"
               "  --entry <address>\t\tWith --trace, one more entry point.\n"
               "  --symbols <file>\t\tWith --trace, read names, entries, code and data\n"
               "\t\t\t\tranges and comments from this symbols file.\n"
               "  --write-symbols <file>\tWith --trace, write what the run found and used\n"
               "\t\t\t\tas a symbols file.\n"
               "  --json\t\t\tWrite the listing as JSON Lines: one object a\n"
               "\t\t\t\tline, with its text and what it stands for.\n"
               "  -t, --file-type <type>\tSpecify the file type of the object file.\n"
               "  -l, --address-label <prefix> \tCreate ghetto address labels with \n"
               "\t\t\t\tthe specified label prefix.\n"
               "  --original                    Print original opcode data alongside\n"
               "\t\t\t\tdisassembly.\n"
               "  --no-addresses\t\tDo not display the address alongside\n"
               "\t\t\t\tdisassembly.\n"
               "  --no-destination-comments\tDo not display the destination address\n"
               "\t\t\t\tcomments of relative branch instructions.\n"
               "  --literal-hex\t\t\tRepresent literals in hexadecimal (default)\n"
               "  --literal-bin\t\t\tRepresent literals in binary\n"
               "  --literal-dec\t\t\tRepresent literals in decimal\n"
               "  --literal-ascii\t\tShow ASCII value of literal operands in a\n"
               "\t\t\t\tcomment\n"
               "  -h, --help\t\t\tDisplay this usage/help.\n"
               "  -v, --version\t\t\tDisplay the program's version.\n"
               "\n",
               stream);
    std::fputs(architectureList().c_str(), stream);
    std::fputs("Supported file types:\n"
               "  Intel HEX8 \t\t\tihex\n"
               "  Motorola S-Record \t\tsrecord\n\n",
               stream);
}

void printVersion(std::FILE *stream) {
    std::fputs("Kestavo version " KESTAVO_VERSION " - 04/03/2011.\n", stream);
    std::fputs(creditLine, stream);
}

using driverFunction = int32_t (*)(std::FILE *, std::FILE *, formattingOptions, int32_t,
                                   const char *, std::string_view, const listingNames *,
                                   const picDevice *, uint64_t);

// The five option flags, folded into the listing settings after parsing.
int32_t optionBits() {
    int32_t options = 0;
    if (!no_addresses) options |= FORMAT_OPTION_ADDRESS;
    if (!no_destination_comments) options |= FORMAT_OPTION_DESTINATION_COMMENT;
    if (literal_base == FORMAT_OPTION_LITERAL_DEC)
        options |= FORMAT_OPTION_LITERAL_DEC;
    else if (literal_base == FORMAT_OPTION_LITERAL_BIN)
        options |= FORMAT_OPTION_LITERAL_BIN;
    else
        options |= FORMAT_OPTION_LITERAL_HEX;
    if (literal_ascii_comment) options |= FORMAT_OPTION_LITERAL_ASCII;
    if (original_opcode) options |= FORMAT_OPTION_ORIGINAL_OPCODE;
    return options;
}

bool selectArchitecture(const std::string &arch, int32_t &archSelect) {
    if (arch.empty()) {
        archSelect = familyOf(defaultFamily).instructionSet;
        return true;
    }
    const std::optional<architectureChoice> choice = findArchitecture(arch);
    if (choice) archSelect = choice->instructionSet;
    return choice.has_value();
}

// Whether the set index runs on the device: its family's set, or the family's extended set
// on a part that has it.
bool fitsDevice(int32_t index, const picDevice &device) {
    const familyInfo &family = familyOf(device.family);
    return index == family.instructionSet || (index == family.extendedSet && device.extendedSet);
}

// Settles the instruction set from -a and -p: the device's family selects it when no -a
// is given, and an -a must name the same set. Prints its own message on failure.
bool selectProcessorArchitecture(const std::string &arch, const std::string &processor,
                                 const picDevice *&device, int32_t &archSelect) {
    device = nullptr;
    if (!processor.empty()) {
        device = findDevice(processor);
        if (device == nullptr) {
            std::fprintf(stderr, "Unknown PIC processor %s.\n", processor.c_str());
            std::fputs("See kestavo --list-processors for the known processor names.\n", stderr);
            return false;
        }
    }
    if (!selectArchitecture(arch, archSelect)) {
        std::fprintf(stderr, "Unknown 8-bit PIC architecture %s.\n", arch.c_str());
        std::fputs("See program help/usage for supported PIC architectures.\n", stderr);
        return false;
    }
    if (device == nullptr) return true;
    const std::string family(familyName(device->family));
    if (!arch.empty() && !fitsDevice(archSelect, *device)) {
        std::fprintf(stderr, "Architecture %s does not fit processor %.*s, which runs %s.\n",
                     std::string(architectureName(archSelect)).c_str(),
                     static_cast<int>(device->name.size()), device->name.data(), family.c_str());
        std::fputs("Leave out -a, or give the processor's own architecture.\n", stderr);
        return false;
    }
    if (arch.empty()) archSelect = familyOf(device->family).instructionSet;
    return true;
}

driverFunction selectDriver(const std::string &fileType) {
    if (strcasecmp(fileType.c_str(), "ihex") == 0) return disassembleIHexFile;
    if (strcasecmp(fileType.c_str(), "srecord") == 0) return disassembleSRecordFile;
    return nullptr;
}

// Whether the file named path is the regular file that fileIn reads: the same device and
// inode, so that another path or a hard link to it is found too (stat follows symbolic
// links). Writing to it would destroy the input before it has been read.
bool isTheInputFile(const char *path, std::FILE *fileIn) {
    struct stat output, input;
    return stat(path, &output) == 0 && fstat(fileno(fileIn), &input) == 0 &&
           S_ISREG(input.st_mode) && output.st_dev == input.st_dev && output.st_ino == input.st_ino;
}

// A file that could not be opened: the message with the reason, then the file and the
// reason in the form of the other input failures. An empty name is shown as ''.
void reportOpenFailure(const char *message, const char *name) {
    const int openErrno = errno;
    std::fprintf(stderr, "%s: %s\n", message, std::strerror(openErrno));
    std::fprintf(stderr, "kestavo: %s: %s\n", *name != '\0' ? name : "''",
                 std::strerror(openErrno));
}

// Reads the symbols files of --symbols, in order, into symbols. Prints its own message on
// failure: "kestavo: FILE:LINE: reason".
bool readSymbolFiles(const std::vector<std::string> &paths, symbolFile &symbols) {
    for (const std::string &path : paths) {
        std::FILE *file = std::fopen(path.c_str(), "r");
        if (file == nullptr) {
            std::fprintf(stderr, "kestavo: %s: %s\n", path.c_str(), std::strerror(errno));
            return false;
        }
        std::string text;
        char block[1 << 14];
        std::size_t n;
        while ((n = std::fread(block, 1, sizeof block, file)) > 0)
            text.append(block, n);
        const bool failed = std::ferror(file) != 0;
        const int readErrno = errno;
        std::fclose(file);
        if (failed) {
            std::fprintf(stderr, "kestavo: %s: %s\n", path.c_str(), std::strerror(readErrno));
            return false;
        }
        if (const std::optional<symbolFault> fault = readSymbols(text, path, symbols)) {
            std::fprintf(stderr, "kestavo: %s:%u: %s\n", path.c_str(),
                         static_cast<unsigned>(fault->line), fault->reason.c_str());
            return false;
        }
    }
    return true;
}

// The register and bit names of the symbols among the device's names, so that they are
// written wherever the device's are, where that is sound (joinUserNames).
void addUserNames(deviceNames &names, const symbolFile &symbols) {
    std::vector<registerNameEntry> registers;
    registers.reserve(symbols.registers.size());
    for (const symbolName &reg : symbols.registers)
        registers.push_back({reg.address, reg.name});
    std::vector<bitNameEntry> bits;
    bits.reserve(symbols.bits.size());
    for (const symbolBitName &bit : symbols.bits)
        bits.push_back({bit.address, bit.bit, bit.name});
    joinUserNames(names, registers, bits);
}

// One run of the program: what the command line asks for, and what the steps settle and
// open from it, in their order. main owns it; the input is closed once, when the run ends.
struct runState {
    int argc = 0;
    char **argv = nullptr;
    formattingOptions fOptions{};
    // The file of the last -o; none for the standard output. It is opened only once the
    // listing can start, so that no failure before it creates or empties the file. An empty
    // name is a name no file has.
    std::optional<std::string> outputName;
    // -t and -a keep their whole argument, so that a name too long to be valid is
    // reported in full.
    std::string fileType;
    std::string arch;
    std::string processor;
    bool names = false;
    // The device include of --include; empty for p<processor>.inc in the include folder.
    std::string includePath;
    bool trace = false;                   // --trace
    bool json = false;                    // --json
    std::vector<uint32_t> entries;        // of --entry, as given: byte addresses on PIC18
    std::vector<std::string> symbolPaths; // of --symbols, in order
    std::string writeSymbolsName;         // of --write-symbols; empty for none
    symbolFile symbols;                   // what the symbols files hold
    std::string writtenSymbols;           // the symbols file this run writes
    const char *inputName = nullptr;      // the file operand, "-" for standard input
    std::FILE *fileIn = nullptr;
    uint64_t linesBefore = 0; // the blank lines that the file type's detection read
    int32_t archSelect = PIC_MIDRANGE;
    const picDevice *device = nullptr;
    // The lines ahead of a label-mode listing.
    std::string header;
    driverFunction disassembleFile = nullptr;
    deviceNames deviceNameSet;
    // The include's names as read, before the symbols file's joined deviceNameSet: what the
    // symbols file's names are checked against. Kept only when the symbols file names
    // registers or bits.
    deviceNames includedNames;
    listingNames listingNameSet;
    std::FILE *fileOut = stdout;
};

// What a step leaves the run: the next step, or its end with this exit status. A step that
// ends the run has written its own message.
enum class stepResult : uint8_t { goOn, succeeded, failed };

// The options, up to the one operand: the program file.
stepResult parseOptions(runState &run) {
    formattingOptions &fOptions = run.fOptions;
    fOptions.addressFieldWidth = 3;
    int optc;
    while ((optc = getopt_long(run.argc, run.argv, "o:a:t:l:p:nhvf", long_options, nullptr)) !=
           -1) {
        switch (optc) {
        case 0:
            break;
        case 'l':
            if (std::strlen(optarg) >= sizeof fOptions.addressLabelPrefix) {
                std::fputs("Error: Address label prefix is longer than 7 characters.\n", stderr);
                return stepResult::failed;
            }
            fOptions.options |= FORMAT_OPTION_ADDRESS_LABEL;
            std::memset(fOptions.addressLabelPrefix, 0, sizeof fOptions.addressLabelPrefix);
            std::memcpy(fOptions.addressLabelPrefix, optarg, std::strlen(optarg));
            break;
        case 't':
            run.fileType = optarg;
            break;
        case 'a':
            run.arch = optarg;
            break;
        case 'p':
            run.processor = optarg;
            break;
        case 'n':
            run.names = true;
            break;
        case OPTION_INCLUDE:
            run.includePath = optarg;
            break;
        case 'f':
            run.trace = true;
            break;
        case OPTION_ENTRY: {
            char *end = nullptr;
            errno = 0;
            const unsigned long value = std::strtoul(optarg, &end, 0);
            if (*optarg == '\0' || *end != '\0' || errno != 0 || value > UINT32_MAX ||
                *optarg == '-') {
                std::fprintf(stderr, "Error: --entry takes an address, not '%s'.\n", optarg);
                return stepResult::failed;
            }
            run.entries.push_back(static_cast<uint32_t>(value));
            break;
        }
        case OPTION_SYMBOLS:
            run.symbolPaths.emplace_back(optarg);
            break;
        case OPTION_WRITE_SYMBOLS:
            run.writeSymbolsName = optarg;
            break;
        case OPTION_JSON:
            run.json = true;
            break;
        case OPTION_LIST_PROCESSORS:
            // The names are no listing: standard output would hold no JSON objects.
            if (run.json) {
                std::fputs("kestavo: --json writes a listing, and --list-processors lists no "
                           "program: give one of them.\n"
                           "Try 'kestavo --help' for more information.\n",
                           stderr);
                return stepResult::failed;
            }
            // A write refused on the way marks the stream, whatever the flush finds.
            if (std::fputs(deviceNameList().c_str(), stdout) == EOF || std::fflush(stdout) != 0 ||
                std::ferror(stdout)) {
                std::fputs("Error writing the processor names!\n", stderr);
                return stepResult::failed;
            }
            return stepResult::succeeded;
        case 'o':
            // "-" keeps the output named before it.
            if (std::strcmp(optarg, "-") != 0) run.outputName = optarg;
            break;
        case 'h':
            printUsage(stderr, run.argv[0]);
            return stepResult::succeeded;
        case 'v':
            printVersion(stderr);
            return stepResult::succeeded;
        default:
            printUsage(stdout, run.argv[0]);
            return stepResult::failed;
        }
    }
    fOptions.options |= optionBits();
    if (run.json) fOptions.options |= FORMAT_OPTION_JSON;
    if (run.names && run.processor.empty()) {
        std::fputs("Error: -n/--names needs the processor: give it with -p.\n", stderr);
        return stepResult::failed;
    }
    if (!run.entries.empty() && !run.trace) {
        std::fputs("Error: --entry is followed by --trace only: give --trace with it.\n", stderr);
        return stepResult::failed;
    }
    if ((!run.symbolPaths.empty() || !run.writeSymbolsName.empty()) && !run.trace) {
        std::fputs("Error: --symbols and --write-symbols work with --trace only: give --trace "
                   "with them.\n",
                   stderr);
        return stepResult::failed;
    }
    if (!readSymbolFiles(run.symbolPaths, run.symbols)) return stepResult::failed;
    if (!run.includePath.empty() && !run.names) {
        std::fputs("Error: --include is read for -n/--names only: give -n with it.\n", stderr);
        return stepResult::failed;
    }
    if (optind == run.argc) {
        std::fputs("Error: No program file specified! Use - for standard input.\n\n", stderr);
        printUsage(stderr, run.argv[0]);
        return stepResult::failed;
    }
    // One program file a run: a second one would not be read.
    if (optind + 1 < run.argc) {
        std::fprintf(stderr, "kestavo: extra operand '%s'\n", run.argv[optind + 1]);
        std::fputs("Try 'kestavo --help' for more information.\n", stderr);
        return stepResult::failed;
    }
    run.inputName = run.argv[optind];
    return stepResult::goOn;
}

// The file type of the input from the first character of its first record, where -t gives
// none. The blank lines ahead of it are read; the character is put back.
stepResult detectFileType(runState &run) {
    const formatDetection detection = detectRecordFormat(run.fileIn);
    if (detection.readFailed) {
        // A directory, or a closed standard input: the read failed, there is no content.
        const int readErrno = errno;
        std::fprintf(stderr, "Error: Cannot read program file %s: %s\n", run.inputName,
                     std::strerror(readErrno));
        std::fprintf(stderr, "kestavo: %s:%" PRIu64 ": %s\n", run.inputName, detection.line,
                     std::strerror(readErrno));
        return stepResult::failed;
    }
    if (detection.format == recordFormat::none) {
        std::fputs("Unable to auto-recognize file type by first character.\n", stderr);
        std::fputs("Please specify file type with -t,--file-type option.\n", stderr);
        std::fprintf(stderr, "kestavo: %s:%" PRIu64 ": %s\n", run.inputName, detection.line,
                     detectionReason(detection).c_str());
        return stepResult::failed;
    }
    run.fileType = detection.format == recordFormat::ihex ? "ihex" : "srecord";
    run.linesBefore = detection.line - 1;
    return stepResult::goOn;
}

// The program file, or the standard input for "-".
stepResult openInput(runState &run) {
    run.fileIn = stdin;
    if (std::strcmp(run.inputName, "-") != 0) {
        run.fileIn = std::fopen(run.inputName, "r");
        if (run.fileIn == nullptr) {
            reportOpenFailure("Error: Cannot open program file for disassembly", run.inputName);
            return stepResult::failed;
        }
    }
    // Fewer, larger reads than the C library's default buffer would make.
    static char inputBuffer[1 << 14];
    std::setvbuf(run.fileIn, inputBuffer, _IOFBF, sizeof inputBuffer);
    return run.fileType.empty() ? detectFileType(run) : stepResult::goOn;
}

// Bytes a program address counts in the set: 2 on PIC18, 1 on the word-addressed sets.
uint32_t addressUnitOfSet(int32_t archSelect) {
    const instructionSetInfo *set = knownInstructionSet(archSelect);
    return set != nullptr ? set->addressUnit : 1;
}

// The instruction set from -a and -p, and in label mode the device's header, which makes
// the listing assemble as it stands; addfsr names the FSR registers the Enhanced Mid-Range
// header defines.
stepResult selectDevice(runState &run) {
    if (!selectProcessorArchitecture(run.arch, run.processor, run.device, run.archSelect))
        return stepResult::failed;
    if (run.device != nullptr && isLabelMode(run.fOptions)) {
        run.header = assemblerHeader(*run.device, run.archSelect == PIC_PIC18_EXTENDED);
        if (!headerNames(*run.device).empty()) run.fOptions.options |= FORMAT_OPTION_FSR_NAMES;
    }
    // PIC18 addresses count bytes, and an instruction starts at an even one.
    const uint32_t unit = addressUnitOfSet(run.archSelect);
    for (uint32_t entry : run.entries) {
        if (entry % unit != 0) {
            std::fprintf(stderr,
                         "Error: --entry 0x%X is an odd byte address; PIC18 instructions "
                         "start at even ones.\n",
                         static_cast<unsigned>(entry));
            return stepResult::failed;
        }
    }
    return stepResult::goOn;
}

// The driver that reads the file type.
stepResult selectReader(runState &run) {
    run.disassembleFile = selectDriver(run.fileType);
    if (run.disassembleFile == nullptr) {
        std::fprintf(stderr, "Unknown file type %s.\n", run.fileType.c_str());
        std::fputs("See program help/usage for supported file types.\n", stderr);
        return stepResult::failed;
    }
    return stepResult::goOn;
}

// The device's names (-n), read once the listing can start. An include that cannot be read
// leaves the core registers, which need none: a warning, not a failure.
stepResult readNames(runState &run) {
    if (!run.names) return stepResult::goOn;
    const picDevice &device = *run.device;
    std::string error;
    run.deviceNameSet = loadDeviceNames(device, run.includePath, error, run.trace);
    if (!error.empty())
        std::fprintf(stderr, "Warning: %s; only the core registers are named.\n", error.c_str());
    // gpasm notes every access-bank SFR written by its full address (Message 302); the
    // listing means them so.
    if (device.family == deviceFamily::pic18 && !run.header.empty())
        run.header += "\terrorlevel -302\n";
    // So does it every register that the bank the trace proves names outside bank 0.
    if (run.trace && !run.header.empty() &&
        (device.family == deviceFamily::midrange || device.family == deviceFamily::enhanced ||
         device.family == deviceFamily::enhanced64))
        run.header += "\terrorlevel -302\n";
    if (!run.symbols.registers.empty() || !run.symbols.bits.empty()) {
        run.includedNames = run.deviceNameSet;
        addUserNames(run.deviceNameSet, run.symbols);
    }
    run.listingNameSet =
        makeListingNames(run.deviceNameSet,
                         run.header.empty() ? std::span<const headerName>{} : headerNames(device));
    run.fOptions.options |= FORMAT_OPTION_NAMES | FORMAT_OPTION_CONFIG_SETTINGS;
    return stepResult::goOn;
}

// The symbols files' names and addresses against the set, the device and the listing's own
// names; the file of --write-symbols, never the program file or the listing's.
stepResult checkSymbols(runState &run) {
    if (!run.symbolPaths.empty()) {
        symbolContext context;
        context.set = knownInstructionSet(run.archSelect);
        const uint32_t unit = addressUnitOfSet(run.archSelect);
        // The part's program memory, or the family's whole address space without -p.
        context.programEnd = run.device != nullptr
                                 ? run.device->programSize
                                 : familyOfSet(run.archSelect).programWords * unit;
        if (isLabelMode(run.fOptions)) context.labelPrefix = run.fOptions.addressLabelPrefix;
        if (run.device != nullptr && !run.header.empty())
            context.predefined = headerNames(*run.device);
        // The user's names may have joined the device's: the check compares with the
        // include's, as readNames read them.
        if (run.names) {
            const bool joined = !run.symbols.registers.empty() || !run.symbols.bits.empty();
            context.device = joined ? &run.includedNames : &run.deviceNameSet;
            context.registerEnd = dataAddressEnd(run.deviceNameSet);
        }
        context.registerNamesUsed = run.names;
        if (const std::optional<placedSymbolFault> fault = checkSymbols(run.symbols, context)) {
            std::fprintf(stderr, "kestavo: %s:%u: %s\n", run.symbols.files[fault->file].c_str(),
                         static_cast<unsigned>(fault->fault.line), fault->fault.reason.c_str());
            return stepResult::failed;
        }
    }
    if (!run.writeSymbolsName.empty() &&
        (isTheInputFile(run.writeSymbolsName.c_str(), run.fileIn) ||
         (run.outputName && run.writeSymbolsName == *run.outputName))) {
        std::fprintf(stderr,
                     "Error: Symbols file %s is the program file or the output; it is not "
                     "overwritten.\n",
                     run.writeSymbolsName.c_str());
        return stepResult::failed;
    }
    return stepResult::goOn;
}

// The file of -o, never the program file itself.
stepResult openOutput(runState &run) {
    if (!run.outputName) return stepResult::goOn;
    const char *name = run.outputName->c_str();
    if (isTheInputFile(name, run.fileIn)) {
        std::fprintf(stderr, "Error: Output file %s is the program file; it is not overwritten.\n",
                     name);
        return stepResult::failed;
    }
    run.fileOut = std::fopen(name, "w");
    if (run.fileOut == nullptr) {
        reportOpenFailure("Error: Cannot open output file for writing", name);
        return stepResult::failed;
    }
    return stepResult::goOn;
}

// The listing, and the output closed: a failure to close it is a failed write.
stepResult listProgram(runState &run) {
    // The listing has a buffer of its own and hands the stream large blocks: a buffer in the
    // stream would only copy them once more.
    std::setvbuf(run.fileOut, nullptr, _IONBF, 0);
    const listingNames *names = run.names ? &run.listingNameSet : nullptr;
    int32_t retVal = DISASM_OK;
    if (run.trace) {
        traceSettings settings;
        // PIC18 addresses count bytes; the trace counts words.
        const uint32_t unit = addressUnitOfSet(run.archSelect);
        if (run.device != nullptr) settings.programWords = run.device->programSize / unit;
        if (!run.symbolPaths.empty()) settings.symbols = &run.symbols;
        if (!run.writeSymbolsName.empty()) settings.writtenSymbols = &run.writtenSymbols;
        for (uint32_t entry : run.entries)
            settings.entries.push_back(entry / unit);
        retVal = disassembleTracedFile(run.fileOut, run.fileIn,
                                       run.disassembleFile == disassembleSRecordFile, run.fOptions,
                                       run.archSelect, settings, run.inputName, run.header, names,
                                       run.device, run.linesBefore);
    } else {
        retVal = run.disassembleFile(run.fileOut, run.fileIn, run.fOptions, run.archSelect,
                                     run.inputName, run.header, names, run.device, run.linesBefore);
    }
    const bool closedCleanly = std::fclose(run.fileOut) == 0;
    if (retVal != DISASM_OK) return stepResult::failed;
    if (!closedCleanly) {
        std::fputs(writeErrorMessage, stderr);
        return stepResult::failed;
    }
    // The symbols file is opened only now, once the input has been read and listed.
    if (!run.writeSymbolsName.empty()) {
        std::FILE *symbolsOut = std::fopen(run.writeSymbolsName.c_str(), "w");
        if (symbolsOut == nullptr) {
            reportOpenFailure("Error: Cannot open symbols file for writing",
                              run.writeSymbolsName.c_str());
            return stepResult::failed;
        }
        const bool written = std::fwrite(run.writtenSymbols.data(), 1, run.writtenSymbols.size(),
                                         symbolsOut) == run.writtenSymbols.size();
        if (std::fclose(symbolsOut) != 0 || !written) {
            std::fputs("Error writing the symbols file!\n", stderr);
            return stepResult::failed;
        }
    }
    return stepResult::succeeded;
}

// The run, step by step: each takes what the steps before it settled, and a step that
// fails writes its message and ends the run. Nothing is written to the output before its
// step; the listing is the last.
using runStep = stepResult (*)(runState &);
constexpr runStep steps[] = {
    parseOptions, // the options and the program file's name
    openInput,    // the program file, and its type where -t gives none
    selectDevice, // the instruction set from -a and -p, the label-mode header
    selectReader, // the driver of the file type
    readNames,    // -n: the device's names
    checkSymbols, // --symbols and --write-symbols against the set and the device
    openOutput,   // the file of -o
    listProgram,  // the listing, written and closed
};

} // namespace

int main(int argc, char *argv[]) {
    runState run;
    run.argc = argc;
    run.argv = argv;
    stepResult result = stepResult::goOn;
    for (const runStep step : steps) {
        result = step(run);
        if (result != stepResult::goOn) break;
    }
    if (run.fileIn != nullptr) std::fclose(run.fileIn);
    return result == stepResult::failed ? EXIT_STATUS_FAILURE : EXIT_STATUS_OK;
}
