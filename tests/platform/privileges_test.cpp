#include "platform/privileges.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* kRootStatus = "Name:\tzephtora\n"
                                    "Umask:\t0022\n"
                                    "CapInh:\t0000000000000000\n"
                                    "CapPrm:\t000001ffffffffff\n"
                                    "CapEff:\t000001ffffffffff\n"
                                    "CapBnd:\t000001ffffffffff\n"
                                    "CapAmb:\t0000000000000000\n"
                                    "NoNewPrivs:\t0\n";

TEST(CapabilitySets, AreReadFromTheStatusText) {
    const auto root = platform::ParseCapabilitySets(kRootStatus);
    ASSERT_TRUE(root);
    EXPECT_EQ(*root, (platform::CapabilitySets{0, 0x1ffffffffff, 0x1ffffffffff, 0x1ffffffffff, 0}));
    // The file-capability binary the old advice made: CAP_SYS_RAWIO effective.
    const auto rawio = platform::ParseCapabilitySets("CapInh:\t0\nCapPrm:\t0000000000020000\n"
                                                     "CapEff:\t0000000000020000\n");
    ASSERT_TRUE(rawio);
    EXPECT_EQ(rawio->effective, 0x20000u);
    EXPECT_FALSE(platform::ParseCapabilitySets("Name:\tx\nXCapEff:\t1\n"));
}

// In a child process, so that the test program keeps what it has: after the
// drop /proc/self/status shows every set empty (the bounding set too where
// the process was allowed to empty it, as root is).
TEST(DropAllCapabilities, LeavesEverySetEmpty) {
    const auto before = platform::ProcessCapabilities();
    ASSERT_TRUE(before);
    const bool mayEmptyBounding = (before->effective >> 8) & 1u; // CAP_SETPCAP
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (platform::DropAllCapabilities() != 0)
            ::_exit(2);
        const auto after = platform::ProcessCapabilities();
        if (!after)
            ::_exit(3);
        const bool empty = after->inheritable == 0 && after->permitted == 0 &&
                           after->effective == 0 && after->ambient == 0 &&
                           (!mayEmptyBounding || after->bounding == 0);
        ::_exit(empty ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
