/*
 * Runs the driver installation against a fake of the Windows calls it needs and checks which calls
 * it makes, with which arguments and in which order. The fake turns each call into a line of text
 * and answers with fixed handles, so a whole run can be compared with one expected list. A test
 * sets the fake's public fields first, to take the driver file away, make calls fail, lengthen the
 * path or change the platform, then runs the installation and reads the log. No real service or
 * registry is touched, and the fake's process exit simply returns.
 */
#include "shell/port_driver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

using namespace portdriver;

namespace {

// The handles all differ, so a line of the log shows which one was passed on; 0 is left for a
// failed call.
constexpr ScHandle kManager = 0x51;
constexpr ScHandle kService = 0x52;
constexpr RegKey kServiceKeyHandle = 0x61;
// Four different bytes, so that the order in which they are stored shows in the log.
constexpr uint32_t kProcessId = 0x12345678;

// The quotes keep a null pointer apart from an empty string, and from a string that reads "null".
std::string Text(const char* text) {
    return text ? "\"" + std::string(text) + "\"" : "null";
}

std::string Hex(uint64_t value) {
    // The longest text is "0x", 16 digits and the terminator, 19 characters in all.
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%llX", static_cast<unsigned long long>(value));
    return buffer;
}

// Logs every call with its arguments, one line each, and answers as a machine
// with the driver file in the current directory. Any call named in m_failing
// answers as a failure.
class RecordingPortDriverApi final : public PortDriverApi {
  public:
    bool GetVersionExA(OsVersionInfoA* info) override {
        // The size is logged as it arrives, since Windows expects the caller to fill it in before
        // the call.
        Log("GetVersionExA(size " + std::to_string(info->dwOSVersionInfoSize) + ")");
        // Filled in even when the call is set to fail, so the caller has to go by the return value
        // and not by the platform it finds here.
        info->dwPlatformId = m_platformId;
        return !Fails("GetVersionExA");
    }
    ScHandle OpenSCManagerA(const char* machine, const char* database, uint32_t access) override {
        Log("OpenSCManagerA(" + Text(machine) + ", " + Text(database) + ", " + Hex(access) + ")");
        return Fails("OpenSCManagerA") ? 0 : kManager;
    }
    uint32_t GetFullPathNameA(const char* fileName, uint32_t length, char* buffer) override {
        Log("GetFullPathNameA(" + Text(fileName) + ", " + std::to_string(length) + ")");
        if (Fails("GetFullPathNameA"))
            return 0;
        // Follows the Windows rule: if the path and its terminator do not fit, the result is the
        // size needed with the terminator; otherwise it is the length without it. The default path
        // of 20 characters gives 20 with a buffer of 100, but 21 with a buffer of 20, and the
        // buffer is then left alone.
        if (m_fullPath.size() >= length)
            return static_cast<uint32_t>(m_fullPath.size() + 1);
        m_fullPath.copy(buffer, m_fullPath.size());
        buffer[m_fullPath.size()] = '\0';
        return static_cast<uint32_t>(m_fullPath.size());
    }
    FindHandle FindFirstFileA(const char* fileName) override {
        Log("FindFirstFileA(" + Text(fileName) + ")");
        // The file is found only under the exact path handed out by GetFullPathNameA, so a search
        // by the bare name or a cut path counts as missing.
        return m_bDriverPresent && fileName == m_fullPath ? 0x71 : kInvalidHandleValue;
    }
    ScHandle CreateServiceA(ScHandle manager, const char* name, const char* display,
                            uint32_t access, uint32_t type, uint32_t start, uint32_t error,
                            const char* path, const char* group, uint32_t* tag,
                            const char* dependencies, const char* account,
                            const char* password) override {
        Log("CreateServiceA(" + Hex(manager) + ", " + Text(name) + ", " + Text(display) + ", " +
            Hex(access) + ", " + std::to_string(type) + ", " + std::to_string(start) + ", " +
            std::to_string(error) + ", " + Text(path) + ", " + Text(group) + ", " +
            (tag ? "tag" : "null") + ", " + Text(dependencies) + ", " + Text(account) + ", " +
            Text(password) + ")");
        return Fails("CreateServiceA") ? 0 : kService;
    }
    int32_t RegOpenKeyExA(RegKey key, const char* subKey, uint32_t options, uint32_t sam,
                          RegKey* result) override {
        Log("RegOpenKeyExA(" + Hex(key) + ", " + Text(subKey) + ", " + std::to_string(options) +
            ", " + std::to_string(sam) + ")");
        if (Fails("RegOpenKeyExA"))
            return 5; // access denied; the result is left as it was
        *result = kServiceKeyHandle;
        return 0;
    }
    int32_t RegSetValueExA(RegKey key, const char* name, uint32_t reserved, uint32_t type,
                           const uint8_t* data, uint32_t size) override {
        std::string bytes;
        // Written byte by byte, as the value lies in memory, because the registry is given raw
        // data and a size.
        for (uint32_t i = 0; i < size; ++i)
            bytes += " " + Hex(data[i]);
        Log("RegSetValueExA(" + Hex(key) + ", " + Text(name) + ", " + std::to_string(reserved) +
            ", " + std::to_string(type) + "," + bytes + ", " + std::to_string(size) + ")");
        return Fails("RegSetValueExA") ? 5 : 0;
    }
    bool StartServiceA(ScHandle service, uint32_t count, const char** args) override {
        Log("StartServiceA(" + Hex(service) + ", " + std::to_string(count) + ", " +
            (args ? "args" : "null") + ")");
        return !Fails("StartServiceA");
    }
    int32_t RegDeleteValueA(RegKey key, const char* name) override {
        Log("RegDeleteValueA(" + Hex(key) + ", " + Text(name) + ")");
        // The registry calls return an error code with 0 for success, where the service calls
        // return true; here it matters only that a failure is not 0.
        return Fails("RegDeleteValueA") ? 2 : 0;
    }
    int32_t RegCloseKey(RegKey key) override {
        Log("RegCloseKey(" + Hex(key) + ")");
        return Fails("RegCloseKey") ? 6 : 0;
    }
    bool DeleteService(ScHandle service) override {
        Log("DeleteService(" + Hex(service) + ")");
        return !Fails("DeleteService");
    }
    bool CloseServiceHandle(ScHandle handle) override {
        Log("CloseServiceHandle(" + Hex(handle) + ")");
        return !Fails("CloseServiceHandle");
    }
    uint32_t GetCurrentProcessId() override {
        Log("GetCurrentProcessId()");
        return kProcessId;
    }
    int MessageBoxA(void* owner, const char* text, const char* caption, uint32_t type) override {
        Log("MessageBoxA(" + std::string(owner ? "owner" : "null") + ", " + Text(caption) + ", " +
            std::to_string(type) + ")");
        // Kept out of the logged line, because the text has several lines of its own and is
        // checked separately.
        m_messageText = text;
        return 1;
    }
    void ExitProcess(uint32_t exitCode) override {
        // Returns, unlike the real call, so anything the installation did after it would still
        // turn up in the log.
        Log("ExitProcess(" + std::to_string(exitCode) + ")");
    }

    // Names of the calls, in order, without their arguments.
    std::vector<std::string> CallNames() const {
        std::vector<std::string> names;
        // Cuts each line at its first bracket: "RegCloseKey(0x61)" becomes "RegCloseKey".
        for (const std::string& call : m_calls)
            names.push_back(call.substr(0, call.find('(')));
        return names;
    }

    std::vector<std::string> m_calls;
    // Holds the names exactly as they are passed to Fails. FindFirstFileA does not look here; it
    // goes by m_bDriverPresent.
    std::set<std::string> m_failing;
    std::string m_fullPath = "C:\\Scope\\Kavrimo.sys";
    bool m_bDriverPresent = true;
    uint32_t m_platformId = kVerPlatformWin32Nt;
    std::string m_messageText;

  private:
    void Log(std::string call) { m_calls.push_back(std::move(call)); }
    bool Fails(const std::string& name) const { return m_failing.count(name) != 0; }
};

// The full run when everything succeeds. The process id is stored before the start and removed
// after it, so it is in the registry just while the driver is being started. Its bytes appear
// lowest first: 0x12345678 is logged as 0x78 0x56 0x34 0x12. The service is deleted while its
// handle is still open, and the handles are closed last, the service's before the manager's.
const std::vector<std::string> kInstallCalls = {
    "OpenSCManagerA(null, null, 0xF003F)",
    "GetFullPathNameA(\"Kavrimo.sys\", 100)",
    "FindFirstFileA(\"C:\\Scope\\Kavrimo.sys\")",
    "CreateServiceA(0x51, \"Kavrimo\", \"Kavrimo\", 0xF01FF, 1, 3, 1, "
    "\"C:\\Scope\\Kavrimo.sys\", null, null, null, null, null)",
    "RegOpenKeyExA(0x80000002, \"SYSTEM\\CurrentControlSet\\Services\\Kavrimo\", 0, 6)",
    "GetCurrentProcessId()",
    "RegSetValueExA(0x61, \"ProcessId\", 0, 4, 0x78 0x56 0x34 0x12, 4)",
    "StartServiceA(0x52, 0, null)",
    "RegDeleteValueA(0x61, \"ProcessId\")",
    "RegCloseKey(0x61)",
    "DeleteService(0x52)",
    "CloseServiceHandle(0x52)",
    "CloseServiceHandle(0x51)",
};

TEST(InstallPortDriver, RegistersFeedsStartsAndUnregistersTheDriverInOrder) {
    RecordingPortDriverApi api;
    InstallPortDriver(api);
    EXPECT_EQ(api.m_calls, kInstallCalls);
}

TEST(InstallPortDriver, MissingDriverFileShowsTheMessageAndEndsTheProcess) {
    RecordingPortDriverApi api;
    api.m_bDriverPresent = false;
    InstallPortDriver(api);

    const std::vector<std::string> expected = {
        "OpenSCManagerA(null, null, 0xF003F)",
        "GetFullPathNameA(\"Kavrimo.sys\", 100)",
        "FindFirstFileA(\"C:\\Scope\\Kavrimo.sys\")",
        "MessageBoxA(null, \"Kavrimo\", 0)",
        "CloseServiceHandle(0x51)",
        "ExitProcess(0)",
    };
    // The manager's handle is closed before the exit, and no service or registry call is made.
    EXPECT_EQ(api.m_calls, expected); // nothing after the exit
    EXPECT_EQ(api.m_messageText,
              "                   Couldn't find Kavrimo.sys file !!!\n"
              " Make sure that this file is in the same directory as Zephtora.exe\n"
              "      Copy driver in same directory and start program again!");
}

// Whatever fails after the file was found, the sequence runs to its end and
// nothing is reported.
class InstallPortDriverFailure : public ::testing::TestWithParam<const char*> {};

TEST_P(InstallPortDriverFailure, PassesSilentlyAndRunsToTheEnd) {
    RecordingPortDriverApi api;
    api.m_failing = {GetParam()};
    InstallPortDriver(api);

    // A run without failures supplies the expected order. Only names are compared, as a failed
    // call changes the handles in the lines that follow.
    RecordingPortDriverApi reference;
    InstallPortDriver(reference);
    EXPECT_EQ(api.CallNames(), reference.CallNames());
}

INSTANTIATE_TEST_SUITE_P(Calls, InstallPortDriverFailure,
                         ::testing::Values("OpenSCManagerA", "CreateServiceA", "RegOpenKeyExA",
                                           "RegSetValueExA", "StartServiceA", "RegDeleteValueA",
                                           "RegCloseKey", "DeleteService", "CloseServiceHandle"));

TEST(InstallPortDriver, FailedCallsLeaveNullHandlesForTheCallsThatFollow) {
    RecordingPortDriverApi api;
    api.m_failing = {"CreateServiceA", "RegOpenKeyExA"};
    InstallPortDriver(api);
    // The fake leaves the key untouched when opening fails, so the 0x0 here is the value the
    // installation gave it beforehand. Counted from 0, entries 6, 7 and 9 are the calls that use
    // the key or the service.
    EXPECT_EQ(api.m_calls.at(6),
              "RegSetValueExA(0x0, \"ProcessId\", 0, 4, 0x78 0x56 0x34 0x12, 4)");
    EXPECT_EQ(api.m_calls.at(7), "StartServiceA(0x0, 0, null)");
    EXPECT_EQ(api.m_calls.at(9), "RegCloseKey(0x0)");
}

TEST(InstallPortDriver, PathLongerThanTheBufferIsAskedForAgainNotCut) {
    RecordingPortDriverApi api;
    // 3 + 120 + 12 makes 135 characters, too many for the first buffer of 100. The fake answers
    // 136, and the second request is expected with 137.
    api.m_fullPath = "C:\\" + std::string(120, 'd') + "\\Kavrimo.sys";
    InstallPortDriver(api);

    // Guards the fixed indexes below; a shorter log ends the test instead of being read past its
    // end.
    ASSERT_GE(api.m_calls.size(), 5u);
    EXPECT_EQ(api.m_calls[1], "GetFullPathNameA(\"Kavrimo.sys\", 100)");
    EXPECT_EQ(api.m_calls[2], "GetFullPathNameA(\"Kavrimo.sys\", " +
                                  std::to_string(api.m_fullPath.size() + 2) + ")");
    EXPECT_EQ(api.m_calls[3], "FindFirstFileA(\"" + api.m_fullPath + "\")");
    EXPECT_NE(api.m_calls[4].find(api.m_fullPath), std::string::npos);
}

TEST(InstallPortDriver, UnresolvablePathCountsAsAMissingFile) {
    RecordingPortDriverApi api;
    // The call then gives 0 and writes no path, yet the search is still made; it finds nothing,
    // and the run ends as for a missing file.
    api.m_failing = {"GetFullPathNameA"};
    InstallPortDriver(api);
    const std::vector<std::string> expected = {"OpenSCManagerA",     "GetFullPathNameA",
                                               "FindFirstFileA",     "MessageBoxA",
                                               "CloseServiceHandle", "ExitProcess"};
    EXPECT_EQ(api.CallNames(), expected);
}

// One answer to the version query and whether the installation should follow; the label becomes
// the test's name.
struct PlatformCase {
    const char* label;
    bool querySucceeds;
    uint32_t platformId;
    bool installs;
};

class PortDriverPlatformCheck : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(PortDriverPlatformCheck, OnlyTheNtFamilyInstallsTheDriver) {
    const PlatformCase& c = GetParam();
    RecordingPortDriverApi api;
    api.m_platformId = c.platformId;
    if (!c.querySucceeds)
        api.m_failing = {"GetVersionExA"};

    InstallPortDriverIfNeeded(api);

    ASSERT_FALSE(api.m_calls.empty());
    EXPECT_EQ(api.m_calls[0], "GetVersionExA(size 148)");
    // The query is logged in each case, so a log of one line means that nothing was installed.
    EXPECT_EQ(api.m_calls.size() > 1, c.installs);
    if (c.installs) {
        // Apart from the query in front, the run must be the same as a direct InstallPortDriver.
        EXPECT_EQ(std::vector<std::string>(api.m_calls.begin() + 1, api.m_calls.end()),
                  kInstallCalls);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, PortDriverPlatformCheck,
    ::testing::Values(PlatformCase{"WindowsNt", true, kVerPlatformWin32Nt, true},
                      PlatformCase{"Windows95", true, 1, false},
                      PlatformCase{"Win32s", true, 0, false},
                      PlatformCase{"QueryFailed", false, kVerPlatformWin32Nt, false}),
    [](const ::testing::TestParamInfo<PlatformCase>& param) {
        return std::string(param.param.label);
    });

} // namespace
