// --include end to end with files that are no include: each gets one clear warning, the core
// names and an exit status of 0, never a crash, a hang or memory without bound. And the
// installed 14000 include, whose INTCON bits overrule the built-in names.
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_kestavo.h"

namespace {

// bsf STATUS, 5; bsf INTCON, 3: a core register bit of Mid-Range and one only an include names.
const std::string image = ihexLine(0, 0, {0x83, 0x16, 0x8B, 0x15}) + ihexLine(1, 0, {});

const std::string coreListing = "   0:\tbsf STATUS, RP0\n   1:\tbsf INTCON, 3\n";

// A small include in the form of the real ones, naming INTCON bit 3.
const std::string include = ";----- Register Files -----\n"
                            "STATUS           EQU  H'0003'\n"
                            "INTCON           EQU  H'000B'\n"
                            ";----- INTCON Bits -----\n"
                            "RBIE             EQU  H'0003'\n"
                            "GIE              EQU  H'0007'\n";

std::string warning(const std::string &text) {
    return "Warning: " + text + "; only the core registers are named.\n";
}

std::string tooLarge(const std::string &path) {
    return warning("cannot read device include " + path +
                   ": it holds more than 1 MiB, far more than any device include");
}

struct fileCase {
    const char *name;
    std::string includePath; // in the scratch folder, unless absolute
    void (*make)(const std::filesystem::path &);
    std::string out;
    std::string err;
};

void PrintTo(const fileCase &c, std::ostream *os) {
    *os << c.name;
}

class IncludeFiles : public testing::TestWithParam<fileCase> {};

TEST_P(IncludeFiles, WarnOnceAndListTheCoreNames) {
    const fileCase &c = GetParam();
    scratchFolder folder;
    writeFile(folder.path / "prog.hex", image);
    if (c.make != nullptr) c.make(folder.path / c.includePath);
    kestavoRun run =
        runKestavo(folder, {"-p", "16f877a", "-n", "--include", c.includePath, "prog.hex"});
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, IncludeFiles,
    testing::Values(
        fileCase{"AnInclude", "p16kv11.inc",
                 [](const std::filesystem::path &p) { writeFile(p, include); },
                 "   0:\tbsf STATUS, RP0\n   1:\tbsf INTCON, RBIE\n", ""},
        fileCase{"ADirectory", "folder.inc",
                 [](const std::filesystem::path &p) { std::filesystem::create_directory(p); },
                 coreListing, warning("cannot read device include folder.inc: Is a directory")},
        fileCase{"AnEmptyFile", "empty.inc",
                 [](const std::filesystem::path &p) { writeFile(p, ""); }, coreListing,
                 warning("no register or configuration names in device include empty.inc")},
        fileCase{"ABinaryFile", "binary.inc",
                 [](const std::filesystem::path &p) {
                     std::string bytes;
                     for (int i = 0; i < 4096; ++i)
                         bytes += static_cast<char>(i * 7 & 0xFF);
                     writeFile(p, bytes);
                 },
                 coreListing,
                 warning("cannot read device include binary.inc: it holds a NUL byte, so it is "
                         "not text")},
        // A sparse file: its 50 MB are never read, nor written to the disk.
        fileCase{"AFileOf50MB", "large.inc",
                 [](const std::filesystem::path &p) {
                     writeFile(p, include);
                     std::filesystem::resize_file(p, 50'000'000);
                 },
                 coreListing, tooLarge("large.inc")},
        fileCase{"ALineOfAMegabyteAmongIncludeLines", "long.inc",
                 [](const std::filesystem::path &p) {
                     writeFile(p, include + ";" + std::string(1'000'000, '-') + "\n");
                 },
                 "   0:\tbsf STATUS, RP0\n   1:\tbsf INTCON, RBIE\n", ""},
        fileCase{"ALineOfAMegabyteAndNothingElse", "line.inc",
                 [](const std::filesystem::path &p) { writeFile(p, std::string(1'000'000, 'A')); },
                 coreListing,
                 warning("no register or configuration names in device include line.inc")},
        fileCase{"DevZero", "/dev/zero", nullptr, coreListing, tooLarge("/dev/zero")},
        // A FIFO that no one writes: opened without waiting, and empty.
        fileCase{"AFifoNoOneWrites", "fifo.inc",
                 [](const std::filesystem::path &p) {
                     if (mkfifo(p.c_str(), 0600) != 0) std::abort();
                 },
                 coreListing,
                 warning("no register or configuration names in device include fifo.inc")}),
    [](const testing::TestParamInfo<fileCase> &info) { return std::string(info.param.name); });

#if defined(__SANITIZE_ADDRESS__)
#define KESTAVO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTAVO_ADDRESS_SANITIZER 1
#endif
#endif

// /dev/zero under a memory limit far below what reading it whole would take: the run ends as
// it should, where an unbounded read would fail to allocate and abort.
TEST(IncludeFiles, DevZeroUnderAMemoryLimit) {
#ifdef KESTAVO_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
#endif
    scratchFolder folder;
    writeFile(folder.path / "prog.hex", image);
    pid_t child = fork();
    if (child == 0) {
        rlimit limit{64u << 20, 64u << 20};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
        kestavoRun run =
            runKestavo(folder, {"-p", "16f877a", "-n", "--include", "/dev/zero", "prog.hex"});
        _exit(run.status == 0 && run.out == coreListing && run.err == tooLarge("/dev/zero") ? 0
                                                                                            : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The installed 14000 include names INTCON's bits 7, 6, 5 and 2 only: bits 1 and 4 stay
// numbers, where the built-in Mid-Range names would say INTF and INTE.
TEST(IncludeFiles, The14000sIncludeOverrulesTheBuiltInIntconBits) {
    std::FILE *f = std::fopen("/usr/share/gputils/header/p14000.inc", "rb");
    if (f == nullptr) GTEST_SKIP() << "p14000.inc is not installed";
    std::fclose(f);
    scratchFolder folder;
    // bsf INTCON, 1; bsf INTCON, 4; bsf INTCON, 7
    writeFile(folder.path / "prog.hex",
              ihexLine(0, 0, {0x8B, 0x14, 0x0B, 0x16, 0x8B, 0x17}) + ihexLine(1, 0, {}));
    kestavoRun run = runKestavo(folder, {"-p", "14000", "-n", "-l", "L", "prog.hex"});
    EXPECT_EQ(run.out, "\tprocessor 14000\n\tradix dec\n\terrorlevel -205, -220, -224\n"
                       "\norg 0x000\n"
                       "L000\tbsf INTCON, 1\n"
                       "L001\tbsf INTCON, 4\n"
                       "L002\tbsf INTCON, GIE\n"
                       "INTCON\tequ 0x0B\n"
                       "GIE\tequ 7\n"
                       "end\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

} // namespace
