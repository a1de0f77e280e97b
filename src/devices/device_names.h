// Register, bit and configuration names of a device: only those that cannot be wrong.
//
// The core registers of each family (the same register in every bank) and the bits that
// every part of a family has are built in; where the device's include names bits of such a
// register, the include's names hold and a built-in one stays only where the include gives
// the bit that name too. Everything else comes from the device's include file, which is the
// user's, read at run time on request and never beyond DEVICE_INCLUDE_LIMIT bytes; nothing is
// read before the first load. The listing asks this module for names; it never reads files
// itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devices/devices.h"

// How an instruction's file-register operand selects its register.
enum class fileAddressKind : uint8_t {
    bankOffset,  // Baseline 5-bit, Mid-Range and Enhanced 7-bit f: the bank is not known
    accessBank,  // PIC18 with a = 0: an 8-bit f in the access bank
    bsrBank,     // PIC18 with a = 1: the bank the BSR selects, never named
    fullAddress, // PIC18 movff and movsf: a 12-bit address
};

inline constexpr uint32_t PIC18_DEFAULT_ACCESS_SPLIT = 0x80;

struct registerNameEntry {
    uint32_t address; // core offset, or the full address on PIC18
    std::string name;
};

struct bitNameEntry {
    uint32_t address; // as registerNameEntry::address
    uint8_t bit;
    std::string name;
};

// A config option is an AND mask in the include: value holds only the setting's field.
struct configOption {
    uint32_t value;
    std::string name;
};

struct configSetting {
    uint32_t address;
    uint32_t mask;
    std::string name;
    std::vector<configOption> options;
};

// The configuration option groups of an include as it was read, before they are decoded into
// settings: most listings hold no configuration word, and never need them.
struct includeOptionGroups {
    std::string text; // the names of the groups' sections and options, one after another
    struct name {
        uint32_t from; // into text
        uint32_t length;
        uint32_t value;
    };
    std::vector<name> options; // of every group, in the include's order
    struct group {
        uint32_t address; // of its configuration word or byte
        name config;      // its section: CONFIG, CONFIG2, CONFIG1H ...
        uint32_t first;   // into options
        uint32_t count;
    };
    std::vector<group> groups;
};

// Everything the listing may name on one device. registers and bits are sorted by address
// (then bit); settings stand in the include's order.
struct deviceNames {
    deviceFamily family = deviceFamily::midrange;
    uint32_t accessSplit = PIC18_DEFAULT_ACCESS_SPLIT; // PIC18: access f at or above it is an SFR
    // Baseline: bit i set when bank offset i is one register in every bank of the device, so
    // that the include's name of it holds whatever the bank (picDevice::sameInEveryBank).
    uint32_t sameInEveryBank = 0;
    std::vector<registerNameEntry> registers;
    std::vector<bitNameEntry> bits;
    // The include's configuration option groups, decoded into settings the first time a
    // listing asks for them (settingsOf); until then decodedSettings is empty.
    includeOptionGroups optionGroups;
    mutable bool settingsDecoded = false;
    mutable std::vector<configSetting> decodedSettings;
    // The data memory banks of the device; 0 where not known (the family's bank select bits
    // say how many there may be).
    uint32_t banks = 0;
    // Whether the include's bits of every register are read, not only those of the registers
    // that are the same in every bank (for addBankedNames).
    bool bankedNames = false;
    // Mid-Range and Enhanced: the other registers of the include by their full address, and
    // their bits, for the names a known bank gives (bankedRegisterName). A name stands once;
    // by index of bankedRegisters, then of bankedBits, bankedIds holds the id of its name,
    // which is that of the same name among registers and bits or one after all of those.
    std::vector<registerNameEntry> bankedRegisters;
    std::vector<bitNameEntry> bankedBits;
    std::vector<uint32_t> bankedIds;
};

// A name the listing may write, and the value its equ line gives it. id numbers the names of
// one deviceNames, for usedNames.
struct deviceSymbol {
    std::string_view name;
    uint32_t value;
    uint32_t id;
    bool bit = false; // a bit's name, whose value is the bit number
};

// The core registers of the family and their built-in bits; no file is read.
// accessSplit counts on PIC18 only: 0x80, or 0x60 where the device is known to have it.
deviceNames coreDeviceNames(deviceFamily family, uint32_t accessSplit = PIC18_DEFAULT_ACCESS_SPLIT);

// The folder of the device include files, fixed when the program is built.
std::string_view deviceIncludeFolder();

// p<device>.inc in that folder. The device may be written 16F877A, p16f877a or pic16f877a.
std::string deviceIncludePath(std::string_view device);

// The include gpasm reads for the device (picDevice::include) in that folder.
std::string deviceIncludePath(const picDevice &device);

// The most a device include may hold. The installed ones hold at most 160 KB; a larger file,
// or one that does not end (/dev/zero), is not read beyond it.
inline constexpr std::size_t DEVICE_INCLUDE_LIMIT = std::size_t{1} << 20;

// Adds what the include file at path holds: registers and bits that can be named on the
// family, and the configuration settings. Returns what could not be read, as one line of
// text without a newline, or an empty text. names keeps its core names either way.
std::string readDeviceInclude(deviceNames &names, const std::string &path);

// The same for include text already read; path names it in what is returned. Text holding a
// NUL byte is not an include.
std::string addDeviceIncludeText(deviceNames &names, std::string_view text,
                                 const std::string &path);

// The core names, and the include at includePath, or else p<device>.inc in the include folder
// when a device is given. error receives readDeviceInclude's text.
deviceNames loadDeviceNames(deviceFamily family, std::string_view device,
                            std::string_view includePath, std::string &error,
                            uint32_t accessSplit = PIC18_DEFAULT_ACCESS_SPLIT);

// The same for a device of the table: its family, access split and the Baseline offsets it
// has in every bank, and the include at includePath, or else the include gpasm reads for it.
// bankedNames: the names of the registers of every bank and their bits are read too, for the
// names the bank a trace proves gives.
deviceNames loadDeviceNames(const picDevice &device, std::string_view includePath,
                            std::string &error, bool bankedNames = false);

// The data memory banks the part decodes: those it has, or where that is not known as many
// as the family's bank select bits select (PIC18: the BSR's 16). Inline: the traced listing
// asks at every banked operand.
inline uint32_t decodedBanks(const deviceNames &names) {
    const uint32_t selectable = 1u << familyOf(names.family).bankSelectBits;
    // A part with fewer banks than its bits select decodes only the bits it has.
    return names.banks != 0 && names.banks < selectable ? names.banks : selectable;
}

// Where data addresses end on the part: its decoded banks of the family's bank size.
uint32_t dataAddressEnd(const deviceNames &names);

// Baseline: whether the part has bank offset (or bank 0 address) `address` in every bank
// (deviceNames::sameInEveryBank, 0 on the other families).
inline bool partSharesOffset(const deviceNames &names, uint32_t address) {
    return address < 0x20 && (names.sameInEveryBank >> address & 1) != 0;
}

// Whether bank offset `offset` is one register in every bank: a core register of the family,
// an offset every part of the family shares between its banks, or (Baseline) one the part
// shares. Not on PIC18, whose access bank reaches its shared registers instead. The family's
// shared offsets hold its core registers (the family table checks it).
inline bool sharedInEveryBank(const deviceNames &names, uint32_t offset) {
    for (const offsetRange &shared : familyOf(names.family).mirroredInEveryBank)
        if (offset >= shared.first && offset <= shared.last) return true;
    return partSharesOffset(names, offset);
}

// Where the names hold the register at a full data address whatever the bank an instruction
// selects: its bank offset, which registerName looks up, when it is shared in every bank or
// the part has one bank; on PIC18 the full address, as every PIC18 name. Nothing where the
// bank decides which register it is: there only a known bank names it (bankedRegisterName).
std::optional<uint32_t> everyBankAddress(const deviceNames &names, uint32_t address);

// Joins the user's names of file registers and their bits (at full addresses, bank bits
// included) to the device's: by offset where the register is the same in every bank
// (everyBankAddress), else, with bankedNames, among the names a known bank gives. The user's
// name wins at an address (a bit) the include names too; a user's bit names a bit of a
// register only where that register has a name. Names that another rule keeps from being
// written (a name given two values) are left for the listing to judge.
void joinUserNames(deviceNames &names, std::span<const registerNameEntry> registers,
                   std::span<const bitNameEntry> bits);

// The register of operand f, when it is the same whatever the bank selection.
std::optional<deviceSymbol> registerName(const deviceNames &names, fileAddressKind kind,
                                         uint32_t f);

// The name of bit `bit` of that register, when the register is named.
std::optional<deviceSymbol> bitName(const deviceNames &names, fileAddressKind kind, uint32_t f,
                                    uint32_t bit);

// The register at operand f of a direct instruction whose bank select bits are known as
// bankKnown and bankValue (Mid-Range RP1:RP0, Enhanced and PIC18 the BSR; PIC18 for an
// operand with a = 1): the name that every bank the known bits allow gives the full address
// bank x bank size + f in the include. Only registers the bank-free registerName does not
// name; nothing on Baseline.
std::optional<deviceSymbol> bankedRegisterName(const deviceNames &names, uint32_t f,
                                               uint8_t bankKnown, uint8_t bankValue);

// Whether one of the banks the known bits allow has a register of the include at f: a bank
// the trace knew might have named it.
bool bankedNameInSomeBank(const deviceNames &names, uint32_t f, uint8_t bankKnown,
                          uint8_t bankValue);

// The name of bit `bit` of that register, when the register is named.
std::optional<deviceSymbol> bankedBitName(const deviceNames &names, uint32_t f, uint8_t bankKnown,
                                          uint8_t bankValue, uint32_t bit);

// The configuration settings of the include, in its order: decoded from names.optionGroups
// when first asked for.
const std::vector<configSetting> &settingsOf(const deviceNames &names);

// The settings of the configuration word (PIC18: byte) at address, in the include's order:
// "FOSC=HS WDTE=OFF ...". A field that matches no option is written as its bits in place,
// "WRT=0x200"; bits no setting covers are not written. Empty when no setting lives there.
std::string configSettings(const deviceNames &names, uint32_t address, uint32_t value);

// A PIC18 program word at an even config address holds two config bytes: the settings of
// both, low byte first. On the other families the same as configSettings.
std::string configWordSettings(const deviceNames &names, uint32_t address, uint32_t word);

// Whether name may stand in a listing whose address labels are labelPrefix and hex digits:
// not when it could be read as one of those labels (LCDA with prefix L).
bool nameUsableWithLabels(std::string_view name, std::string_view labelPrefix);

// The names a listing has used, so that it can define each with an equ line.
struct usedNames {
    std::vector<bool> used; // by deviceSymbol::id
};

void markNameUsed(usedNames &used, const deviceSymbol &symbol);

// The used names: registers by address, then bits by register and bit.
std::vector<deviceSymbol> usedSymbols(const deviceNames &names, const usedNames &used);
