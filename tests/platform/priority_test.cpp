/*
 * Checks that priority calls reach the control installed last and, outside Windows, how a class
 * and a thread priority together become a Linux scheduling policy. Controls nest by scope: leaving
 * one puts the control before it back.
 */
#include "platform/priority.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include "platform/priority_linux.h"

#include <sched.h>
#endif

using namespace platform;
using Kind = PriorityCall::Kind;

TEST(Priority, CallsGoToTheInstalledControlUntilItIsRemoved) {
    RecordingPriorityControl outer;
    RecordingPriorityControl inner;
    {
        ScopedPriorityControl useOuter(outer);
        {
            ScopedPriorityControl useInner(inner);
            SetPriorityClass(kHighPriorityClass);
            SetThreadPriority(kThreadPriorityTimeCritical);
        }
        SetThreadPriority(kThreadPriorityNormal);
    }
    // The call made after the inner scope ended is missing here and appears in the outer record
    // instead.
    EXPECT_EQ(inner.Calls(),
              (std::vector<PriorityCall>{{Kind::kProcessClass, 0x80}, {Kind::kThread, 15}}));
    EXPECT_EQ(outer.Calls(), (std::vector<PriorityCall>{{Kind::kThread, 0}}));
    EXPECT_EQ(InstallPriorityControl(nullptr), &SystemPriorityControl());
}

#ifndef _WIN32
struct SchedulingCase {
    uint32_t priorityClass;
    int threadPriority;
    int policy;
    // Relative, because the lowest SCHED_FIFO priority is asked of the system.
    int levelAboveLowest; // for SCHED_FIFO
};

class LinuxSchedulingTable : public testing::TestWithParam<SchedulingCase> {};

TEST_P(LinuxSchedulingTable, MapsClassAndThreadPriority) {
    const SchedulingCase& c = GetParam();
    const auto scheduling = SchedulingFor(c.priorityClass, c.threadPriority);
    EXPECT_EQ(scheduling.policy, c.policy);
    // Linux accepts only static priority 0 for SCHED_OTHER.
    if (c.policy == SCHED_FIFO)
        EXPECT_EQ(scheduling.priority, sched_get_priority_min(SCHED_FIFO) + c.levelAboveLowest);
    else
        EXPECT_EQ(scheduling.priority, 0);
}

// A time-critical thread or the realtime class is enough for SCHED_FIFO; only both together give
// the level above the lowest.
INSTANTIATE_TEST_SUITE_P(
    Table, LinuxSchedulingTable,
    testing::Values(
        SchedulingCase{kNormalPriorityClass, kThreadPriorityNormal, SCHED_OTHER, 0},
        SchedulingCase{kHighPriorityClass, kThreadPriorityNormal, SCHED_OTHER, 0},
        SchedulingCase{kNormalPriorityClass, kThreadPriorityTimeCritical, SCHED_FIFO, 0},
        SchedulingCase{kHighPriorityClass, kThreadPriorityTimeCritical, SCHED_FIFO, 0},
        SchedulingCase{kRealtimePriorityClass, kThreadPriorityNormal, SCHED_FIFO, 0},
        SchedulingCase{kRealtimePriorityClass, kThreadPriorityTimeCritical, SCHED_FIFO, 1}));
#endif
