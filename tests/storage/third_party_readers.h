#pragma once
// The readers nobody here wrote, run on our files: Python's wave module (by
// Debian's interpreter), sox and sigrok-cli. A reader that is not installed
// skips the test (scripts/deps installs them).

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace test_readers {

struct CommandResult {
    int status = -1;
    std::string output;
};

inline CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        result.output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline bool Installed(const char* program) {
    return ::access(program, X_OK) == 0;
}

inline std::string Quoted(const std::filesystem::path& path) {
    std::string quoted(1, '\'');
    quoted += path.string();
    quoted += '\'';
    return quoted;
}

// "frames rate width": what Python's wave module reads from the header.
inline CommandResult PythonWave(const std::filesystem::path& file) {
    return RunCommand(
        "/usr/bin/python3 -c \"import sys, wave; w = wave.open(sys.argv[1]); "
        "print(w.getnframes(), w.getframerate(), w.getsampwidth(), w.getnchannels()); "
        "assert len(w.readframes(w.getnframes())) == w.getnframes() * w.getsampwidth()\" " +
        Quoted(file));
}

} // namespace test_readers
