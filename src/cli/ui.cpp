// The command-line front end: options, streams, file type, architecture, then the driver.
#include <getopt.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devices/device_names.h"
#include "devices/devices.h"
#include "isa/pic_instructionset.h"
#include "kestavo.h"
#include "listing/file.h"
#include "listing/format.h"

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
                                   const picDevice *);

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

} // namespace

int main(int argc, char *argv[]) {
    formattingOptions fOptions{};
    fOptions.addressFieldWidth = 3;
    // The file of the last -o; empty for the standard output. It is opened only once the
    // listing can start, so that no failure before it creates or empties the file.
    std::string outputName;
    // -t and -a keep their whole argument, so that a name too long to be valid is
    // reported in full.
    std::string fileType;
    std::string arch;
    std::string processor;
    bool names = false;
    // The device include of --include; empty for p<processor>.inc in the include folder.
    std::string includePath;
    bool trace = false;
    std::vector<uint32_t> entries; // as given: byte addresses on PIC18

    int optc;
    while ((optc = getopt_long(argc, argv, "o:a:t:l:p:nhvf", long_options, nullptr)) != -1) {
        switch (optc) {
        case 0:
            break;
        case 'l':
            if (std::strlen(optarg) >= sizeof fOptions.addressLabelPrefix) {
                std::fputs("Error: Address label prefix is longer than 7 characters.\n", stderr);
                return EXIT_STATUS_FAILURE;
            }
            fOptions.options |= FORMAT_OPTION_ADDRESS_LABEL;
            std::memset(fOptions.addressLabelPrefix, 0, sizeof fOptions.addressLabelPrefix);
            std::memcpy(fOptions.addressLabelPrefix, optarg, std::strlen(optarg));
            break;
        case 't':
            fileType = optarg;
            break;
        case 'a':
            arch = optarg;
            break;
        case 'p':
            processor = optarg;
            break;
        case 'n':
            names = true;
            break;
        case OPTION_INCLUDE:
            includePath = optarg;
            break;
        case 'f':
            trace = true;
            break;
        case OPTION_ENTRY: {
            char *end = nullptr;
            errno = 0;
            const unsigned long value = std::strtoul(optarg, &end, 0);
            if (*optarg == '\0' || *end != '\0' || errno != 0 || value > UINT32_MAX ||
                *optarg == '-') {
                std::fprintf(stderr, "Error: --entry takes an address, not '%s'.\n", optarg);
                return EXIT_STATUS_FAILURE;
            }
            entries.push_back(static_cast<uint32_t>(value));
            break;
        }
        case OPTION_LIST_PROCESSORS:
            // A write refused on the way marks the stream, whatever the flush finds.
            if (std::fputs(deviceNameList().c_str(), stdout) == EOF || std::fflush(stdout) != 0 ||
                std::ferror(stdout)) {
                std::fputs("Error writing the processor names!\n", stderr);
                return EXIT_STATUS_FAILURE;
            }
            return EXIT_STATUS_OK;
        case 'o':
            // "-" keeps the output named before it.
            if (std::strcmp(optarg, "-") != 0) outputName = optarg;
            break;
        case 'h':
            printUsage(stderr, argv[0]);
            return EXIT_STATUS_OK;
        case 'v':
            printVersion(stderr);
            return EXIT_STATUS_OK;
        default:
            printUsage(stdout, argv[0]);
            return EXIT_STATUS_FAILURE;
        }
    }
    fOptions.options |= optionBits();
    if (names && processor.empty()) {
        std::fputs("Error: -n/--names needs the processor: give it with -p.\n", stderr);
        return EXIT_STATUS_FAILURE;
    }
    if (!entries.empty() && !trace) {
        std::fputs("Error: --entry is followed by --trace only: give --trace with it.\n", stderr);
        return EXIT_STATUS_FAILURE;
    }
    if (!includePath.empty() && !names) {
        std::fputs("Error: --include is read for -n/--names only: give -n with it.\n", stderr);
        return EXIT_STATUS_FAILURE;
    }

    if (optind == argc) {
        std::fputs("Error: No program file specified! Use - for standard input.\n\n", stderr);
        printUsage(stderr, argv[0]);
        return EXIT_STATUS_FAILURE;
    }
    const char *inputName = argv[optind];
    std::FILE *fileIn = stdin;
    if (std::strcmp(inputName, "-") != 0) {
        fileIn = std::fopen(inputName, "r");
        if (fileIn == nullptr) {
            std::perror("Error: Cannot open program file for disassembly");
            return EXIT_STATUS_FAILURE;
        }
    }

    // Fewer, larger reads than the C library's default buffer would make.
    static char inputBuffer[1 << 14];
    std::setvbuf(fileIn, inputBuffer, _IOFBF, sizeof inputBuffer);

    if (fileType.empty()) {
        int c = std::fgetc(fileIn);
        if (c == EOF && std::ferror(fileIn)) {
            // A directory, or a closed standard input: the read failed, there is no content.
            std::fprintf(stderr, "Error: Cannot read program file %s: %s\n", inputName,
                         std::strerror(errno));
            std::fclose(fileIn);
            return EXIT_STATUS_FAILURE;
        }
        if (c == ':') {
            fileType = "ihex";
        } else if (c == 'S') {
            fileType = "srecord";
        } else {
            std::fputs("Unable to auto-recognize file type by first character.\n", stderr);
            std::fputs("Please specify file type with -t,--file-type option.\n", stderr);
            std::fclose(fileIn);
            return EXIT_STATUS_FAILURE;
        }
        std::ungetc(c, fileIn);
    }

    int32_t archSelect = PIC_MIDRANGE;
    const picDevice *device = nullptr;
    if (!selectProcessorArchitecture(arch, processor, device, archSelect)) {
        std::fclose(fileIn);
        return EXIT_STATUS_FAILURE;
    }
    // In label mode the device's header makes the listing assemble as it stands, and
    // addfsr names the FSR registers the Enhanced Mid-Range header defines.
    std::string header;
    if (device != nullptr && (fOptions.options & FORMAT_OPTION_ADDRESS_LABEL) != 0) {
        header = assemblerHeader(*device, archSelect == PIC_PIC18_EXTENDED);
        if (!headerNames(*device).empty()) fOptions.options |= FORMAT_OPTION_FSR_NAMES;
    }

    driverFunction disassembleFile = selectDriver(fileType);
    if (disassembleFile == nullptr) {
        std::fprintf(stderr, "Unknown file type %s.\n", fileType.c_str());
        std::fputs("See program help/usage for supported file types.\n", stderr);
        std::fclose(fileIn);
        return EXIT_STATUS_FAILURE;
    }

    // The device's names, read once the listing can start. An include that cannot be read
    // leaves the core registers, which need none: a warning, not a failure.
    deviceNames deviceNameSet;
    listingNames listingNameSet;
    if (names) {
        std::string error;
        deviceNameSet = loadDeviceNames(*device, includePath, error);
        if (!error.empty())
            std::fprintf(stderr, "Warning: %s; only the core registers are named.\n",
                         error.c_str());
        // gpasm notes every access-bank SFR written by its full address (Message 302); the
        // listing means them so.
        if (device->family == deviceFamily::pic18 && !header.empty())
            header += "\terrorlevel -302\n";
        // So does it every register that the bank the trace proves names outside bank 0.
        if (trace && !header.empty() &&
            (device->family == deviceFamily::midrange || device->family == deviceFamily::enhanced ||
             device->family == deviceFamily::enhanced64))
            header += "\terrorlevel -302\n";
        listingNameSet = makeListingNames(
            deviceNameSet, header.empty() ? std::span<const headerName>{} : headerNames(*device));
        fOptions.options |= FORMAT_OPTION_NAMES | FORMAT_OPTION_CONFIG_SETTINGS;
    }

    std::FILE *fileOut = stdout;
    if (!outputName.empty()) {
        if (isTheInputFile(outputName.c_str(), fileIn)) {
            std::fprintf(stderr,
                         "Error: Output file %s is the program file; it is not overwritten.\n",
                         outputName.c_str());
            std::fclose(fileIn);
            return EXIT_STATUS_FAILURE;
        }
        fileOut = std::fopen(outputName.c_str(), "w");
        if (fileOut == nullptr) {
            std::perror("Error: Cannot open output file for writing");
            std::fclose(fileIn);
            return EXIT_STATUS_FAILURE;
        }
    }

    // The listing has a buffer of its own and hands the stream large blocks: a buffer in the
    // stream would only copy them once more.
    std::setvbuf(fileOut, nullptr, _IONBF, 0);
    int32_t retVal = DISASM_OK;
    const listingNames *namesToUse = names ? &listingNameSet : nullptr;
    if (trace) {
        traceSettings settings;
        // PIC18 addresses count bytes; the trace counts words.
        const uint32_t unit = archSelect == PIC_PIC18 || archSelect == PIC_PIC18_EXTENDED ? 2 : 1;
        if (device != nullptr) settings.programWords = device->programSize / unit;
        for (uint32_t entry : entries)
            settings.entries.push_back(entry / unit);
        retVal = disassembleTracedFile(fileOut, fileIn, disassembleFile == disassembleSRecordFile,
                                       fOptions, archSelect, settings, inputName, header,
                                       namesToUse, device);
    } else {
        retVal = disassembleFile(fileOut, fileIn, fOptions, archSelect, inputName, header,
                                 namesToUse, device);
    }
    bool closedCleanly = std::fclose(fileOut) == 0;
    std::fclose(fileIn);
    if (retVal != DISASM_OK) return EXIT_STATUS_FAILURE;
    if (!closedCleanly) {
        std::fputs("Error writing formatted disassembly to file!\n", stderr);
        return EXIT_STATUS_FAILURE;
    }
    return EXIT_STATUS_OK;
}
