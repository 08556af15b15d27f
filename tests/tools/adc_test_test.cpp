// The converter test's logic: one timed conversion on a recording port, with
// the priorities around it, and the texts it shows.

#include "acquisition/port.h"
#include "platform/priority.h"
#include "platform/recording_port.h"
#include "tools/adc_test.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// One row of the conversion table: a converter code, the correction factor, and the exact text
// expected, including its trailing blank.
struct VoltsCase {
    uint8_t code;
    float factor;
    const char* text;
};

class VoltsTest : public ::testing::TestWithParam<VoltsCase> {};

TEST_P(VoltsTest, CodeTimesFiveOver256TimesTheFactor) {
    EXPECT_EQ(FormatTestVolts(TestVolts(GetParam().code, GetParam().factor)), GetParam().text);
}

// With a factor of 1 the top code gives 255 x 5 / 256 = 4.980, so the reading stays just below 5
// V. A factor is applied before the division: 200 x 5 x 0.5 / 256 = 1.953, shown as "1.95 ".
INSTANTIATE_TEST_SUITE_P(Codes, VoltsTest,
                         ::testing::Values(VoltsCase{128, 1.0f, "2.50 "},
                                           VoltsCase{255, 1.0f, "4.98 "},
                                           VoltsCase{0, 1.0f, "0.00 "},
                                           VoltsCase{200, 0.5f, "1.95 "},
                                           VoltsCase{255, 5.0f, "24.90 "}));

TEST(AdcTestTexts, WaitCycleCountIsFollowedByOneBlank) {
    EXPECT_EQ(FormatTestWaitCycles(1), "1 ");
    EXPECT_EQ(FormatTestWaitCycles(50), "50 ");
    EXPECT_EQ(FormatTestWaitCycles(0), "0 ");
}

// Port accesses and priority calls in one journal, in the order they happen.
class TimedConversionTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        m_previous = GetPortBackend();
        SetPortBackend(&m_port);
        // Both recorders append to the same vector, because two separate logs could not show
        // whether a priority call came before or after a port access.
        m_port.m_onAccess = [this](const platform::PortAccess& access) {
            m_journal.push_back(platform::ToString(access));
        };
        m_priorities.m_onCall = [this](const platform::PriorityCall& call) {
            m_journal.push_back(
                (call.kind == platform::PriorityCall::Kind::kProcessClass ? "class " : "thread ") +
                std::to_string(call.value));
        };
    }
    void TearDown() override { SetPortBackend(m_previous); }

    platform::RecordingPort m_port;
    platform::RecordingPriorityControl m_priorities;
    // Must stay declared after m_priorities, which it is built from and which has to outlive it.
    platform::ScopedPriorityControl m_scoped{m_priorities};
    std::vector<std::string> m_journal;

  private:
    platform::PortBackend* m_previous = nullptr;
};

TEST_P(TimedConversionTest, SettlesConvertsAndDropsThePriority) {
    const int N = GetParam();
    // 0x80 differs from the 0xFF that an unscripted read returns, so the result proves that the
    // code came from the data port.
    m_port.Script(kDataPort, {0x80});

    EXPECT_EQ(TimedTestConversion(static_cast<int16_t>(N)), 0x80);

    std::vector<std::string> expected = {"class 256", "thread 15"};
    // The same count drives both runs. For N = 3 the journal holds two raising calls, three writes
    // of 0xFF, three of 0xFE, the read, the closing 0xFF and two lowering calls, 12 entries in
    // all.
    for (int i = 0; i < N; ++i)
        expected.push_back(platform::ToString(platform::PortWrite(kControlPort, 0xFF)));
    for (int i = 0; i < N; ++i)
        expected.push_back(platform::ToString(platform::PortWrite(kControlPort, 0xFE)));
    expected.push_back(platform::ToString(platform::PortRead(kDataPort, 0x80)));
    expected.push_back(platform::ToString(platform::PortWrite(kControlPort, 0xFF)));
    expected.insert(expected.end(), {"class 32", "thread 0"});
    EXPECT_EQ(m_journal, expected);
}

INSTANTIATE_TEST_SUITE_P(WaitCycles, TimedConversionTest, ::testing::Values(1, 3, 50));

// A count below 1 makes neither write loop run (and never wraps round to a
// huge unsigned count).
TEST_F(TimedConversionTest, CountBelowOneSkipsBothWriteLoops) {
    // TEST_F supplies no parameter, so GetParam must not be called here. The read and the closing
    // strobe write still happen for these counts.
    for (int16_t N : {int16_t{0}, int16_t{-1}, int16_t{-32768}}) {
        m_port.ClearLog();
        TimedTestConversion(N);
        EXPECT_EQ(m_port.Log(),
                  (std::vector<platform::PortAccess>{platform::PortRead(kDataPort, 0xFF),
                                                     platform::PortWrite(kControlPort, 0xFF)}))
            << N;
    }
}

} // namespace
