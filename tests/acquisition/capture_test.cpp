#include "acquisition/sweep.h"
#include "acquisition/sweep_settings.h"
#include "capture_fixture.h"
#include "support/start_taken_latch.h"

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using platform::PortAccess;
using platform::PriorityCall;
using Kind = PriorityCall::Kind;

namespace {

bool IsSet(const platform::EventHandle& event) {
    return platform::WaitForSingleObject(event, 0) == platform::kWaitObject0;
}

} // namespace

// The order of one sweep's steps, as seen from the port, the priority calls
// and the notification, all on the sweeping thread.
TEST_F(CaptureTest, SweepRunsItsStepsInOrder) {
    FreeRunning(2, 1);
    m_port.Script(kDataPort, {7, 8});
    std::vector<std::string> journal;
    bool idleSetDuringSweep = false;
    m_port.m_onAccess = [&](const PortAccess& access) {
        journal.push_back(ToString(access));
        idleSetDuringSweep |= IsSet(m_doc.m_hIdleEvent);
    };
    m_priorities.m_onCall = [&](const PriorityCall& call) {
        journal.push_back((call.kind == Kind::kThread ? "thread " : "class ") +
                          std::to_string(call.value));
    };
    m_counter.m_onPost = [&] {
        journal.push_back(IsSet(m_doc.m_hIdleEvent) ? "post, idle" : "post");
    };

    EXPECT_EQ(RunSweep(m_doc), SweepEnd::kCompleted);

    EXPECT_EQ(journal, (std::vector<std::string>{"thread 15", "W 37A FF", "W 37A FE", "R 378 07",
                                                 "W 37A FF", "W 37A FE", "R 378 08", "W 37A FF",
                                                 "class 32", "thread 0", "post"}));
    EXPECT_FALSE(idleSetDuringSweep);
    EXPECT_TRUE(IsSet(m_doc.m_hIdleEvent));
    auto samples = m_doc.m_Samples.Lock();
    EXPECT_EQ(samples[0], 7);
    EXPECT_EQ(samples[1], 8);
    EXPECT_EQ(samples.count(), 2u); // the published sweep knows its length
    EXPECT_EQ(samples.generation(), 1u);
}

TEST_F(CaptureTest, PublishedSweepKeepsTheLengthItWasCapturedWith) {
    FreeRunning(3, 1);
    RunSweep(m_doc);
    m_doc.m_nSampleCount = 5; // changed after the sweep: the published one stays 3 long
    EXPECT_EQ(m_doc.m_Samples.Lock().count(), 3u);
    RunSweep(m_doc);
    m_doc.m_nSampleCount = 0; // an empty sweep publishes nothing
    RunSweep(m_doc);
    const auto samples = m_doc.m_Samples.Lock();
    EXPECT_EQ(samples.count(), 5u);
    EXPECT_EQ(samples.generation(), 2u);
}

TEST_F(CaptureTest, HighPriorityClassIsRaisedOnlyWhenTheFlagIsSet) {
    FreeRunning(1, 1);
    const std::vector<PriorityCall> normal{
        {Kind::kThread, 15}, {Kind::kProcessClass, 0x20}, {Kind::kThread, 0}};
    RunSweep(m_doc);
    EXPECT_EQ(m_priorities.Calls(), normal);

    m_priorities.Clear();
    m_doc.m_bHighPriorityClass = 1;
    RunSweep(m_doc);
    std::vector<PriorityCall> raised{{Kind::kProcessClass, 0x80}};
    raised.insert(raised.end(), normal.begin(), normal.end());
    EXPECT_EQ(m_priorities.Calls(), raised);
}

struct ModeCase {
    int32_t mode;
    std::size_t dataReads;
    std::size_t statusReads;
};

class TriggerModes : public CaptureTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(TriggerModes, OnlyModes1And2Search) {
    FreeRunning(2, 1);
    m_doc.m_nTriggerMode = GetParam().mode;
    m_port.SetDefaultRead(kDataPort, 128);    // above the level: a software search never fires
    m_port.SetDefaultRead(kStatusPort, 0x40); // ACK held high: nor does a hardware search
    RunSweep(m_doc);
    EXPECT_EQ(Reads(kDataPort), GetParam().dataReads);
    EXPECT_EQ(Reads(kStatusPort), GetParam().statusReads);
    EXPECT_EQ(m_counter.Count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, TriggerModes,
                         testing::Values(ModeCase{0, 2, 0}, ModeCase{1, 3 * 2 + 2, 0},
                                         ModeCase{2, 2, 9 * 2 * 2}, ModeCase{3, 2, 0},
                                         ModeCase{-1, 2, 0}, ModeCase{0x7FFFFFFF, 2, 0}));

TEST_F(CaptureTest, EmptySweepSettlesStoresNothingAndIsStillReported) {
    m_doc.m_Samples.Lock()[0] = 99;
    m_doc.m_nSampleCount = 0;
    m_doc.m_nTriggerMode = 1;
    g_nWaitCycles = 2;
    RunSweep(m_doc);
    // two settling runs: the search's and the sweep's
    EXPECT_EQ(m_port.Log(), std::vector<PortAccess>(4, platform::PortWrite(kControlPort, 0xFF)));
    EXPECT_EQ(m_doc.m_Samples.Lock()[0], 99);
    EXPECT_EQ(m_counter.Count(), 1);
}

TEST_F(CaptureTest, SettingsChangedDuringASweepWaitForTheNext) {
    FreeRunning(2, 1);
    m_port.m_onAccess = [&](const PortAccess&) {
        m_doc.m_nSampleCount = 50;
        m_doc.m_nTriggerMode = 2;
        g_nWaitCycles = 4;
    };
    RunSweep(m_doc);
    EXPECT_EQ(Reads(kDataPort), 2u);
    EXPECT_EQ(Reads(kStatusPort), 0u);
    EXPECT_EQ(m_port.Count(platform::PortWrite(kControlPort, 0xFE)), 2u);
}

TEST_F(CaptureTest, SampleCountIsCappedAtTheBufferCapacity) {
    m_doc.m_nSampleCount = 20'000'000;
    EXPECT_EQ(CopySweepSettings(m_doc).nSampleCount, SampleBuffer::kCapacity);
}

TEST_F(CaptureTest, ViewSeesOnlyCompletedSweeps) {
    FreeRunning(4, 1);
    m_port.Script(kDataPort, {1, 1, 1, 1, 2, 2, 2, 2});
    RunSweep(m_doc);
    std::vector<uint8_t> seenDuringSecondSweep;
    m_port.m_onAccess = [&](const PortAccess& access) {
        if (access.kind == PortAccess::Kind::kRead && access.value == 2 &&
            seenDuringSecondSweep.empty()) {
            auto samples = m_doc.m_Samples.Lock();
            seenDuringSecondSweep.assign(samples.data(), samples.data() + 4);
        }
    };
    RunSweep(m_doc);
    EXPECT_EQ(seenDuringSecondSweep, (std::vector<uint8_t>{1, 1, 1, 1}));
    auto samples = m_doc.m_Samples.Lock();
    EXPECT_EQ(std::vector<uint8_t>(samples.data(), samples.data() + 4),
              (std::vector<uint8_t>{2, 2, 2, 2}));
}

// The loop itself, run on the test's thread: the hooks stand in for the
// user-interface thread at the exact points that matter.

TEST_F(CaptureTest, StopSeenAtWakeUpLeavesWithoutASweep) {
    platform::SetEvent(m_doc.m_hStopEvent);
    platform::SetEvent(m_doc.m_hStartEvent);
    EXPECT_EQ(CaptureThreadProc(&m_doc), 0u);
    EXPECT_TRUE(m_port.Log().empty());
    EXPECT_TRUE(m_priorities.Calls().empty());
    EXPECT_TRUE(IsSet(m_doc.m_hExitedEvent));
}

TEST_F(CaptureTest, FailedWaitForARequestEndsTheThread) {
    const platform::EventHandle start = m_doc.m_hStartEvent;
    m_doc.m_hStartEvent.reset();
    EXPECT_EQ(CaptureThreadProc(&m_doc), 0u);
    EXPECT_TRUE(m_port.Log().empty());
    EXPECT_TRUE(IsSet(m_doc.m_hExitedEvent));
    m_doc.m_hStartEvent = start;
}

TEST_F(CaptureTest, SeveralRequestsDuringASweepGiveExactlyOneMoreSweep) {
    FreeRunning(3, 1);
    bool requested = false;
    m_port.m_onAccess = [&](const PortAccess&) {
        if (!requested) {
            requested = true;
            for (int i = 0; i < 3; ++i)
                platform::SetEvent(m_doc.m_hStartEvent);
        }
    };
    int posts = 0;
    bool pendingAfterSecond = false;
    m_counter.m_onPost = [&] {
        if (++posts == 2) {
            pendingAfterSecond = IsSet(m_doc.m_hStartEvent);
            platform::SetEvent(m_doc.m_hStopEvent); // the stop protocol, to leave the loop
            platform::SetEvent(m_doc.m_hStartEvent);
        }
    };
    platform::SetEvent(m_doc.m_hStartEvent);
    CaptureThreadProc(&m_doc);
    EXPECT_EQ(m_counter.Count(), 2);
    EXPECT_FALSE(pendingAfterSecond);
}

// A port that answers at once and counts, for sweeps far too long to log;
// at one chosen access it runs a step of the test's own.
class CountingPort final : public platform::PortBackend {
  public:
    uint8_t In(uint16_t address) override {
        Count();
        return address == kStatusPort ? 0x40 : 0x80; // ACK held high, codes above the level
    }
    void Out(uint16_t, uint8_t) override { Count(); }
    uint64_t m_nAccesses = 0;
    uint64_t m_nStopAt = 0;
    std::function<void()> m_atStop;

  private:
    void Count() {
        if (++m_nAccesses == m_nStopAt)
            m_atStop();
    }
};

struct LongSweepCase {
    const char* name;
    int32_t mode;
    int32_t slope;
};

class LongSweepStop : public CaptureTest, public testing::WithParamInterface<LongSweepCase> {};

// N = 1,000,000 at W = 50 takes minutes on a real bus in every phase; a stop
// must end it within a few thousand accesses wherever it comes.
TEST_P(LongSweepStop, LeavesWithinAFewThousandAccesses) {
    CountingPort port;
    port.m_atStop = [this] { platform::SetEvent(m_doc.m_hStopEvent); };
    port.m_nStopAt = 100'000;
    SetPortBackend(&port);
    m_doc.m_nSampleCount = 1'000'000;
    m_doc.m_nTriggerMode = GetParam().mode;
    m_doc.m_nTriggerSlope = GetParam().slope;
    g_nWaitCycles = 50;
    platform::SetEvent(m_doc.m_hStartEvent);

    EXPECT_EQ(CaptureThreadProc(&m_doc), 0u);

    EXPECT_LE(port.m_nAccesses, port.m_nStopAt + kAccessesPerStopCheck + 52);
    EXPECT_EQ(m_counter.Count(), 0); // a cut sweep is neither published nor reported
    EXPECT_TRUE(IsSet(m_doc.m_hIdleEvent));
    EXPECT_TRUE(IsSet(m_doc.m_hExitedEvent));
    const auto calls = m_priorities.Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], (PriorityCall{Kind::kProcessClass, 0x20}));
    EXPECT_EQ(calls.back(), (PriorityCall{Kind::kThread, 0}));
    SetPortBackend(&m_port);
}

const auto kLongSweepPhases =
    testing::Values(LongSweepCase{"HardwareSearch", 2, 1}, LongSweepCase{"SoftwareSearch", 1, 0},
                    LongSweepCase{"Capture", 0, 1});

std::string LongSweepName(const testing::TestParamInfo<LongSweepCase>& param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Phases, LongSweepStop, kLongSweepPhases, LongSweepName);

// A tool or a source change that takes the port in the middle of such a
// sweep: the window waits for one stop check, not for the sweep. The real
// thread is held at the claim's stop request, and the accesses it makes after
// that are counted: at most one chunk and one conversion, some 8 ms on a real
// bus, where waiting for the sweep to end would count tens of millions.
class LongSweepClaim : public LongSweepStop {};

TEST_P(LongSweepClaim, ReturnsWithinOneStopCheck) {
    CountingPort port;
    platform::EventHandle reached = platform::CreateEventObject(true, false);
    bool stopArrived = false;
    uint64_t accessesAtStop = 0;
    port.m_nStopAt = 100'000;
    port.m_atStop = [&] {
        platform::SetEvent(reached);
        // The wait takes the auto-reset stop event: put it back for the sweep's own poll.
        stopArrived =
            platform::WaitForSingleObject(m_doc.m_hStopEvent, 20'000) == platform::kWaitObject0;
        if (stopArrived)
            platform::SetEvent(m_doc.m_hStopEvent);
        accessesAtStop = port.m_nAccesses;
    };
    SetPortBackend(&port);
    m_doc.m_nSampleCount = 1'000'000;
    m_doc.m_nTriggerMode = GetParam().mode;
    m_doc.m_nTriggerSlope = GetParam().slope;
    g_nWaitCycles = 50;
    StartCaptureThread(m_doc);
    platform::SetEvent(m_doc.m_hStartEvent);
    platform::WaitForSingleObject(reached, platform::kInfinite);

    {
        const PortClaim claim = ClaimPortFromCapture(m_doc);
        EXPECT_TRUE(claim.Granted());
        EXPECT_TRUE(stopArrived);
        EXPECT_LE(port.m_nAccesses - accessesAtStop, kAccessesPerStopCheck + 52);
        EXPECT_EQ(m_counter.Count(), 0); // the cut sweep is neither published nor reported
        EXPECT_EQ(m_doc.m_Samples.Lock().generation(), 0u);
        EXPECT_TRUE(IsSet(m_doc.m_hIdleEvent));
    }
    StopCaptureThread(m_doc);
    SetPortBackend(&m_port);
}

INSTANTIATE_TEST_SUITE_P(Phases, LongSweepClaim, kLongSweepPhases, LongSweepName);

// The real thread, as the program runs it.

TEST_F(CaptureTest, ThreadAnswersEachRequestAndStopsOnTheProtocol) {
    FreeRunning(10, 1);
    StartCaptureThread(m_doc);
    std::thread* first = m_doc.m_pCaptureThread.get();
    StartCaptureThread(m_doc); // a second start keeps the one thread
    EXPECT_EQ(m_doc.m_pCaptureThread.get(), first);
    platform::SetEvent(m_doc.m_hStartEvent);
    m_counter.WaitFor(1);
    platform::SetEvent(m_doc.m_hStartEvent);
    m_counter.WaitFor(2);
    StopCaptureThread(m_doc);
    EXPECT_EQ(m_doc.m_pCaptureThread, nullptr);
    EXPECT_EQ(m_counter.Count(), 2);
    EXPECT_EQ(Reads(kDataPort), 20u);

    StartCaptureThread(m_doc); // and it can be started again
    platform::SetEvent(m_doc.m_hStartEvent);
    m_counter.WaitFor(3);
    StopCaptureThread(m_doc);
}

TEST_F(CaptureTest, ViewReadsCompleteSweepsWhileTheThreadSweeps) {
    constexpr int kSweeps = 20;
    constexpr uint32_t N = 2000;
    FreeRunning(N, 1);
    for (int sweep = 1; sweep <= kSweeps; ++sweep)
        m_port.Script(kDataPort, std::vector<uint8_t>(N, static_cast<uint8_t>(sweep)));
    std::atomic<int> posted{0};
    m_counter.m_onPost = [&] {
        if (++posted < kSweeps)
            platform::SetEvent(m_doc.m_hStartEvent);
    };
    StartCaptureThread(m_doc);
    platform::SetEvent(m_doc.m_hStartEvent);
    int torn = 0;
    while (posted < kSweeps) {
        auto samples = m_doc.m_Samples.Lock();
        for (uint32_t i = 1; i < N; ++i)
            torn += samples[i] != samples[0];
    }
    m_counter.WaitFor(kSweeps);
    StopCaptureThread(m_doc);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(m_doc.m_Samples.Lock()[N - 1], kSweeps);
}

TEST_F(CaptureTest, ClaimDropsAPendingRequest) {
    platform::SetEvent(m_doc.m_hStartEvent);
    {
        PortClaim claim = ClaimPortFromCapture(m_doc);
        EXPECT_TRUE(claim.Granted());
        EXPECT_EQ(claim.WaitResult(), platform::kWaitObject0);
    }
    EXPECT_FALSE(IsSet(m_doc.m_hStartEvent));
}

TEST_F(CaptureTest, ClaimKeepsSweepsOffThePortUntilReleased) {
    FreeRunning(5, 1);
    StartCaptureThread(m_doc);
    {
        PortClaim claim = ClaimPortFromCapture(m_doc);
        ASSERT_TRUE(claim.Granted());
        EXPECT_EQ(m_doc.m_pCaptureThread, nullptr) << "no thread is left to take a request";
        platform::SetEvent(m_doc.m_hStartEvent); // a request that slipped in
        // A thread started by anyone else meanwhile takes it, but keeps off the port.
        StartCaptureThread(m_doc);
        while (IsSet(m_doc.m_hIdleEvent))
            std::this_thread::yield();
        EXPECT_TRUE(m_port.Log().empty());
        EXPECT_TRUE(m_priorities.Calls().empty());
    }
    m_counter.WaitFor(1);
    EXPECT_EQ(Reads(kDataPort), 5u);
    EXPECT_NE(m_doc.m_pCaptureThread, nullptr);
    StopCaptureThread(m_doc);
}

TEST_F(CaptureTest, ClaimWithoutACaptureThreadStartsNone) {
    {
        const PortClaim claim = ClaimPortFromCapture(m_doc);
        EXPECT_TRUE(claim.Granted());
    }
    EXPECT_EQ(m_doc.m_pCaptureThread, nullptr);
}

// The port has one owner: a second claim while the first lives, on the same
// thread as a roll's claim and a tool's would be, is refused at once with
// the owner named, and leaves the first claim and the capture thread alone;
// once the first has ended the port can be claimed again.
TEST_F(CaptureTest, ASecondClaimIsRefusedNamingTheOwner) {
    StartCaptureThread(m_doc);
    {
        const PortClaim first = ClaimPortFromCapture(m_doc, "the roll");
        ASSERT_TRUE(first.Granted());
        EXPECT_EQ(PortClaimedBy(), std::optional<std::string>("the roll"));
        const PortClaim second = ClaimPortFromCapture(m_doc, "the port test");
        EXPECT_FALSE(second.Granted());
        EXPECT_EQ(second.Refusal(), "The port is in use by the roll; the port test cannot have "
                                    "it until that has ended.");
        EXPECT_EQ(PortClaimedBy(), std::optional<std::string>("the roll"));
        EXPECT_EQ(m_doc.m_pCaptureThread, nullptr);
    }
    EXPECT_FALSE(PortClaimedBy().has_value());
    EXPECT_NE(m_doc.m_pCaptureThread, nullptr) << "the first claim restarts the capture";
    {
        const PortClaim again = ClaimPortFromCapture(m_doc, "the port test");
        EXPECT_TRUE(again.Granted());
        EXPECT_TRUE(again.Refusal().empty());
    }
    StopCaptureThread(m_doc);
}

TEST_F(CaptureTest, ClaimWhenTheIdleEventIsNotSetIsRefused) {
    platform::ResetEvent(m_doc.m_hIdleEvent);
    {
        const PortClaim claim = ClaimPortFromCapture(m_doc);
        EXPECT_FALSE(claim.Granted());
        EXPECT_EQ(claim.WaitResult(), platform::kWaitTimeout);
        EXPECT_FALSE(claim.Refusal().empty());
    }
    EXPECT_FALSE(PortClaimedBy().has_value()) << "a refused claim owns nothing";
}

// The claim comes exactly between the thread's taking a request and the
// beginning of its sweep: the thread leaves without touching the port, and
// the capture that starts again after the claim has no request left.
TEST_F(CaptureTest, ClaimBetweenTakenRequestAndSweepLeavesNoSweepBehind) {
    FreeRunning(5, 1);
    StartTakenLatch latch(m_doc);
    StartCaptureThread(m_doc);
    platform::SetEvent(m_doc.m_hStartEvent);
    latch.WaitUntilHeld();
    {
        const PortClaim claim = ClaimPortFromCapture(m_doc);
        EXPECT_TRUE(claim.Granted());
        EXPECT_TRUE(latch.StopArrived());
        EXPECT_TRUE(IsSet(m_doc.m_hIdleEvent));
        EXPECT_TRUE(m_port.Log().empty());
    }
    EXPECT_NE(m_doc.m_pCaptureThread, nullptr) << "capture goes on after the claim";
    EXPECT_FALSE(IsSet(m_doc.m_hStartEvent));
    StopCaptureThread(m_doc);
    EXPECT_TRUE(m_port.Log().empty());
    EXPECT_TRUE(m_priorities.Calls().empty());
    EXPECT_EQ(m_counter.Count(), 0);
}
