/*
 * Checks event objects through zero, finite and infinite waits. The first argument of
 * CreateEventObject selects manual reset and the second the initial state. A successful wait uses
 * up the signal of an auto-reset event but leaves a manual-reset one signalled until ResetEvent.
 */
#include "platform/event.h"

#include <gtest/gtest.h>
#include <thread>

using namespace platform;

TEST(Event, AutoResetReleasesOneWaitThenIsUnsignalled) {
    EventHandle event = CreateEventObject(false, true);
    EXPECT_EQ(WaitForSingleObject(event, 0), kWaitObject0);
    EXPECT_EQ(WaitForSingleObject(event, 0), kWaitTimeout);
    SetEvent(event);
    SetEvent(event); // signals do not add up
    EXPECT_EQ(WaitForSingleObject(event, 0), kWaitObject0);
    EXPECT_EQ(WaitForSingleObject(event, 0), kWaitTimeout);
}

TEST(Event, ManualResetStaysSignalledUntilReset) {
    EventHandle event = CreateEventObject(true, false);
    EXPECT_EQ(WaitForSingleObject(event, 0), kWaitTimeout);
    SetEvent(event);
    EXPECT_EQ(WaitForSingleObject(event, 0), kWaitObject0);
    EXPECT_EQ(WaitForSingleObject(event, 5), kWaitObject0);
    ResetEvent(event);
    EXPECT_EQ(WaitForSingleObject(event, 0), kWaitTimeout);
}

TEST(Event, FiniteWaitTimesOut) {
    EventHandle event = CreateEventObject(false, false);
    EXPECT_EQ(WaitForSingleObject(event, 2), kWaitTimeout);
}

TEST(Event, InfiniteWaitIsReleasedByAnotherThread) {
    EventHandle event = CreateEventObject(false, false);
    // The setter may signal before or after the wait begins; either order passes, because the
    // signal is kept until a wait takes it.
    std::thread setter([&] { SetEvent(event); });
    EXPECT_EQ(WaitForSingleObject(event, kInfinite), kWaitObject0);
    setter.join();
    // The infinite wait has already used up the one signal.
    EXPECT_EQ(WaitForSingleObject(event, 0), kWaitTimeout);
}

TEST(Event, NullHandleFailsAndIsIgnoredBySetAndReset) {
    EventHandle none;
    SetEvent(none);
    ResetEvent(none);
    EXPECT_EQ(WaitForSingleObject(none, 0), kWaitFailed);
}
