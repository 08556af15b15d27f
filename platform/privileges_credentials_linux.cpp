// The credential calls of a Linux process, for GiveUpPrivileges.

#include "platform/privileges_switch.h"

#include <cerrno>
#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Must be given the call's result directly: errno holds the reason only until another call
// overwrites it.
int ErrnoOf(int result) {
    return result == 0 ? 0 : errno;
}

class SystemCredentials final : public Credentials {
  public:
    ProcessIds ResUid() override {
        // Zero is root's id, so if the call failed, Become's comparison with the invoker's nonzero
        // uid would fail instead of passing.
        uid_t real = 0, effective = 0, saved = 0;
        ::getresuid(&real, &effective, &saved);
        return {real, effective, saved};
    }
    ProcessIds ResGid() override {
        gid_t real = 0, effective = 0, saved = 0;
        ::getresgid(&real, &effective, &saved);
        return {real, effective, saved};
    }
    std::optional<UserEntry> UserById(uint32_t uid) override {
        // The entry lies in storage that a later lookup may overwrite, so its strings are copied
        // at once. Null means an unknown user or a failed lookup; both come back as no entry.
        const passwd* entry = ::getpwuid(uid);
        if (!entry)
            return std::nullopt;
        return UserEntry{entry->pw_name, entry->pw_gid, entry->pw_dir ? entry->pw_dir : ""};
    }
    int InitGroups(const std::string& user, uint32_t gid) override {
        return ErrnoOf(::initgroups(user.c_str(), gid));
    }
    int SetGroups(const std::vector<uint32_t>& groups) override {
        // setgroups replaces the whole supplementary list, so the single group Become passes
        // leaves none of root's behind.
        const std::vector<gid_t> ids(groups.begin(), groups.end());
        return ErrnoOf(::setgroups(ids.size(), ids.data()));
    }
    int SetResGid(uint32_t gid) override { return ErrnoOf(::setresgid(gid, gid, gid)); }
    // The saved id changes too; if it stayed 0, the process could switch back to root.
    int SetResUid(uint32_t uid) override { return ErrnoOf(::setresuid(uid, uid, uid)); }
    int KeepCapabilities(uint64_t keep) override { return KeepOnlyCapabilities(keep); }
    std::optional<CapabilitySets> Capabilities() override { return ProcessCapabilities(); }
    std::optional<std::string> Environment(const std::string& name) override {
        const char* value = std::getenv(name.c_str());
        if (!value)
            return std::nullopt;
        return std::string(value);
    }
    void SetEnvironment(const std::string& name, const std::string& value) override {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void UnsetEnvironment(const std::string& name) override { ::unsetenv(name.c_str()); }
    bool Exists(const std::string& path) override {
        struct stat status {};
        // Any failure of stat, a denied path included, counts as absent. AdoptEnvironment asks
        // after Become, so the answer is given with the user's rights.
        return ::stat(path.c_str(), &status) == 0;
    }
};

} // namespace

PrivilegeResult GiveUpSystemPrivileges() {
    SystemCredentials system;
    // Becoming the invoking user does not pass through KeepOnlyCapabilities, which sets the flag
    // itself, so success has to be noted here as well.
    const PrivilegeResult result = GiveUpPrivileges(system);
    if (!result.Failed())
        NoteCapabilitiesGivenUp();
    return result;
}

} // namespace platform
