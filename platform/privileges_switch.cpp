#include "platform/privileges_switch.h"

#include <cerrno>
#include <charconv>
#include <cstring>

namespace platform {
namespace {

// The user to become and the group to take.
struct Invoker {
    uint32_t uid = 0;
    uint32_t gid = 0;
    std::optional<UserEntry> entry;
};

struct InvokerSearch {
    std::optional<Invoker> invoker; // none: a root login
    int error = 0;
    std::string step;
};

InvokerSearch Refused(int error, std::string step) {
    return {std::nullopt, error, std::move(step)};
}

// A decimal id as sudo and pkexec write it. 4294967295 stands for "leave as
// it is" in the set-id calls and is no one's id.
std::optional<uint32_t> ParseId(const std::string& text) {
    uint32_t id = 0;
    const char* end = text.data() + text.size();
    const auto parsed = std::from_chars(text.data(), end, id);
    if (text.empty() || parsed.ec != std::errc() || parsed.ptr != end || id == UINT32_MAX)
        return std::nullopt;
    return id;
}

bool IsRootInAnyId(const ProcessIds& ids) {
    return ids.real == 0 || ids.effective == 0 || ids.saved == 0;
}

// sudo names the user and the group; a SUDO_UID of 0 is root asking itself.
InvokerSearch FromSudo(Credentials& system, const std::string& uidText) {
    const auto uid = ParseId(uidText);
    if (!uid)
        return Refused(EINVAL, "SUDO_UID");
    if (*uid == 0)
        return {};
    Invoker invoker{*uid, 0, system.UserById(*uid)};
    if (const auto gidText = system.Environment("SUDO_GID")) {
        const auto gid = ParseId(*gidText);
        if (!gid)
            return Refused(EINVAL, "SUDO_GID");
        invoker.gid = *gid;
    } else if (invoker.entry) {
        invoker.gid = invoker.entry->gid;
    } else {
        return Refused(EINVAL, "SUDO_GID");
    }
    return {invoker, 0, {}};
}

// pkexec names the user only; the group is the user's own.
InvokerSearch FromPkexec(Credentials& system, const std::string& uidText) {
    const auto uid = ParseId(uidText);
    if (!uid)
        return Refused(EINVAL, "PKEXEC_UID");
    if (*uid == 0)
        return {};
    auto entry = system.UserById(*uid);
    if (!entry)
        return Refused(ENOENT, "PKEXEC_UID");
    return {Invoker{*uid, entry->gid, entry}, 0, {}};
}

InvokerSearch FindInvoker(Credentials& system, const ProcessIds& uid) {
    // Root by a set-user-id file: the real user is the one who asked, and the
    // environment is theirs to write, so it names no one.
    if (uid.real != 0) {
        Invoker invoker{uid.real, system.ResGid().real, system.UserById(uid.real)};
        return {invoker, 0, {}};
    }
    if (const auto sudo = system.Environment("SUDO_UID"))
        return FromSudo(system, *sudo);
    if (const auto pkexec = system.Environment("PKEXEC_UID"))
        return FromPkexec(system, *pkexec);
    return {};
}

PrivilegeResult Failure(PrivilegeOutcome outcome, int error, std::string step) {
    PrivilegeResult result;
    result.outcome = outcome;
    result.error = error;
    result.step = std::move(step);
    return result;
}

bool HoldsAnyBut(const std::optional<CapabilitySets>& caps, uint64_t keep) {
    return caps && ((caps->effective | caps->permitted | caps->ambient) & ~keep) != 0;
}

PrivilegeResult KeepOnly(Credentials& system, uint64_t keep, PrivilegeOutcome outcome,
                         uint32_t uid) {
    if (const int error = system.KeepCapabilities(keep))
        return Failure(outcome, error, "capset");
    if (HoldsAnyBut(system.Capabilities(), keep))
        return Failure(outcome, EPERM, "capabilities");
    PrivilegeResult result;
    result.outcome = outcome;
    result.uid = uid;
    return result;
}

bool AllAre(const ProcessIds& ids, uint32_t id) {
    return ids.real == id && ids.effective == id && ids.saved == id;
}

// Groups first (they need root), then the group id, then the user id (after
// which nothing else can be changed), then the proof that no id of root's is
// left to return to and no capability survived.
PrivilegeResult Become(Credentials& system, const Invoker& invoker) {
    constexpr PrivilegeOutcome kOutcome = PrivilegeOutcome::kInvokingUser;
    if (invoker.entry) {
        if (const int error = system.InitGroups(invoker.entry->name, invoker.gid))
            return Failure(kOutcome, error, "initgroups");
    } else if (const int error = system.SetGroups({invoker.gid})) {
        return Failure(kOutcome, error, "setgroups");
    }
    if (const int error = system.SetResGid(invoker.gid))
        return Failure(kOutcome, error, "setresgid");
    if (const int error = system.SetResUid(invoker.uid))
        return Failure(kOutcome, error, "setresuid");
    if (!AllAre(system.ResUid(), invoker.uid))
        return Failure(kOutcome, EPERM, "getresuid");
    if (!AllAre(system.ResGid(), invoker.gid))
        return Failure(kOutcome, EPERM, "getresgid");
    if (HoldsAnyBut(system.Capabilities(), 0))
        return Failure(kOutcome, EPERM, "capabilities");
    PrivilegeResult result;
    result.outcome = kOutcome;
    result.uid = invoker.uid;
    return result;
}

void SetOrUnset(Credentials& system, const char* name, const std::optional<std::string>& value) {
    if (value)
        system.SetEnvironment(name, *value);
    else
        system.UnsetEnvironment(name);
}

// What the user's session needs, as that user sees it: home and names from
// the password database; the X server's cookie where sudo did not pass one
// on; the user's runtime folder (Wayland's socket, the session bus) or none.
// DISPLAY and WAYLAND_DISPLAY stay as they came.
void AdoptEnvironment(Credentials& system, const Invoker& invoker) {
    const auto& entry = invoker.entry;
    SetOrUnset(system, "HOME", entry ? std::optional<std::string>(entry->home) : std::nullopt);
    const auto name = entry ? std::optional<std::string>(entry->name) : std::nullopt;
    SetOrUnset(system, "USER", name);
    SetOrUnset(system, "LOGNAME", name);
    if (entry && !system.Environment("XAUTHORITY")) {
        const std::string cookie = entry->home + "/.Xauthority";
        if (system.Exists(cookie))
            system.SetEnvironment("XAUTHORITY", cookie);
    }
    const std::string runtime = "/run/user/" + std::to_string(invoker.uid);
    SetOrUnset(system, "XDG_RUNTIME_DIR",
               system.Exists(runtime) ? std::optional<std::string>(runtime) : std::nullopt);
}

} // namespace

PrivilegeResult GiveUpPrivileges(Credentials& system) {
    const ProcessIds uid = system.ResUid();
    if (!IsRootInAnyId(uid))
        return KeepOnly(system, 0, PrivilegeOutcome::kUnprivileged, uid.effective);
    const InvokerSearch search = FindInvoker(system, uid);
    if (search.error)
        return Failure(PrivilegeOutcome::kInvokingUser, search.error, search.step);
    if (!search.invoker)
        return KeepOnly(system, kRootFileCapabilities, PrivilegeOutcome::kRootLogin, 0);
    PrivilegeResult result = Become(system, *search.invoker);
    if (!result.Failed())
        AdoptEnvironment(system, *search.invoker);
    return result;
}

std::string DescribeFailure(const PrivilegeResult& result) {
    return result.step + ": " + std::strerror(result.error);
}

} // namespace platform
