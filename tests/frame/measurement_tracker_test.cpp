// The statistics the window keeps: each published sweep counted once, the
// demo signal not at all, and every setting's change starting them again.

#include "frame/measurement_tracker.h"

#include "frame/measurements_dock.h"
#include "frame_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <functional>

namespace {

// Checks when the tracker counts a sweep and when it drops what it has counted. The tests fill the
// capture buffer by hand, publish it and call Poll themselves, so each step's effect can be read
// straight afterwards. A new sweep adds to the statistics, a changed setting empties them at the
// next Poll, and the demo signal adds nothing. The last test reads the same statistics through the
// dock's labels.
class MeasurementTrackerTest : public FrameFixture {
  protected:
    void SetUp() override {
        FrameFixture::SetUp();
        m_doc->m_nDemoMode = 0;
        m_tracker = new CMeasurementTracker(*m_frame, *m_doc);
    }

    // A 1 kHz square wave of 6000 samples at 3 µs (with the high level
    // given), published as the capture thread publishes a sweep.
    void PublishSweep(uint8_t high = 200) {
        uint8_t* codes = m_doc->m_Samples.CaptureBuffer();
        for (int i = 0; i < 6000; ++i)
            codes[i] = (i * 3 % 1000) < 500 ? high : 20;
        m_doc->m_Samples.CaptureStarted();
        m_doc->m_Samples.Publish(6000, 3.0f);
    }
    // The index is dereferenced without a check, so the name must be one the measurement table
    // has.
    const analysis::RunningStatistics& Frequency() const {
        return m_tracker->Statistics().Of(*analysis::MeasurementRowIndex("Frequency"));
    }

    CMeasurementTracker* m_tracker = nullptr;
};

TEST_F(MeasurementTrackerTest, CountsEachSweepOnceAndTellsTheListeners) {
    int told = 0;
    // Listeners get a pointer that may be null; only calls that carry a sweep are added up.
    m_tracker->AddListener(
        [&](const analysis::SweepMeasurements* sweep) { told += sweep != nullptr; });
    PublishSweep();
    m_tracker->Poll();
    m_tracker->Poll(); // the same sweep again: not counted twice
    // Another high level but the same timing, so the mean frequency stays at 1000 Hz.
    PublishSweep(180);
    m_tracker->Poll();
    EXPECT_EQ(Frequency().Count(), 2u);
    EXPECT_NEAR(Frequency().Mean().value, 1000.0, 1.0);
    EXPECT_EQ(told, 2);
    EXPECT_EQ(CMeasurementTracker::Of(*m_frame), m_tracker);
}

TEST_F(MeasurementTrackerTest, TheDemoSignalIsNotCounted) {
    m_doc->m_nDemoMode = 1;
    PublishSweep();
    m_tracker->Poll();
    EXPECT_EQ(m_tracker->Statistics().Sweeps(), 0u);
}

struct SettingChange {
    const char* name;
    // Takes the frame as well as the document because the trigger mode and slope are changed
    // through the frame's handlers.
    std::function<void(CScopeDoc&, CMainFrame&)> apply;
};

TEST_F(MeasurementTrackerTest, EverySettingsChangeStartsTheStatisticsAgain) {
    // An entry must really alter its value or there is no change to notice; the time base is
    // doubled for that reason. Changes are not undone, so later entries run with the earlier ones
    // in effect.
    const SettingChange changes[] = {
        {"time base", [](CScopeDoc& d, CMainFrame&) { d.m_fTimeBase = d.m_fTimeBase * 2.0f; }},
        {"Y base", [](CScopeDoc& d, CMainFrame&) { d.m_fYCorrection = 3.0f; }},
        {"input correction", [](CScopeDoc& d, CMainFrame&) { d.m_fInputCorrection = 2.0f; }},
        {"sample buffer", [](CScopeDoc& d, CMainFrame&) { d.m_nSampleCount = 7000; }},
        {"sample period", [](CScopeDoc& d, CMainFrame&) { d.m_fSamplePeriod = 2.5f; }},
        {"trigger mode", [](CScopeDoc&, CMainFrame& f) { f.OnTriggerMode(0); }},
        {"trigger slope", [](CScopeDoc&, CMainFrame& f) { f.OnTriggerSlope(0); }},
        {"trigger level", [](CScopeDoc& d, CMainFrame&) { d.m_nTriggerLevel = 99; }},
        {"noise reject", [](CScopeDoc& d, CMainFrame&) { d.m_fTriggerHysteresis = 4.0f; }},
        {"holdoff", [](CScopeDoc& d, CMainFrame&) { d.m_fTriggerHoldoff = 0.5f; }},
        {"trigger position", [](CScopeDoc& d, CMainFrame&) { d.m_nTriggerPosition = 30; }},
        {"acquisition type", [](CScopeDoc& d, CMainFrame&) { d.m_nAcquireType = 1; }},
    };
    for (const SettingChange& change : changes) {
        SCOPED_TRACE(change.name);
        m_tracker->ResetStatistics();
        PublishSweep();
        m_tracker->Poll();
        // Without a counted sweep here, the zero expected below would prove nothing.
        ASSERT_EQ(m_tracker->Statistics().Sweeps(), 1u);
        change.apply(*m_doc, *m_frame);
        // No sweep is published since the last Poll, so this one has to notice the setting by
        // itself. It must also not count the old sweep again, or the total would be 1.
        m_tracker->Poll();
        EXPECT_EQ(m_tracker->Statistics().Sweeps(), 0u);
    }
}

TEST_F(MeasurementTrackerTest, TheDockShowsTheColumnsAndItsButtonResets) {
    CMeasurementsDock dock(m_doc.get()); // on its own, so shown at once
    dock.SetTracker(m_tracker);
    dock.show();
    PublishSweep();
    m_tracker->Poll();
    PublishSweep(180);
    m_tracker->Poll();
    // Count and skipped of the frequency; minimum, maximum of the maximum level.
    EXPECT_EQ(dock.StatisticsLabel("Frequency", 4)->text(), QStringLiteral("2"));
    EXPECT_EQ(dock.StatisticsLabel("Frequency", 5)->text(), QStringLiteral("0"));
    // The lower of the two sweeps' maximum levels: 180 * 5 / 256 = 3.516 V. The higher is 200 * 5
    // / 256 = 3.906 V.
    EXPECT_EQ(dock.StatisticsLabel("Maximum", 0)->text(), QStringLiteral("3.516 V"));
    EXPECT_EQ(dock.StatisticsLabel("Maximum", 1)->text(), QStringLiteral("3.906 V"));
    dock.ResetStatisticsButton()->click();
    EXPECT_EQ(dock.StatisticsLabel("Frequency", 4)->text(), QStringLiteral("0"));
    // With no sweeps a level has no value and shows a dash, while the count shows 0.
    EXPECT_EQ(dock.StatisticsLabel("Maximum", 0)->text(), QStringLiteral("\u2014"));
}

} // namespace
