// Giving up root after the port: the credential calls against a fake that
// behaves as the kernel does (set-id calls change the ids; leaving uid 0 for
// good clears the capabilities), with faults to inject.

#include "platform/privileges_switch.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

using platform::PrivilegeOutcome;
using platform::ProcessIds;

// Root's full set, which the fake starts with.
constexpr uint64_t kAllCapabilities = 0x1ffffffffffULL;

// A process held in memory. The set-id calls change its ids and capabilities, while the log keeps
// their order, so a test can check both the final state and the way to it. Lookups of users,
// variables and paths are not logged, which keeps the expected lists to the calls that read or
// change credentials.
class FakeCredentials final : public platform::Credentials {
  public:
    // Real, effective and saved id, in that order; a new fake is root in all three.
    ProcessIds uid{0, 0, 0};
    ProcessIds gid{0, 0, 0};
    uint64_t capabilities = kAllCapabilities;
    // Keyed by user id; an entry holds the name, the user's own group and the home folder.
    std::map<uint32_t, platform::UserEntry> users;
    std::map<std::string, std::string> environment;
    std::set<std::string> paths;
    std::vector<std::string> log; // the calls, in order

    // Faults: a call refused, or one that answers 0 but leaves a way back.
    std::map<std::string, int> refuse; // "setresuid" -> EPERM
    // With one of these faults the call reports success, so only reading the state back can reveal
    // it.
    bool savedUidStaysRoot = false;
    bool savedGidStaysRoot = false;
    bool capabilitiesSurvive = false;

    ProcessIds ResUid() override {
        log.push_back("getresuid");
        return uid;
    }
    ProcessIds ResGid() override {
        log.push_back("getresgid");
        return gid;
    }
    std::optional<platform::UserEntry> UserById(uint32_t id) override {
        const auto found = users.find(id);
        if (found == users.end())
            return std::nullopt;
        return found->second;
    }
    // Only logged: the fake keeps no list of supplementary groups, so tests judge this call by its
    // arguments and its place in the log.
    int InitGroups(const std::string& user, uint32_t group) override {
        return Call("initgroups " + user + " " + std::to_string(group), "initgroups");
    }
    int SetGroups(const std::vector<uint32_t>& groups) override {
        std::string call = "setgroups";
        for (const uint32_t group : groups)
            call += " " + std::to_string(group);
        return Call(call, "setgroups");
    }
    int SetResGid(uint32_t id) override {
        // A refused call returns before the ids change, as a failed system call would.
        if (const int error = Call("setresgid " + std::to_string(id), "setresgid"))
            return error;
        gid = {id, id, savedGidStaysRoot ? 0u : id};
        return 0;
    }
    int SetResUid(uint32_t id) override {
        if (const int error = Call("setresuid " + std::to_string(id), "setresuid"))
            return error;
        // With the fault, setting 1000 leaves {1000, 1000, 0}. The saved id is still root's, so
        // the capabilities stay too.
        uid = {id, id, savedUidStaysRoot ? 0u : id};
        // The kernel clears the capabilities once no id is root's any more.
        if (uid.real && uid.effective && uid.saved && !capabilitiesSurvive)
            capabilities = 0;
        return 0;
    }
    // The log holds the mask in plain hexadecimal, such as "keep capabilities 0xf", but the fault
    // is looked up under "capset".
    int KeepCapabilities(uint64_t keep) override {
        char text[32];
        std::snprintf(text, sizeof text, "keep capabilities 0x%llx",
                      static_cast<unsigned long long>(keep));
        if (const int error = Call(text, "capset"))
            return error;
        // Can only take capabilities away; a bit that is not held is not gained by asking to keep
        // it.
        if (!capabilitiesSurvive)
            capabilities &= keep;
        return 0;
    }
    std::optional<platform::CapabilitySets> Capabilities() override {
        log.push_back("capabilities");
        platform::CapabilitySets sets;
        sets.permitted = sets.effective = capabilities;
        // Stays full whatever is dropped, so the code under test must not take a full bounding set
        // for a failure.
        sets.bounding = kAllCapabilities;
        return sets;
    }
    // An unset variable gives no value, which differs from one set to an empty string.
    std::optional<std::string> Environment(const std::string& name) override {
        const auto found = environment.find(name);
        if (found == environment.end())
            return std::nullopt;
        return found->second;
    }
    void SetEnvironment(const std::string& name, const std::string& value) override {
        environment[name] = value;
    }
    void UnsetEnvironment(const std::string& name) override { environment.erase(name); }
    bool Exists(const std::string& path) override { return paths.count(path) != 0; }

  private:
    int Call(const std::string& call, const std::string& name) {
        // Logged before the fault is looked up, so a refused call is still the last entry of the
        // log.
        log.push_back(call);
        const auto refused = refuse.find(name);
        return refused == refuse.end() ? 0 : refused->second;
    }
};

// Root through sudo from alice's X session: what sudo keeps and sets.
FakeCredentials SudoFromAlice() {
    // SUDO_GID is 1001 while alice's entry says 1000, so a test can tell which of the two was
    // used. HOME, USER and XDG_RUNTIME_DIR are root's and must not survive the switch.
    FakeCredentials system;
    system.users[1000] = {"alice", 1000, "/home/alice"};
    system.environment = {{"SUDO_UID", "1000"},
                          {"SUDO_GID", "1001"},
                          {"SUDO_USER", "alice"},
                          {"HOME", "/root"},
                          {"USER", "root"},
                          {"LOGNAME", "root"},
                          {"DISPLAY", ":0"},
                          {"WAYLAND_DISPLAY", "wayland-0"},
                          {"XDG_RUNTIME_DIR", "/run/user/0"}};
    system.paths = {"/home/alice/.Xauthority", "/run/user/1000"};
    return system;
}

TEST(GiveUpPrivileges, SudoBecomesTheUserGroupsThenGidThenUidThenChecksNoWayBack) {
    FakeCredentials system = SudoFromAlice();
    const platform::PrivilegeResult result = platform::GiveUpPrivileges(system);
    ASSERT_FALSE(result.Failed()) << platform::DescribeFailure(result);
    EXPECT_EQ(result.outcome, PrivilegeOutcome::kInvokingUser);
    EXPECT_EQ(result.uid, 1000u);
    // SUDO_GID is the group sudo was asked from, not the password entry's.
    const std::vector<std::string> expected = {
        "getresuid", "initgroups alice 1001", "setresgid 1001", "setresuid 1000", "getresuid",
        "getresgid", "capabilities"};
    EXPECT_EQ(system.log, expected);
    EXPECT_EQ(system.uid, (ProcessIds{1000, 1000, 1000}));
    EXPECT_EQ(system.gid, (ProcessIds{1001, 1001, 1001}));
    EXPECT_EQ(system.capabilities, 0u);
}

// One row describes how the environment and the files differ from alice's usual sudo session, and
// what must be left after the switch.
struct EnvironmentCase {
    const char* name;
    std::map<std::string, std::string> changes;  // over SudoFromAlice's environment
    std::set<std::string> missing;               // variables sudo did not pass on
    std::set<std::string> paths;                 // what exists
    std::map<std::string, std::string> expected; // afterwards
    std::set<std::string> unset;                 // afterwards
};

class UserEnvironment : public testing::TestWithParam<EnvironmentCase> {};

TEST_P(UserEnvironment, IsTheUsersOwnWithTheDisplayKept) {
    const EnvironmentCase& c = GetParam();
    FakeCredentials system = SudoFromAlice();
    for (const auto& [name, value] : c.changes)
        system.environment[name] = value;
    for (const std::string& name : c.missing)
        system.environment.erase(name);
    // Replaces the default paths altogether, so an empty set means that neither the cookie nor the
    // runtime folder exists.
    system.paths = c.paths;
    ASSERT_FALSE(platform::GiveUpPrivileges(system).Failed());
    for (const auto& [name, value] : c.expected)
        EXPECT_EQ(system.Environment(name), value) << name;
    for (const std::string& name : c.unset)
        EXPECT_FALSE(system.Environment(name)) << name << " = " << *system.Environment(name);
}

// A cookie path that sudo passed on wins over the one in the home folder. Without one, XAUTHORITY
// is set only if the home folder's file exists. XDG_RUNTIME_DIR is either moved to the user's own
// folder or removed, never left at root's. The display variables pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, UserEnvironment,
    testing::Values(EnvironmentCase{"CookieAndRuntimeFolderFound",
                                    {},
                                    {},
                                    {"/home/alice/.Xauthority", "/run/user/1000"},
                                    {{"HOME", "/home/alice"},
                                     {"USER", "alice"},
                                     {"LOGNAME", "alice"},
                                     {"XAUTHORITY", "/home/alice/.Xauthority"},
                                     {"XDG_RUNTIME_DIR", "/run/user/1000"},
                                     {"DISPLAY", ":0"},
                                     {"WAYLAND_DISPLAY", "wayland-0"}},
                                    {}},
                    EnvironmentCase{"TheCookieSudoPassedOnStays",
                                    {{"XAUTHORITY", "/tmp/xauth-alice"}},
                                    {},
                                    {"/home/alice/.Xauthority"},
                                    {{"XAUTHORITY", "/tmp/xauth-alice"}, {"HOME", "/home/alice"}},
                                    {"XDG_RUNTIME_DIR"}}, // root's folder is no use to alice
                    EnvironmentCase{"NoCookieNoRuntimeFolder",
                                    {},
                                    {"XDG_RUNTIME_DIR"},
                                    {},
                                    {{"HOME", "/home/alice"}, {"DISPLAY", ":0"}},
                                    {"XAUTHORITY", "XDG_RUNTIME_DIR"}}),
    [](const testing::TestParamInfo<EnvironmentCase>& param) {
        // Becomes part of the test's name, so the names in the table must be unique and made of
        // letters and digits.
        return std::string(param.param.name);
    });

TEST(GiveUpPrivileges, PkexecNamesTheUserAndTheGroupIsTheUsersOwn) {
    FakeCredentials system;
    system.users[1000] = {"alice", 1000, "/home/alice"};
    // PKEXEC_UID names a user but no group, so the group has to come from the password entry:
    // 1000.
    system.environment = {{"PKEXEC_UID", "1000"}, {"HOME", "/root"}};
    const platform::PrivilegeResult result = platform::GiveUpPrivileges(system);
    ASSERT_FALSE(result.Failed()) << platform::DescribeFailure(result);
    EXPECT_EQ(result.outcome, PrivilegeOutcome::kInvokingUser);
    EXPECT_EQ(system.uid, (ProcessIds{1000, 1000, 1000}));
    EXPECT_EQ(system.gid, (ProcessIds{1000, 1000, 1000}));
    // Entry 0 is the first getresuid; the groups are the first change made.
    EXPECT_EQ(system.log[1], "initgroups alice 1000");
    EXPECT_EQ(system.Environment("HOME"), "/home/alice");
}

TEST(GiveUpPrivileges, AUserWithoutPasswordEntryGetsOnlyTheirGroupAndNoRootHome) {
    FakeCredentials system = SudoFromAlice();
    // With no entry there is no name for initgroups, so setgroups gets the one group known,
    // SUDO_GID's 1001. HOME and USER are removed, since leaving them would point the user at
    // root's.
    system.users.clear();
    const platform::PrivilegeResult result = platform::GiveUpPrivileges(system);
    ASSERT_FALSE(result.Failed()) << platform::DescribeFailure(result);
    EXPECT_EQ(system.log[1], "setgroups 1001");
    EXPECT_EQ(system.uid, (ProcessIds{1000, 1000, 1000}));
    EXPECT_FALSE(system.Environment("HOME"));
    EXPECT_FALSE(system.Environment("USER"));
}

// Root by a set-user-id file: the environment is the caller's to write, so a
// planted SUDO_UID=0 must not turn the run into a root login.
TEST(GiveUpPrivileges, ASetUserIdRunBecomesTheRealUserWhateverTheEnvironmentSays) {
    FakeCredentials system;
    // Real id 1000 with effective and saved id 0: the real id is the one thing here that tells who
    // started the program.
    system.uid = {1000, 0, 0};
    system.gid = {1000, 1000, 1000};
    system.users[1000] = {"alice", 1000, "/home/alice"};
    system.environment = {{"SUDO_UID", "0"}};
    const platform::PrivilegeResult result = platform::GiveUpPrivileges(system);
    ASSERT_FALSE(result.Failed()) << platform::DescribeFailure(result);
    EXPECT_EQ(result.outcome, PrivilegeOutcome::kInvokingUser);
    EXPECT_EQ(system.uid, (ProcessIds{1000, 1000, 1000}));
    EXPECT_EQ(system.capabilities, 0u);
}

// Environments that lead to a root login: no invoking user named, or one named whose id is 0.
struct RootLoginCase {
    const char* name;
    std::map<std::string, std::string> environment;
};

class RootLogin : public testing::TestWithParam<RootLoginCase> {};

TEST_P(RootLogin, KeepsUidZeroAndTheFileCapabilitiesOnly) {
    FakeCredentials system;
    system.environment = GetParam().environment;
    system.environment["HOME"] = "/root";
    const platform::PrivilegeResult result = platform::GiveUpPrivileges(system);
    ASSERT_FALSE(result.Failed()) << platform::DescribeFailure(result);
    EXPECT_EQ(result.outcome, PrivilegeOutcome::kRootLogin);
    EXPECT_EQ(result.uid, 0u);
    // No set-id call and no group call: the ids stay as they are and only the capabilities are cut
    // down, then read back. The mask 0xf keeps bits 0 to 3.
    EXPECT_EQ(system.log,
              (std::vector<std::string>{"getresuid", "keep capabilities 0xf", "capabilities"}));
    EXPECT_EQ(system.capabilities, platform::kRootFileCapabilities);
    // Bit 17 is outside that mask, so direct port access is gone even though the user id is still
    // 0.
    EXPECT_EQ((system.capabilities >> 17) & 1u, 0u); // CAP_SYS_RAWIO
    EXPECT_EQ(system.Environment("HOME"), "/root");
}

INSTANTIATE_TEST_SUITE_P(Table, RootLogin,
                         testing::Values(RootLoginCase{"NoInvokingUser", {}},
                                         RootLoginCase{"SudoFromRoot",
                                                       {{"SUDO_UID", "0"}, {"SUDO_GID", "0"}}},
                                         RootLoginCase{"PkexecFromRoot", {{"PKEXEC_UID", "0"}}}),
                         [](const testing::TestParamInfo<RootLoginCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(GiveUpPrivileges, AnOrdinaryUserKeepsNoCapabilityAndChangesNoId) {
    FakeCredentials system;
    system.uid = system.gid = {1000, 1000, 1000};
    // A process can hold a capability without being root, so this path must drop it as well.
    system.capabilities = 1u << 17; // CAP_SYS_RAWIO from a file capability
    // Must have no effect, because the process is not root in any id: the outcome is neither a
    // root login nor a switch of user.
    system.environment = {{"SUDO_UID", "0"}};
    const platform::PrivilegeResult result = platform::GiveUpPrivileges(system);
    ASSERT_FALSE(result.Failed());
    EXPECT_EQ(result.outcome, PrivilegeOutcome::kUnprivileged);
    EXPECT_EQ(system.log,
              (std::vector<std::string>{"getresuid", "keep capabilities 0x0", "capabilities"}));
    EXPECT_EQ(system.capabilities, 0u);
}

// One fault with the error, the step and the last logged call it must lead to. The step is the
// name of a call or, for a bad variable, the name of that variable.
struct FaultCase {
    const char* name;
    void (*inject)(FakeCredentials&);
    int error;
    const char* step;
    const char* lastCall; // nothing after it changes the process
};

class SwitchFault : public testing::TestWithParam<FaultCase> {};

TEST_P(SwitchFault, IsAFailureThatNamesTheStepAndLeavesTheEnvironment) {
    const FaultCase& c = GetParam();
    FakeCredentials system = SudoFromAlice();
    c.inject(system);
    const platform::PrivilegeResult result = platform::GiveUpPrivileges(system);
    EXPECT_TRUE(result.Failed());
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.step, c.step);
    ASSERT_FALSE(system.log.empty());
    // Proves that the switch stops at the fault. With setresgid refused, for example, no setresuid
    // follows.
    EXPECT_EQ(system.log.back(), c.lastCall);
    // Still root's value even when the very last check fails, so the environment may be rewritten
    // only after all the checks have passed.
    EXPECT_EQ(system.Environment("HOME"), "/root");
}

// The refused calls report their own error. The three that leave a way back report EPERM from the
// reading that found it. A bad id variable ends the run after the first getresuid, before anything
// has changed. 4294967295 is a number but not a usable id: as a 32-bit value it is -1, which
// setresuid takes as "leave this id alone".
INSTANTIATE_TEST_SUITE_P(
    Table, SwitchFault,
    testing::Values(
        FaultCase{"GroupsRefused", [](FakeCredentials& s) { s.refuse["initgroups"] = EPERM; },
                  EPERM, "initgroups", "initgroups alice 1001"},
        FaultCase{"GidRefused", [](FakeCredentials& s) { s.refuse["setresgid"] = EPERM; }, EPERM,
                  "setresgid", "setresgid 1001"},
        FaultCase{"UidRefused", [](FakeCredentials& s) { s.refuse["setresuid"] = EAGAIN; }, EAGAIN,
                  "setresuid", "setresuid 1000"},
        FaultCase{"SavedUidLeftAsRoot", [](FakeCredentials& s) { s.savedUidStaysRoot = true; },
                  EPERM, "getresuid", "getresuid"},
        FaultCase{"SavedGidLeftAsRoot", [](FakeCredentials& s) { s.savedGidStaysRoot = true; },
                  EPERM, "getresgid", "getresgid"},
        FaultCase{"CapabilitiesLeft", [](FakeCredentials& s) { s.capabilitiesSurvive = true; },
                  EPERM, "capabilities", "capabilities"},
        FaultCase{"SudoUidNotANumber",
                  [](FakeCredentials& s) { s.environment["SUDO_UID"] = "alice"; }, EINVAL,
                  "SUDO_UID", "getresuid"},
        FaultCase{"SudoUidNegative", [](FakeCredentials& s) { s.environment["SUDO_UID"] = "-1"; },
                  EINVAL, "SUDO_UID", "getresuid"},
        FaultCase{"SudoUidNoOnesId",
                  [](FakeCredentials& s) { s.environment["SUDO_UID"] = "4294967295"; }, EINVAL,
                  "SUDO_UID", "getresuid"},
        FaultCase{"SudoGidNotANumber",
                  [](FakeCredentials& s) { s.environment["SUDO_GID"] = "10x"; }, EINVAL, "SUDO_GID",
                  "getresuid"},
        FaultCase{"PkexecUserUnknown",
                  [](FakeCredentials& s) {
                      // SUDO_UID has to go so that PKEXEC_UID decides. Id 4242 has no password
                      // entry, and pkexec gives no group to fall back on, so this is ENOENT,
                      // whereas a sudo user without an entry is still accepted.
                      s.environment.erase("SUDO_UID");
                      s.environment["PKEXEC_UID"] = "4242";
                  },
                  ENOENT, "PKEXEC_UID", "getresuid"}),
    [](const testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

TEST(GiveUpPrivileges, ARootLoginWhoseCapabilitiesCannotBeLimitedIsAFailure) {
    FakeCredentials system;
    // The ids are 0 and the environment is empty, so this run takes the root login path, where
    // limiting the capabilities is the one change made and its refusal must not be passed over.
    system.refuse["capset"] = EPERM;
    const platform::PrivilegeResult result = platform::GiveUpPrivileges(system);
    EXPECT_TRUE(result.Failed());
    EXPECT_EQ(platform::DescribeFailure(result), "capset: Operation not permitted");
}

} // namespace
