#pragma once
// Root for the port only. A run started through sudo or pkexec has taken what
// only root can take (the I/O permission, or the opened /dev/parportN) and
// then becomes the user who asked, for good: supplementary groups, gid, uid,
// checked so that no way back remains, and the environment that user's
// session needs (HOME, USER, LOGNAME, the X authority, the runtime folder).
// Every file it writes afterwards is that user's. A root login has no one to
// become: it keeps uid 0 and the capabilities that reach files, and loses
// the rest (CAP_SYS_RAWIO with them). Anyone else gives up whatever
// capabilities the process holds.
//
// The calls go through Credentials, so that a test can watch their order.

#include "platform/privileges.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// CAP_CHOWN, CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH and CAP_FOWNER: what a
// root login keeps so that it can still read and write its files wherever
// they are (a configuration in a folder another user owns) and keep their
// owners.
inline constexpr uint64_t kRootFileCapabilities = 0xF;

struct ProcessIds {
    uint32_t real = 0;
    uint32_t effective = 0;
    uint32_t saved = 0;
    bool operator==(const ProcessIds&) const = default;
};

// A user as the password database gives it.
struct UserEntry {
    std::string name;
    uint32_t gid = 0;
    std::string home;
};

// The credential calls of the process; the system's own, or a fake.
class Credentials {
  public:
    virtual ~Credentials() = default;
    virtual ProcessIds ResUid() = 0; // getresuid
    virtual ProcessIds ResGid() = 0; // getresgid
    virtual std::optional<UserEntry> UserById(uint32_t uid) = 0;
    // Each returns 0 or the errno of the refusal.
    virtual int InitGroups(const std::string& user, uint32_t gid) = 0;
    virtual int SetGroups(const std::vector<uint32_t>& groups) = 0;
    virtual int SetResGid(uint32_t gid) = 0; // real, effective and saved
    virtual int SetResUid(uint32_t uid) = 0; // real, effective and saved
    // Every capability but those in keep is given up (see KeepOnlyCapabilities).
    virtual int KeepCapabilities(uint64_t keep) = 0;
    virtual std::optional<CapabilitySets> Capabilities() = 0;
    virtual std::optional<std::string> Environment(const std::string& name) = 0;
    virtual void SetEnvironment(const std::string& name, const std::string& value) = 0;
    virtual void UnsetEnvironment(const std::string& name) = 0;
    virtual bool Exists(const std::string& path) = 0;
};

enum class PrivilegeOutcome {
    kUnprivileged, // not root: no capability is left (there may have been none)
    kInvokingUser, // root through sudo or pkexec: now that user, for good
    kRootLogin,    // root with no one to become: uid 0, the file capabilities only
};

struct PrivilegeResult {
    PrivilegeOutcome outcome = PrivilegeOutcome::kUnprivileged;
    uint32_t uid = 0; // the user the process now is
    int error = 0;    // errno of the step that failed; 0 when none did
    std::string step; // that step: "setresuid", "getresuid", "SUDO_UID", ...

    bool Failed() const { return error != 0; }
};

// Gives up what the port needed, as above. Call it once the port is granted
// (or none is), before anything the user controls is loaded, while the
// process has no other thread. A failure leaves the process to be ended: it
// must not go on with root's rights.
PrivilegeResult GiveUpPrivileges(Credentials& system);

// The same through the system's own calls; CapabilitiesGivenUp() answers
// true after it succeeded.
PrivilegeResult GiveUpSystemPrivileges();

// "setresuid: Operation not permitted".
std::string DescribeFailure(const PrivilegeResult& result);

} // namespace platform
