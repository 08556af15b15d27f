#pragma once
// Installation of the Kavrimo port-access driver on Windows NT-family
// systems, where a user process may execute port instructions only after the
// driver has granted them to it. The driver is registered as a kernel service,
// told the process identifier through its registry key, started, and its
// registration removed again; the started driver stays loaded.
//
// The algorithm is written once against PortDriverApi, whose operations mirror
// the system calls it makes. On Windows it runs on the real calls; the tests run
// it on Linux through a recording fake. On Linux the program gets port access
// from the port-access grant of the acquisition layer instead.

#include <cstdint>

namespace portdriver {

// Opaque handles as the calls hand them out; 0 is a failed call.
using ScHandle = std::uintptr_t;
using RegKey = std::uintptr_t;
using FindHandle = std::uintptr_t;

inline constexpr FindHandle kInvalidHandleValue = ~FindHandle{0};
inline constexpr RegKey kHKeyLocalMachine = 0x80000002;

inline constexpr uint32_t kScManagerAllAccess = 0xF003F;
inline constexpr uint32_t kServiceAllAccess = 0xF01FF;
inline constexpr uint32_t kServiceKernelDriver = 1;
inline constexpr uint32_t kServiceDemandStart = 3;
inline constexpr uint32_t kServiceErrorNormal = 1;
inline constexpr uint32_t kKeySetValue = 0x2;
inline constexpr uint32_t kKeyCreateSubKey = 0x4;
inline constexpr uint32_t kRegDword = 4;
inline constexpr uint32_t kMbOk = 0;
inline constexpr uint32_t kVerPlatformWin32Nt = 2;
inline constexpr uint32_t kOsVersionInfoASize = 148;

inline constexpr const char* kDriverFileName = "Kavrimo.sys";
inline constexpr const char* kServiceName = "Kavrimo";
inline constexpr const char* kServiceKey = "SYSTEM\\CurrentControlSet\\Services\\Kavrimo";
inline constexpr const char* kProcessIdValue = "ProcessId";
inline constexpr uint32_t kPathBufferSize = 100;
inline constexpr const char* kMissingDriverMessage =
    "                   Couldn't find Kavrimo.sys file !!!\n"
    " Make sure that this file is in the same directory as Zephtora.exe\n"
    "      Copy driver in same directory and start program again!";

// The part of the version record the start-up looks at.
struct OsVersionInfoA {
    uint32_t dwOSVersionInfoSize = 0;
    uint32_t dwMajorVersion = 0;
    uint32_t dwMinorVersion = 0;
    uint32_t dwBuildNumber = 0;
    uint32_t dwPlatformId = 0;
};

class PortDriverApi {
  public:
    virtual ~PortDriverApi() = default;

    virtual bool GetVersionExA(OsVersionInfoA* info) = 0;
    virtual ScHandle OpenSCManagerA(const char* machineName, const char* databaseName,
                                    uint32_t desiredAccess) = 0;
    // Characters written without the terminator; the size needed when the buffer
    // is too small; 0 on failure.
    virtual uint32_t GetFullPathNameA(const char* fileName, uint32_t bufferLength,
                                      char* buffer) = 0;
    virtual FindHandle FindFirstFileA(const char* fileName) = 0;
    virtual ScHandle CreateServiceA(ScHandle manager, const char* serviceName,
                                    const char* displayName, uint32_t desiredAccess,
                                    uint32_t serviceType, uint32_t startType, uint32_t errorControl,
                                    const char* binaryPathName, const char* loadOrderGroup,
                                    uint32_t* tagId, const char* dependencies,
                                    const char* serviceStartName, const char* password) = 0;
    virtual int32_t RegOpenKeyExA(RegKey key, const char* subKey, uint32_t options,
                                  uint32_t samDesired, RegKey* result) = 0;
    virtual int32_t RegSetValueExA(RegKey key, const char* valueName, uint32_t reserved,
                                   uint32_t type, const uint8_t* data, uint32_t dataSize) = 0;
    virtual bool StartServiceA(ScHandle service, uint32_t numServiceArgs,
                               const char** serviceArgs) = 0;
    virtual int32_t RegDeleteValueA(RegKey key, const char* valueName) = 0;
    virtual int32_t RegCloseKey(RegKey key) = 0;
    virtual bool DeleteService(ScHandle service) = 0;
    virtual bool CloseServiceHandle(ScHandle handle) = 0;
    virtual uint32_t GetCurrentProcessId() = 0;
    virtual int MessageBoxA(void* owner, const char* text, const char* caption, uint32_t type) = 0;
    // Does not return on a real system.
    virtual void ExitProcess(uint32_t exitCode) = 0;
};

// Registers, feeds and starts the driver, then removes the registration. A
// missing driver file is fatal: a message box without owner, then the process
// exits with code 0. Every other failure passes silently.
void InstallPortDriver(PortDriverApi& api);

// Only the NT family needs the driver: true when the version query succeeded
// and names that platform.
bool NeedsPortDriver(bool versionQuerySucceeded, const OsVersionInfoA& info);

// The start-up step: asks for the version and installs the driver on NT.
void InstallPortDriverIfNeeded(PortDriverApi& api);

// The system's calls on Windows; null elsewhere, where port access is granted
// by other means.
PortDriverApi* SystemPortDriverApi();

} // namespace portdriver
