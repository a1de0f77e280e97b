// Runs the built kestavo in a scratch folder and captures what it writes.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

// What the program left on its two output streams, and its exit status, or -1 if it did not exit
// by itself.
struct kestavoRun {
    std::string out;
    std::string err;
    int status;
};

// The whole file byte for byte, so line ends can be compared. A file that cannot be opened gives
// an empty string, not an error.
inline std::string readFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces what the file held. The temporary stream is closed at the end of the statement, so the
// text is on file when the function returns.
inline void writeFile(const std::filesystem::path &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A scratch folder of its own for each test; the program runs with it as its working
// folder, so relative names in the arguments refer to files in it.
struct scratchFolder {
    std::filesystem::path path;
    scratchFolder() {
        std::string name =
            (std::filesystem::temp_directory_path() / "kestavo-test-XXXXXX").string();
        // mkdtemp creates the folder and writes the name it chose over the six X in place, so name
        // must be a writable string.
        if (mkdtemp(name.data()) == nullptr) std::abort();
        path = name;
    }
    ~scratchFolder() { std::filesystem::remove_all(path); }
    // A copy would remove the same folder a second time, and too early for the other one.
    scratchFolder(const scratchFolder &) = delete;
    scratchFolder &operator=(const scratchFolder &) = delete;
};

// argv[0] is programName; standard input is the text input.
inline kestavoRun runKestavo(const scratchFolder &folder, const std::vector<std::string> &args,
                             const std::string &input = "",
                             const std::string &programName = "kestavo") {
    const std::filesystem::path in = folder.path / ".stdin", out = folder.path / ".stdout",
                                err = folder.path / ".stderr";
    writeFile(in, input);
    pid_t pid = fork();
    if (pid == 0) {
        // The child leaves with _exit, which neither runs the test program's exit handlers nor
        // flushes its copied output buffers. Status 126 means the set-up failed, 127 that the
        // program could not be started.
        if (chdir(folder.path.c_str()) != 0) _exit(126);
        int fdIn = open(in.c_str(), O_RDONLY);
        int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fdIn < 0 || fdOut < 0 || fdErr < 0) _exit(126);
        dup2(fdIn, 0);
        dup2(fdOut, 1);
        dup2(fdErr, 2);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(programName.c_str()));
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        execv(KESTAVO_BINARY, argv.data());
        _exit(127);
    }
    int wstatus = 0;
    // The output files are complete only once the child has ended, so the wait comes before
    // reading them.
    waitpid(pid, &wstatus, 0);
    return {readFile(out), readFile(err), WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1};
}

// One Intel HEX line with its checksum, for fixtures written in the tests.
inline std::string ihexLine(int type, unsigned address, std::initializer_list<int> bytes) {
    // Room for the longest piece, the 9 characters of the line's head with an address of at most
    // 0xFFFF.
    char buffer[16];
    unsigned sum = static_cast<unsigned>(bytes.size()) + type + (address >> 8) + (address & 0xFF);
    std::string line;
    std::snprintf(buffer, sizeof buffer, ":%02X%04X%02X", static_cast<unsigned>(bytes.size()),
                  address, type);
    line = buffer;
    for (int byte : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X", byte);
        line += buffer;
        sum += byte;
    }
    // The outer mask turns 0x100 into 00 when the sum's low byte is 0. For type 1, address 0 and
    // no bytes the sum is 1, giving :00000001FF.
    std::snprintf(buffer, sizeof buffer, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + buffer;
}

// One Motorola S-Record line with its count and checksum.
inline std::string srecLine(int type, unsigned address, std::initializer_list<int> bytes) {
    // Indexed by type, which must be 0 to 9.
    static constexpr int addressDigits[10] = {4, 4, 6, 8, 8, 4, 6, 8, 6, 4};
    const int digits = addressDigits[type];
    // Type 1, address 0x1234 and bytes 1, 2, 3 give 4 / 2 + 3 + 1 = 6, a sum of 0x52 and the line
    // S1061234010203AD.
    const unsigned count = static_cast<unsigned>(digits / 2 + bytes.size() + 1);
    unsigned sum = count + (address & 0xFF) + ((address >> 8) & 0xFF) + ((address >> 16) & 0xFF) +
                   (address >> 24);
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "S%d%02X%0*X", type, count, digits, address);
    std::string line = buffer;
    for (int byte : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X", byte);
        line += buffer;
        sum += byte;
    }
    std::snprintf(buffer, sizeof buffer, "%02X\n", ~sum & 0xFF);
    return line + buffer;
}
