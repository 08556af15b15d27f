#include "shell/port_driver.h"

#include <array>
#include <string>
#include <vector>

namespace portdriver {
namespace {

// The full path of the driver file in the current directory. The path
// buffer holds 100 characters; a longer path gets a buffer of the size the
// call asks for rather than being cut or left unterminated. A failed call
// leaves the path empty, which the file search then does not find.
std::string FullPathOfDriver(PortDriverApi& api) {
    std::vector<char> buffer(kPathBufferSize, '\0');
    uint32_t length = api.GetFullPathNameA(kDriverFileName, kPathBufferSize, buffer.data());
    if (length >= buffer.size()) {
        buffer.assign(length + 1, '\0');
        length = api.GetFullPathNameA(kDriverFileName, static_cast<uint32_t>(buffer.size()),
                                      buffer.data());
    }
    if (length == 0 || length >= buffer.size())
        return {};
    return std::string(buffer.data(), length);
}

// REG_DWORD is a little-endian 32-bit number.
std::array<uint8_t, 4> DwordBytes(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

} // namespace

void InstallPortDriver(PortDriverApi& api) {
    const ScHandle manager = api.OpenSCManagerA(nullptr, nullptr, kScManagerAllAccess);
    const std::string path = FullPathOfDriver(api);
    if (api.FindFirstFileA(path.c_str()) == kInvalidHandleValue) {
        const std::string message = kMissingDriverMessage;
        api.MessageBoxA(nullptr, message.c_str(), kServiceName, kMbOk);
        api.CloseServiceHandle(manager);
        api.ExitProcess(0);
        return;
    }

    // From here on no result is examined: whatever fails, the sequence runs to
    // its end and start-up goes on, without port access if the driver did not
    // start. Handles of failed calls stay 0, which the later calls refuse.
    const ScHandle service =
        api.CreateServiceA(manager, kServiceName, kServiceName, kServiceAllAccess,
                           kServiceKernelDriver, kServiceDemandStart, kServiceErrorNormal,
                           path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    RegKey key = 0;
    api.RegOpenKeyExA(kHKeyLocalMachine, kServiceKey, 0, kKeySetValue | kKeyCreateSubKey, &key);
    const std::array<uint8_t, 4> processId = DwordBytes(api.GetCurrentProcessId());
    api.RegSetValueExA(key, kProcessIdValue, 0, kRegDword, processId.data(),
                       static_cast<uint32_t>(processId.size()));
    // The driver reads the value while it starts, so it may go right after.
    api.StartServiceA(service, 0, nullptr);
    api.RegDeleteValueA(key, kProcessIdValue);
    api.RegCloseKey(key);
    // Marks the registration for removal; the started driver stays loaded.
    api.DeleteService(service);
    api.CloseServiceHandle(service);
    api.CloseServiceHandle(manager);
}

bool NeedsPortDriver(bool versionQuerySucceeded, const OsVersionInfoA& info) {
    return versionQuerySucceeded && info.dwPlatformId == kVerPlatformWin32Nt;
}

void InstallPortDriverIfNeeded(PortDriverApi& api) {
    OsVersionInfoA info;
    info.dwOSVersionInfoSize = kOsVersionInfoASize;
    const bool succeeded = api.GetVersionExA(&info);
    if (NeedsPortDriver(succeeded, info))
        InstallPortDriver(api);
}

#ifndef _WIN32
PortDriverApi* SystemPortDriverApi() {
    return nullptr;
}
#endif

} // namespace portdriver
