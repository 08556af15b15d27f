// The driver installation's calls on Windows: each forwards to the system call
// of the same name. Kept apart so that <windows.h> and its macros reach no
// other file.

#include "shell/port_driver.h"

#include <windows.h>

namespace portdriver {
namespace {

SC_HANDLE ToScHandle(ScHandle handle) {
    return reinterpret_cast<SC_HANDLE>(handle);
}

ScHandle FromScHandle(SC_HANDLE handle) {
    return reinterpret_cast<ScHandle>(handle);
}

// The system defines HKEY_LOCAL_MACHINE sign-extended, so in a 64-bit build it is
// 0xFFFFFFFF80000002, while kHKeyLocalMachine widens to 0x0000000080000002. A plain cast would
// name another key there, hence the mapping; a key handed out by RegOpenKeyExA is simply cast
// back.
HKEY ToHKey(RegKey key) {
    return key == kHKeyLocalMachine ? HKEY_LOCAL_MACHINE : reinterpret_cast<HKEY>(key);
}

// Holds no state, so one instance is enough. The leading :: in the methods is essential: without
// it the name would find the method itself instead of the system call.
class WindowsPortDriverApi final : public PortDriverApi {
  public:
    bool GetVersionExA(OsVersionInfoA* info) override {
        // The system's record is 148 bytes, five 32-bit fields and 128 characters of service pack
        // text, while OsVersionInfoA has the five fields only. The call therefore fills a full
        // local record. The caller must have set the size, which is passed on because the system
        // checks it.
        OSVERSIONINFOA version{};
        version.dwOSVersionInfoSize = info->dwOSVersionInfoSize;
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
        const BOOL succeeded = ::GetVersionExA(&version);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
        info->dwMajorVersion = version.dwMajorVersion;
        info->dwMinorVersion = version.dwMinorVersion;
        info->dwBuildNumber = version.dwBuildNumber;
        info->dwPlatformId = version.dwPlatformId;
        return succeeded != FALSE;
    }

    ScHandle OpenSCManagerA(const char* machineName, const char* databaseName,
                            uint32_t desiredAccess) override {
        return FromScHandle(::OpenSCManagerA(machineName, databaseName, desiredAccess));
    }

    uint32_t GetFullPathNameA(const char* fileName, uint32_t bufferLength, char* buffer) override {
        // The result is passed on unjudged, so the caller has to compare it with bufferLength:
        // with 100 bytes, a 30-character path returns 30, a 120-character one returns 121 and
        // leaves no usable path.
        return ::GetFullPathNameA(fileName, bufferLength, buffer, nullptr);
    }

    // Only whether the file exists matters, so the search handle is closed at
    // once instead of being left open for the life of the process.
    FindHandle FindFirstFileA(const char* fileName) override {
        WIN32_FIND_DATAA found{};
        const HANDLE search = ::FindFirstFileA(fileName, &found);
        if (search == INVALID_HANDLE_VALUE)
            return kInvalidHandleValue;
        ::FindClose(search);
        // Already closed, this value only tells the caller that it differs from
        // kInvalidHandleValue; it must not be used for a further search.
        return reinterpret_cast<FindHandle>(search);
    }

    ScHandle CreateServiceA(ScHandle manager, const char* serviceName, const char* displayName,
                            uint32_t desiredAccess, uint32_t serviceType, uint32_t startType,
                            uint32_t errorControl, const char* binaryPathName,
                            const char* loadOrderGroup, uint32_t* tagId, const char* dependencies,
                            const char* serviceStartName, const char* password) override {
        // DWORD is unsigned long, a different type from uint32_t, so tagId cannot be passed
        // directly and the tag takes a detour through this local.
        DWORD tag = 0;
        const SC_HANDLE service =
            ::CreateServiceA(ToScHandle(manager), serviceName, displayName, desiredAccess,
                             serviceType, startType, errorControl, binaryPathName, loadOrderGroup,
                             tagId ? &tag : nullptr, dependencies, serviceStartName, password);
        if (tagId)
            *tagId = tag;
        return FromScHandle(service);
    }

    int32_t RegOpenKeyExA(RegKey key, const char* subKey, uint32_t options, uint32_t samDesired,
                          RegKey* result) override {
        HKEY opened = nullptr;
        const LONG status = ::RegOpenKeyExA(ToHKey(key), subKey, options, samDesired, &opened);
        // On failure *result keeps its old value, so the caller must look at the status, 0 for
        // success, before using the key.
        if (status == ERROR_SUCCESS)
            *result = reinterpret_cast<RegKey>(opened);
        return status;
    }

    int32_t RegSetValueExA(RegKey key, const char* valueName, uint32_t reserved, uint32_t type,
                           const uint8_t* data, uint32_t dataSize) override {
        return ::RegSetValueExA(ToHKey(key), valueName, reserved, type, data, dataSize);
    }

    bool StartServiceA(ScHandle service, uint32_t numServiceArgs,
                       const char** serviceArgs) override {
        return ::StartServiceA(ToScHandle(service), numServiceArgs, serviceArgs) != FALSE;
    }

    int32_t RegDeleteValueA(RegKey key, const char* valueName) override {
        return ::RegDeleteValueA(ToHKey(key), valueName);
    }

    int32_t RegCloseKey(RegKey key) override {
        return ::RegCloseKey(ToHKey(key));
    }

    bool DeleteService(ScHandle service) override {
        // The system only marks the service for deletion; the entry goes once its open handles are
        // closed and it no longer runs.
        return ::DeleteService(ToScHandle(service)) != FALSE;
    }

    bool CloseServiceHandle(ScHandle handle) override {
        return ::CloseServiceHandle(ToScHandle(handle)) != FALSE;
    }

    uint32_t GetCurrentProcessId() override {
        return ::GetCurrentProcessId();
    }

    int MessageBoxA(void* owner, const char* text, const char* caption, uint32_t type) override {
        return ::MessageBoxA(static_cast<HWND>(owner), text, caption, type);
    }

    void ExitProcess(uint32_t exitCode) override {
        ::ExitProcess(exitCode);
    }
};

} // namespace

// Built on the first call and kept until the process ends; the caller does not own it. The
// non-null result is what makes SystemPortAccess run the installation step.
PortDriverApi* SystemPortDriverApi() {
    static WindowsPortDriverApi api;
    return &api;
}

} // namespace portdriver
