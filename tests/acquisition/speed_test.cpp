#include "acquisition/speed.h"

#include "acquisition/port.h"
#include "acquisition/scope_doc.h"
#include "acquisition/settings.h"
#include "platform/bus_clock.h"
#include "platform/message_box.h"
#include "platform/mm_timer.h"
#include "platform/port_backend.h"
#include "platform/priority.h"
#include "platform/simulated_converter.h"
#include "stalling_port.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace platform;

namespace {

using Journal = std::vector<std::string>;

// Checks every access against the conversion cycle (W strobe writes, a data
// read, the idle write) and counts them. The first access of a run of
// conversions goes into the journal once.
class ConversionPort final : public PortBackend {
  public:
    ConversionPort(Journal& journal, uint16_t W) : m_nWait(W), m_journal(journal) {}

    uint8_t In(uint16_t address) override {
        // Phase() is read before Check() advances the count, so this tests the position of the
        // current access, not the next one.
        Check(address == kDataPort && Phase() == m_nWait);
        return 0x80;
    }
    void Out(uint16_t address, uint8_t value) override {
        const uint64_t phase = Phase();
        // With W = 2 the phases run 0 and 1 (0xFE), 2 (the read), 3 (0xFF). With W = 0 a
        // conversion starts with its read, and no 0xFE is ever expected.
        Check(address == kControlPort && value == (phase < m_nWait ? 0xFE : 0xFF) &&
              phase != m_nWait);
    }

    // Doubles as the fixture's default time source, one microsecond per access.
    uint64_t m_nAccesses = 0;
    uint64_t m_nStrayAccesses = 0;
    // Must equal g_nWaitCycles, or correct accesses count as stray. UseWait sets both.
    uint16_t m_nWait;

  private:
    uint64_t Phase() const { return m_nAccesses % (uint64_t{m_nWait} + 2); }
    void Check(bool asExpected) {
        // Only a different entry, such as a clock reading, lets the next access write
        // "conversions" again. Two runs without a reading between them would therefore show as one
        // entry.
        if (m_journal.empty() || m_journal.back() != "conversions")
            m_journal.push_back("conversions");
        // Strays are counted rather than asserted here. A stray access still advances the count,
        // so one extra or lost access shifts the phase of those that follow.
        m_nStrayAccesses += asExpected ? 0 : 1;
        ++m_nAccesses;
    }
    Journal& m_journal;
};

// A timer on a clock the test drives, whose calls can be made to fail.
class ScriptedTimer final : public MmTimer {
  public:
    ScriptedTimer(Journal& journal, std::function<uint64_t()> microseconds)
        : m_clock(std::move(microseconds)), m_journal(journal) {}

    uint32_t GetDevCaps(TimeCaps* caps, uint32_t size) override {
        m_journal.push_back("caps size " + std::to_string(size));
        // A failing call isn't forwarded, so the caller's structure stays as the caller left it.
        return m_bFailCaps ? kTimerNoCanDo : m_clock.GetDevCaps(caps, size);
    }
    uint32_t BeginPeriod(uint32_t periodMs) override {
        m_journal.push_back("begin period " + std::to_string(periodMs));
        // Forwarded even when a failure is to be reported, so the clock behind still sees begin
        // and end calls in pairs.
        const uint32_t result = m_clock.BeginPeriod(periodMs);
        return m_bFailBegin ? kTimerNoCanDo : result;
    }
    uint32_t GetTime() override {
        m_journal.push_back("time");
        return m_clock.GetTime();
    }
    uint32_t EndPeriod(uint32_t periodMs) override {
        m_journal.push_back("end period " + std::to_string(periodMs));
        const uint32_t result = m_clock.EndPeriod(periodMs);
        return m_bFailEnd ? kTimerNoCanDo : result;
    }

    bool m_bFailCaps = false;
    bool m_bFailBegin = false;
    bool m_bFailEnd = false;
    ClockMmTimer m_clock;

  private:
    Journal& m_journal;
};

class JournalPriorities final : public PriorityControl {
  public:
    explicit JournalPriorities(Journal& journal) : m_journal(journal) {}
    bool SetPriorityClass(uint32_t priorityClass) override {
        m_journal.push_back("class " + std::to_string(priorityClass));
        return true;
    }
    bool SetThreadPriority(int priority) override {
        m_journal.push_back("thread " + std::to_string(priority));
        return true;
    }

  private:
    Journal& m_journal;
};

// Journals creation, showing, closing and destruction separately, so a test can tell that the
// notice is closed before it is destroyed.
class JournalNotice final : public SpeedNotice {
  public:
    explicit JournalNotice(Journal& journal) : m_journal(journal) {
        m_journal.push_back("notice created");
    }
    ~JournalNotice() override { m_journal.push_back("notice destroyed"); }
    void Show() override { m_journal.push_back("notice shown"); }
    void Close() override { m_journal.push_back("notice closed"); }

  private:
    Journal& m_journal;
};

// Runs the measurement with every outside service replaced by one that writes
// to a shared journal; the clock is driven by the test.
class SpeedTest : public ::testing::Test {
  protected:
    // Looks up m_nowUs at each reading instead of copying it, so a test can assign a new clock
    // function after the fixture is built.
    SpeedTest() : m_timer(m_journal, [this] { return m_nowUs(); }) {}

    void SetUp() override {
        ResetProcessSettings();
        m_previousPort = GetPortBackend();
        SetPortBackend(&m_port);
        // The previous factory is kept so that TearDown can put it back, even when a test has
        // installed another in between.
        m_previousFactory =
            SetSpeedNoticeFactory([this] { return std::make_unique<JournalNotice>(m_journal); });
        SetMessageBoxHandler(
            [this](void*, const std::string& text, const std::string& caption, unsigned type) {
                // The k...Box constants below must match this layout exactly: quoted text,
                // caption, then the type as a decimal number.
                m_journal.push_back("box \"" + text + "\" " + caption + " " + std::to_string(type));
                return kIdOk;
            });
    }

    // Runs before the fixture's members are destroyed, so no global hook is left pointing at
    // m_port or holding a lambda that captured this fixture.
    void TearDown() override {
        SetMessageBoxHandler({});
        SetSpeedNoticeFactory(std::move(m_previousFactory));
        SetPortBackend(m_previousPort);
        ResetProcessSettings();
    }

    void UseWait(uint16_t W) {
        g_nWaitCycles = W;
        m_port.m_nWait = W;
    }

    // Declared first because the port, timer and priorities hold references to it: it is built
    // before them and destroyed after them.
    Journal m_journal;
    ConversionPort m_port{m_journal, 1};
    // One millisecond per thousand accesses unless a test says otherwise.
    std::function<uint64_t()> m_nowUs = [this] { return m_port.m_nAccesses; };
    ScriptedTimer m_timer;
    JournalPriorities m_priorities{m_journal};
    // The scoped installers come after the objects they install, so on destruction they go first,
    // while those objects still exist.
    ScopedMmTimer m_scopedTimer{m_timer};
    ScopedPriorityControl m_scopedPriorities{m_priorities};
    CScopeDoc m_doc;

  private:
    PortBackend* m_previousPort = nullptr;
    SpeedNoticeFactory m_previousFactory;
};

// The timed part of the sequence: a reading, then each run followed by a
// reading; the priorities go back before the last one.
Journal TimedRuns() {
    // Numbers are journalled in decimal: class 256 is 0x100 and class 32 is 0x20. With seven runs
    // the list has 3 + 7 * 2 + 2 = 19 entries, eight of them readings.
    Journal timed = {"class 256", "thread 15", "time"};
    for (uint32_t run = 0; run < kSpeedRuns; ++run) {
        timed.push_back("conversions");
        if (run + 1 == kSpeedRuns)
            timed.insert(timed.end(), {"class 32", "thread 0"});
        timed.push_back("time");
    }
    return timed;
}

Journal Concatenated(std::initializer_list<Journal> parts) {
    Journal all;
    for (const Journal& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST_F(SpeedTest, TwelveStepsInOrderWithTheDefaults) {
    MeasureSamplingSpeed(&m_doc);

    const Journal expected = Concatenated({
        {"notice created", "notice shown", "caps size 8", "begin period 1"},
        TimedRuns(),
        {"end period 1", "notice closed", "notice destroyed"},
    });
    // Comparing the whole journal also catches extra, repeated or missing steps, not just wrong
    // order.
    EXPECT_EQ(m_journal, expected);
    EXPECT_EQ(m_timer.m_clock.OpenPeriods(), 0);
}

TEST_F(SpeedTest, HighPriorityClassFlagRaisesToHighInsteadOfRealTime) {
    m_doc.m_bHighPriorityClass = 1;
    MeasureSamplingSpeed(&m_doc);
    // Stops the test before the indexing below could go past the end. Entries 0 to 3 are the
    // notice, capabilities and period steps, so the priorities start at 4.
    ASSERT_GE(m_journal.size(), 6u);
    EXPECT_EQ(m_journal[4], "class 128");
    EXPECT_EQ(m_journal[5], "thread 15");
}

class SpeedWaitTest : public SpeedTest, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(SpeedWaitTest, TimesExactlyTheConversionsAndNothingElse) {
    const uint16_t W = GetParam();
    UseWait(W);
    std::vector<uint64_t> accessesAtReadings;
    // The clock stands still at 0 here; only the access count at each reading matters, not the
    // resulting period.
    m_nowUs = [&] {
        accessesAtReadings.push_back(m_port.m_nAccesses);
        return uint64_t{0};
    };

    MeasureSamplingSpeed(&m_doc);

    // No settling run before the first reading, 100,000 conversions between
    // one reading and the next, none after the last.
    ASSERT_EQ(accessesAtReadings.size(), kSpeedRuns + 1);
    // For W = 1 a run is 100,000 * 3 accesses, so reading 0 comes at 0, reading 2 at 600,000 and
    // reading 7 at 2,100,000.
    for (uint32_t reading = 0; reading <= kSpeedRuns; ++reading)
        EXPECT_EQ(accessesAtReadings[reading], reading * 100'000u * (W + 2u)) << reading;
    EXPECT_EQ(m_port.m_nAccesses, 700'000u * (W + 2u));
    EXPECT_EQ(m_port.m_nStrayAccesses, 0u);
}

// W = 0 covers the cycle without strobe writes.
INSTANTIATE_TEST_SUITE_P(WaitCycles, SpeedWaitTest, ::testing::Values(0, 1, 2, 7));

// The expected period in microseconds is the median run's milliseconds over 100, as a run has
// 100,000 conversions: 300 ms gives 300,000 us / 100,000 = 3.
struct ElapsedCase {
    uint64_t startMs;
    std::vector<uint64_t> runMs; // the time of each of the seven runs
    float period;
};

class SpeedElapsedTest : public SpeedTest, public ::testing::WithParamInterface<ElapsedCase> {};

TEST_P(SpeedElapsedTest, StoresTheMedianRunsMillisecondsOverOneHundred) {
    const ElapsedCase c = GetParam();
    // The clock below takes one entry per run; with fewer than seven, a later reading would index
    // past the end.
    ASSERT_EQ(c.runMs.size(), kSpeedRuns);
    std::size_t reading = 0;
    uint64_t nowMs = c.startMs;
    // The first reading returns the start time, and each later one adds the run just finished.
    // Seven runs make eight readings, so the last index used is 6.
    m_nowUs = [&] {
        if (reading > 0)
            nowMs += c.runMs[reading - 1];
        ++reading;
        // The timer's clock function supplies microseconds. The product is 64-bit, so the wrap
        // case isn't cut off here but in the 32-bit millisecond count: 0xFFFFFF00 + 300 reads as
        // 44, and the unsigned difference is still 300.
        return nowMs * 1000;
    };
    MeasureSamplingSpeed(&m_doc);
    EXPECT_EQ(m_doc.m_fSamplePeriod, c.period);
}

using Runs = std::vector<uint64_t>;

// The fourth of the seven sorted times decides. 2000, 301, 300, 299, 300, 5000, 298 sorts to 298,
// 299, 300, 300, 301, 2000, 5000, giving 300 and 3.0. With 900, 800, 700, 600 and three 300s the
// fourth is 600, giving 6.0.
INSTANTIATE_TEST_SUITE_P(
    Readings, SpeedElapsedTest,
    ::testing::Values(
        ElapsedCase{1000, Runs(7, 300), 3.0f},        // 2,100 ms in all, as in the example
        ElapsedCase{0, Runs(7, 0), 0.0f},             // too fast to see: 0
        ElapsedCase{0, Runs(7, 100), 1.0f},           //
        ElapsedCase{0xFFFFFF00u, Runs(7, 300), 3.0f}, // the count wraps during a run
        ElapsedCase{5, Runs(7, 1), 0.01f},            //
        ElapsedCase{0, {300, 300, 300, 900, 300, 300, 300}, 3.0f}, // one run on a busy machine
        ElapsedCase{0, {2000, 301, 300, 299, 300, 5000, 298}, 3.0f},
        ElapsedCase{0, {900, 800, 700, 300, 300, 300, 300}, 3.0f},   // three of seven
        ElapsedCase{0, {900, 800, 700, 600, 300, 300, 300}, 6.0f})); // four are the majority

struct TimerFailureCase {
    const char* label;
    bool failCaps;
    bool failBegin;
    bool failEnd;
    // The expected boxes in the order they appear; other journal entries are filtered out before
    // comparing.
    Journal boxes;
};

const std::string kCapsBox = "box \"Error gathering time capabilities of this machine\" Zephtora 0";
const std::string kBeginBox =
    "box \"Error setting the time resolution for multimedia timer\" Zephtora 0";
const std::string kEndBox = "box \"Error reseting MMTimer resolution\" Zephtora 0";

class SpeedTimerFailureTest : public SpeedTest,
                              public ::testing::WithParamInterface<TimerFailureCase> {};

TEST_P(SpeedTimerFailureTest, EachFailureIsReportedAndTheMeasurementGoesOn) {
    const TimerFailureCase& c = GetParam();
    m_timer.m_bFailCaps = c.failCaps;
    m_timer.m_bFailBegin = c.failBegin;
    m_timer.m_bFailEnd = c.failEnd;

    MeasureSamplingSpeed(&m_doc);

    Journal boxes;
    for (const std::string& entry : m_journal) {
        if (entry.starts_with("box "))
            boxes.push_back(entry);
    }
    EXPECT_EQ(boxes, c.boxes);
    // Still a period: 300,000 accesses a run at a thousand per millisecond.
    EXPECT_EQ(m_doc.m_fSamplePeriod, 3.0f);
    EXPECT_EQ(m_journal.back(), "notice destroyed");
    // A failed capabilities call still asks for a usable period.
    EXPECT_EQ(m_journal[3 + (c.failCaps ? 1 : 0)], "begin period 1");
}

INSTANTIATE_TEST_SUITE_P(
    Calls, SpeedTimerFailureTest,
    ::testing::Values(TimerFailureCase{"Caps", true, false, false, {kCapsBox}},
                      TimerFailureCase{"Begin", false, true, false, {kBeginBox}},
                      TimerFailureCase{"End", false, false, true, {kEndBox}},
                      TimerFailureCase{"All", true, true, true, {kCapsBox, kBeginBox, kEndBox}}),
    [](const ::testing::TestParamInfo<TimerFailureCase>& param) {
        // GoogleTest needs these names to be unique within the suite and free of spaces and
        // punctuation.
        return std::string(param.param.label);
    });

TEST_F(SpeedTest, BoxesComeAtTheirStepsInTheSequence) {
    m_timer.m_bFailCaps = true;
    m_timer.m_bFailEnd = true;
    MeasureSamplingSpeed(&m_doc);
    const Journal expected = Concatenated({
        {"notice created", "notice shown", "caps size 8", kCapsBox, "begin period 1"},
        TimedRuns(),
        {"end period 1", kEndBox, "notice closed", "notice destroyed"},
    });
    // Each box stands directly after the call that failed and before the next step, so a failure
    // adds an entry without moving the others.
    EXPECT_EQ(m_journal, expected);
}

TEST_F(SpeedTest, RunsWithoutANoticeWhenNoneIsProvided) {
    // An empty factory means no notice is made, so the journal starts with the capabilities call.
    SetSpeedNoticeFactory({});
    MeasureSamplingSpeed(&m_doc);
    EXPECT_EQ(m_journal.front(), "caps size 8");
    EXPECT_EQ(m_doc.m_fSamplePeriod, 3.0f);
}

struct StallCase {
    const char* label;
    uint16_t W;
    // Runs are numbered from 0, so 6 is the last.
    std::vector<uint32_t> stalledRuns; // each loses 120 ms, 40 % of a run at W = 1
    float period;
};

// Doesn't use the journalling fixture, so the test body installs and restores the port, timer,
// priorities and settings itself.
class SpeedOnSimulatedConverter : public ::testing::TestWithParam<StallCase> {};

// One bus cycle of 1 us per access, so W + 2 us per conversion, exactly,
// whichever runs a stall lengthened, as long as they are fewer than half.
TEST_P(SpeedOnSimulatedConverter, MeasuresTheBusCyclesOfOneConversion) {
    const StallCase& c = GetParam();
    ResetProcessSettings();
    g_nWaitCycles = c.W;
    auto clock = std::make_shared<VirtualBusClock>();
    std::unique_ptr<SimulatedConverter> converter = CreateCalibratedConverter(clock);
    StallingPort port(*converter, *clock);
    const uint64_t accessesPerRun = uint64_t{kSpeedConversionsPerRun} * (c.W + 2u);
    // Each stall falls in the middle of its run, well away from the readings. At W = 1 a run has
    // 300,000 accesses, so run 3 stalls before access 1,050,000, for 120,000,000 ns = 120 ms. The
    // numbering relies on the measurement making no accesses outside its runs.
    for (const uint32_t run : c.stalledRuns)
        port.StallAt(run * accessesPerRun + accessesPerRun / 2, 120'000'000);
    PortBackend* previousPort = GetPortBackend();
    SetPortBackend(&port);
    // The virtual clock counts nanoseconds and the timer wants microseconds.
    ClockMmTimer timer([&] { return static_cast<uint64_t>(clock->Elapsed()) / 1000; });
    RecordingPriorityControl priorities;
    CScopeDoc doc;
    {
        // The inner block ends both scopes before the checks, while the timer and priorities they
        // refer to are still alive.
        ScopedMmTimer scopedTimer(timer);
        ScopedPriorityControl scopedPriorities(priorities);
        MeasureSamplingSpeed(&doc);
    }
    // Restored ahead of the checks because a failed ASSERT returns at once, and the global must
    // not keep pointing at this local port.
    SetPortBackend(previousPort);

    EXPECT_EQ(doc.m_fSamplePeriod, c.period);
    const std::vector<PriorityCall> calls = priorities.Calls();
    ASSERT_EQ(calls.size(), 4u);
    // The first two calls raise the priorities; these last two put back the class, then the
    // thread.
    EXPECT_EQ(calls[2], (PriorityCall{PriorityCall::Kind::kProcessClass, 0x20}));
    EXPECT_EQ(calls[3], (PriorityCall{PriorityCall::Kind::kThread, 0}));
    ResetProcessSettings();
}

// Three stalled runs of seven leave the median at a quiet run: 500 ms at W = 3, so 5.0. With four
// stalled at W = 1 the median is 300 + 120 = 420 ms, so 4.2.
INSTANTIATE_TEST_SUITE_P(
    Stalls, SpeedOnSimulatedConverter,
    ::testing::Values(StallCase{"QuietW0", 0, {}, 2.0f}, StallCase{"QuietW1", 1, {}, 3.0f},
                      StallCase{"QuietW3", 3, {}, 5.0f}, StallCase{"FirstRunStalled", 1, {0}, 3.0f},
                      StallCase{"MiddleRunStalled", 1, {3}, 3.0f},
                      StallCase{"LastRunStalled", 1, {6}, 3.0f},
                      StallCase{"ThreeRunsStalled", 3, {1, 4, 5}, 5.0f},
                      // A machine busy through most of the runs is measured as busy.
                      StallCase{"FourRunsStalled", 1, {0, 2, 4, 6}, 4.2f}),
    [](const ::testing::TestParamInfo<StallCase>& param) {
        return std::string(param.param.label);
    });

} // namespace
