// The trigger's options in the window: the rules they are set by, the
// profile that remembers them and "Level to 50 %".

#include "frame/trigger_options.h"

#include "display/trace.h"
#include "frame_fixture.h"
#include "resources/ids.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QSettings>
#include <cmath>

namespace {

// Checks how the trigger's options are set, kept and used. Options go in through
// ApplyTriggerOptions in volts, seconds and percent, are held in the document with the hysteresis
// in converter codes, and come back through ReadTriggerOptions. Saving and loading carry the
// document's values through a profile in m_dir, which SetUp empties before each test. The level
// tests publish a short sweep and then send the menu command or call its function.
class TriggerOptionsTest : public FrameFixture {
  protected:
    void SetUp() override {
        FrameFixture::SetUp();
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
        QSettings().clear();
    }
    // Sets the document's count and the published length alike, so the whole vector is the sweep
    // on view. The codes go into the capture buffer first, as Publish is what hands them over.
    void PublishCodes(const std::vector<uint8_t>& codes) {
        for (std::size_t i = 0; i < codes.size(); ++i)
            m_doc->m_Samples.CaptureBuffer()[i] = codes[i];
        m_doc->m_nSampleCount = static_cast<uint32_t>(codes.size());
        m_doc->m_Samples.Publish(static_cast<uint32_t>(codes.size()), 1.0f);
    }
};

} // namespace

TEST_F(TriggerOptionsTest, DefaultsAreThePlainTrigger) {
    const TriggerOptions options = ReadTriggerOptions(*m_doc);
    EXPECT_EQ(options.hysteresisVolts, 0.0);
    EXPECT_EQ(options.holdoffSeconds, 0.0);
    EXPECT_EQ(options.positionPercent, 0);
}

// The options are listed as hysteresis in volts, holdoff in seconds and position in percent.
struct OptionsCase {
    const char* name;
    TriggerOptions options;
    bool accepted;
};

// Adds the parameter to the fixture, so that every case gets a frame, a document and an empty
// profile of its own.
class TriggerOptionsRules : public TriggerOptionsTest,
                            public testing::WithParamInterface<OptionsCase> {};

TEST_P(TriggerOptionsRules, AreSetWithinTheirRangesOnly) {
    const OptionsCase& c = GetParam();
    m_doc->m_fInputCorrection = 2.0f; // full scale 10 V
    // An empty string means accepted; otherwise it is the reason, printed if the case fails.
    const std::string refusal = ApplyTriggerOptions(*m_doc, c.options);
    EXPECT_EQ(refusal.empty(), c.accepted) << refusal;
    const TriggerOptions now = ReadTriggerOptions(*m_doc);
    if (c.accepted) {
        // The volts went through a float number of codes and back, hence the tolerance.
        EXPECT_NEAR(now.hysteresisVolts, c.options.hysteresisVolts, 1e-6);
        // The holdoff is kept as a float, so 0.001 is rounded to float on both sides before
        // comparing.
        EXPECT_FLOAT_EQ(static_cast<float>(now.holdoffSeconds),
                        static_cast<float>(c.options.holdoffSeconds));
        EXPECT_EQ(now.positionPercent, c.options.positionPercent);
    } else {
        // The refused cases carry valid values beside the bad one, such as 0.1 V next to position
        // 91, so a change applied in part would show here.
        EXPECT_EQ(now.hysteresisVolts, 0.0) << "nothing of a refused change is set";
        EXPECT_EQ(now.positionPercent, 0);
    }
}

// The limits themselves are allowed: 10 V at full scale and position 90 pass, 10.5 V and 91 do
// not. NaN has a case of its own because every ordered comparison with it is false. The lambda
// makes each name part of the test's name, so names must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TriggerOptionsRules,
                         testing::Values(OptionsCase{"All", {0.25, 0.001, 40}, true},
                                         OptionsCase{"FullScale", {10.0, 10.0, 90}, true},
                                         OptionsCase{
                                             "HysteresisBeyondFullScale", {10.5, 0.0, 10}, false},
                                         OptionsCase{"NegativeHoldoff", {0.1, -1.0, 10}, false},
                                         OptionsCase{"Position91", {0.1, 0.0, 91}, false},
                                         OptionsCase{"NotANumber", {std::nan(""), 0.0, 10}, false}),
                         [](const auto& param) { return std::string(param.param.name); });

// The hysteresis is kept in converter codes: at full scale 10 V a code is
// 39 mV, so 0.078125 V is two codes.
TEST_F(TriggerOptionsTest, HysteresisIsKeptInCodesOfTheLiveScale) {
    // Set before the options are applied, as volts are turned into codes at the correction of that
    // moment.
    m_doc->m_fInputCorrection = 2.0f;
    ASSERT_EQ(ApplyTriggerOptions(*m_doc, {0.078125, 0.0, 0}), "");
    EXPECT_FLOAT_EQ(m_doc->m_fTriggerHysteresis.load(), 2.0f);
}

TEST_F(TriggerOptionsTest, TheProfileRemembersThemAndBadValuesAreIgnored) {
    // Values that a float holds exactly, so they can be compared for equality after the round
    // trip.
    m_doc->m_fTriggerHysteresis = 6.0f;
    m_doc->m_fTriggerHoldoff = 0.5f;
    m_doc->m_nTriggerPosition = 30;
    {
        // The scope ends the QSettings object, which writes its values out before they are read
        // again.
        QSettings profile;
        SaveTriggerOptions(profile, *m_doc);
    }
    CScopeDoc fresh;
    LoadTriggerOptions(QSettings(), fresh);
    EXPECT_EQ(fresh.m_fTriggerHysteresis.load(), 6.0f);
    EXPECT_EQ(fresh.m_fTriggerHoldoff.load(), 0.5f);
    EXPECT_EQ(fresh.m_nTriggerPosition.load(), 30);

    QSettings profile;
    // These replace the good values saved above: one out of range, one not a number, one negative.
    // Each must leave its default in place; 95 is not cut down to 90.
    profile.setValue(QStringLiteral("Trigger/PositionPercent"), 95);
    profile.setValue(QStringLiteral("Trigger/HoldoffSeconds"), QStringLiteral("soon"));
    profile.setValue(QStringLiteral("Trigger/HysteresisCodes"), -1.0);
    CScopeDoc other;
    LoadTriggerOptions(profile, other);
    EXPECT_EQ(other.m_nTriggerPosition.load(), 0);
    EXPECT_EQ(other.m_fTriggerHoldoff.load(), 0.0f);
    EXPECT_EQ(other.m_fTriggerHysteresis.load(), 0.0f);
    // Not the configuration file: its 47 bytes stay as they are.
}

TEST_F(TriggerOptionsTest, InstallingLoadsTheProfile) {
    QSettings().setValue(QStringLiteral("Trigger/PositionPercent"), 20);
    InstallTriggerOptions(*m_frame, *m_doc);
    EXPECT_EQ(m_doc->m_nTriggerPosition.load(), 20);
}

TEST_F(TriggerOptionsTest, LevelToFiftyPercentTakesTheMiddleOfTheSweepOnView) {
    InstallTriggerOptions(*m_frame, *m_doc);
    m_doc->m_fYCorrection = 1.5f;
    // Neither sorted nor even, so the middle of the extremes, 120, differs from the average of
    // 112.5, which would give a level of 168.75.
    PublishCodes({40, 90, 200, 120});
    m_frame->OnCommand(ids::ID_TRIGGER_LEVEL_MIDDLE);
    EXPECT_EQ(m_doc->m_nTriggerLevel.load(), 180) << "(40 + 200) / 2 x 1.5";
}

// At a large Y base the middle lies above the highest height the view can
// drag a line to: the marker stays where it can be taken again.
TEST_F(TriggerOptionsTest, LevelToFiftyPercentStaysWithinTheViewsReach) {
    InstallTriggerOptions(*m_frame, *m_doc);
    auto* view = new QAbstractScrollArea;
    m_frame->SetView(view);
    // A fixed height makes the reach known; it is the same 300 that ReachableLineHeights gets
    // below.
    view->viewport()->setFixedHeight(300);
    m_doc->m_fYCorrection = 8.0f;
    PublishCodes({200, 250});
    m_frame->OnCommand(ids::ID_TRIGGER_LEVEL_MIDDLE);
    const LineHeightRange reach = ReachableLineHeights(300);
    EXPECT_EQ(m_doc->m_nTriggerLevel.load(), reach.highest) << "225 x 8 = 1800 is out of reach";
    // A second sweep with its middle at code 1, or 8 at this Y base, shows that the earlier limit
    // does not stick.
    PublishCodes({0, 2});
    m_frame->OnCommand(ids::ID_TRIGGER_LEVEL_MIDDLE);
    EXPECT_EQ(m_doc->m_nTriggerLevel.load(), 8) << "within reach, the middle itself";
}

TEST_F(TriggerOptionsTest, LevelToFiftyPercentWithoutASweepChangesNothing) {
    // A count of zero stands for no sweep taken; there is no middle to take, so the function must
    // return false and leave the level alone.
    m_doc->m_nSampleCount = 0;
    const int32_t before = m_doc->m_nTriggerLevel.load();
    EXPECT_FALSE(SetTriggerLevelToMiddle(*m_doc));
    EXPECT_EQ(m_doc->m_nTriggerLevel.load(), before);
}
