// libFuzzer target: the device include reader and the -p name lookup. The first byte chooses
// the family (its value modulo 5: Baseline, Mid-Range, Enhanced, Enhanced with 64 banks,
// PIC18); the bytes up to the first newline are a processor name for the lookup; the rest is
// the text of an include. Whatever
// the text, the names read must be ones a listing can use: sorted, each address and bit
// named once, no name given two values, a setting's options inside its mask.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "devices/device_names.h"
#include "devices/devices.h"

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

void checkNames(const deviceNames &names) {
    std::set<std::pair<std::string_view, uint32_t>> values;
    for (std::size_t i = 0; i < names.registers.size(); ++i) {
        const registerNameEntry &r = names.registers[i];
        require(!r.name.empty());
        require(i == 0 || names.registers[i - 1].address < r.address);
        values.insert({r.name, r.address});
    }
    for (std::size_t i = 0; i < names.bits.size(); ++i) {
        const bitNameEntry &b = names.bits[i];
        require(!b.name.empty() && b.bit <= 7);
        if (i > 0) {
            const bitNameEntry &p = names.bits[i - 1];
            require(p.address < b.address || (p.address == b.address && p.bit < b.bit));
        }
        values.insert({b.name, b.bit});
    }
    // One equ line defines each name: no name with two values.
    std::string_view last;
    bool first = true;
    for (const auto &[name, value] : values) {
        require(first || name != last);
        last = name;
        first = false;
    }
    for (const configSetting &s : settingsOf(names)) {
        require(!s.name.empty() && s.mask != 0);
        for (const configOption &o : s.options)
            require((o.value & ~s.mask) == 0 && !o.name.empty());
    }
}

// Every lookup the listing makes: each 8-bit operand, and each full address of a register
// and of the access bank's SFRs.
void lookUp(const deviceNames &names, fileAddressKind kind, uint32_t operand) {
    std::optional<deviceSymbol> reg = registerName(names, kind, operand);
    if (reg) require(!reg->name.empty());
    for (uint32_t bit = 0; bit < 9; ++bit) {
        std::optional<deviceSymbol> b = bitName(names, kind, operand, bit);
        if (b) require(reg && bit < 8 && b->value == bit);
    }
}

void lookUpEverything(const deviceNames &names) {
    for (fileAddressKind kind :
         {fileAddressKind::bankOffset, fileAddressKind::accessBank, fileAddressKind::bsrBank})
        for (uint32_t f = 0; f < 0x100; ++f)
            lookUp(names, kind, f);
    for (uint32_t f = 0xF00; f < 0x1000; ++f)
        lookUp(names, fileAddressKind::fullAddress, f);
    for (const registerNameEntry &r : names.registers)
        lookUp(names, fileAddressKind::fullAddress, r.address);
    usedNames used;
    for (const configSetting &s : settingsOf(names)) {
        configSettings(names, s.address, 0);
        configWordSettings(names, s.address, 0xFFFF);
    }
    if (std::optional<deviceSymbol> r = registerName(names, fileAddressKind::fullAddress, 0xFD8))
        markNameUsed(used, *r);
    for (const deviceSymbol &s : usedSymbols(names, used))
        require(!s.name.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the family by its place in the family table.
    const deviceFamily family = familyTable()[data[0] % familyTable().size()].family;
    std::string_view rest(reinterpret_cast<const char *>(data + 1), size - 1);
    std::size_t newline = rest.find('\n');
    std::string_view processor = rest.substr(0, newline);
    std::string_view text =
        newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);

    // The -p lookup, and the include path it leads to.
    if (const picDevice *device = findDevice(processor)) {
        require(findDevice(device->name) == device);
        require(!deviceIncludePath(device->name).empty());
    }
    deviceIncludePath(processor);

    deviceNames names = coreDeviceNames(family);
    std::string error = addDeviceIncludeText(names, text, "fuzz.inc");
    require(error.find('\n') == std::string::npos);
    checkNames(names);
    lookUpEverything(names);
    return 0;
}
