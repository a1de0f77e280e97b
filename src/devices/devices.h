// The device table: every processor name kestavo accepts, with the family of instruction
// set it runs, and what an assembler needs ahead of a label-mode listing for it.
// The instruction sets know no devices; the command line asks this table for one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "devices/families.h"

// A range of addresses as the listing shows them (words; bytes on PIC18), first to last;
// empty when first > last.
struct addressRange {
    uint32_t first = 1;
    uint32_t last = 0;

    constexpr bool empty() const { return first > last; }
    constexpr bool contains(uint32_t address) const { return first <= address && address <= last; }
};

// The facts of a part that gpasm knows are what `gpasm -p NAME -s` says of it; a fact it does
// not give, and every fact but the banks of a part it does not know, is 0 or an empty range.
struct picDevice {
    std::string_view name; // canonical form: lowercase, no p or pic prefix ("16f877a", "ps500")
    deviceFamily family;
    bool knownToGpasm;        // listed by gpasm 1.4.0 -l; no 64-bank part is
    bool extendedSet;         // the part runs its family's extended set too (PIC18: gpasm
                              // enables the extended instructions for it)
    std::string_view include; // the device include gpasm reads ("p16f877a.inc", "rf509af.inc");
                              // p<name>.inc where gpasm names none
    uint8_t banks;            // data memory banks; 0 where gpasm gives none (PIC18)
    uint8_t accessSplit;      // PIC18: access-bank operands from it up are SFRs; 0 unknown
    uint32_t programSize;     // program memory in words (PIC18: bytes); 0 unknown
    uint32_t pageSize;        // program memory page in words; 0 for none (PIC18) or unknown
    uint32_t pages;           // program memory pages
    addressRange idLocations; // where the ID locations lie
    addressRange configWords; // configuration words (PIC18: bytes)
    addressRange eepromData;  // data EEPROM (Baseline: flash data memory)
    uint32_t sameInEveryBank; // Baseline: bit i set when bank offset i is one register in
                              // every bank (all 32 on a one-bank part)
};

// What memory an address of the listing lies in, on a part.
enum class memoryKind { program, idLocation, configuration, eeprom };

// The memory of address (a word address; PIC18 a byte address) on device: an ID location, a
// configuration word or EEPROM data where the device's ranges hold it, else program memory.
constexpr memoryKind memoryAt(const picDevice &device, uint32_t address) {
    if (device.configWords.contains(address)) return memoryKind::configuration;
    if (device.idLocations.contains(address)) return memoryKind::idLocation;
    if (device.eepromData.contains(address)) return memoryKind::eeprom;
    return memoryKind::program;
}

// Every row, in table order: gpasm's own order, then the 64-bank parts.
std::span<const picDevice> deviceTable();

// The row of a name given in any case, with or without a p or pic prefix ("16f877a",
// "PIC16F877A", "p16f877a"); nullptr for an unknown name.
const picDevice *findDevice(std::string_view name);

// The names of the table, one a line in canonical form, in table order.
std::string deviceNameList();

// The names assemblerHeader() defines for the device: its family's header names.
std::span<const headerName> headerNames(const picDevice &device);

// The lines that let a bare gpasm (no option, no include file) assemble the label-mode
// listing that follows them: the processor, decimal radix, the warnings the listing is
// known to raise turned off, and on Enhanced Mid-Range the names its indirect operands use.
// extendedSet asks for PIC18's extended instructions (list pe=); it matters only in a family
// with an extended set, and only for a device whose extendedSet is true.
std::string assemblerHeader(const picDevice &device, bool extendedSet = false);
