// The two dialogs opened offscreen: what they show, a few ticks driven by
// hand, and how they close.

#include "acquisition/port.h"
#include "frame/dialog_builder.h"
#include "platform/bus_clock.h"
#include "platform/priority.h"
#include "platform/recording_port.h"
#include "platform/simulated_converter.h"
#include "resources/ids.h"
#include "tools/adc_test_dlg.h"
#include "tools/port_test_dlg.h"
#include "tools/tool_dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace ids;

// Reads the text of either kind of control the dialogs use for output. The control must be a line
// edit or a label, as the second cast is not checked.
QString TextOf(QWidget* control) {
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    return qobject_cast<QLabel*>(control)->text();
}

// Remembers the port backend and restores it after the test, while leaving the choice of backend
// to the derived fixtures. Priority calls made by the dialogs' ticks go to the recorder held here.
class ToolDialogTest : public ::testing::Test {
  protected:
    void SetUp() override { m_previous = GetPortBackend(); }
    void TearDown() override { SetPortBackend(m_previous); }

    platform::RecordingPriorityControl m_priorities;
    // Declared after the recorder it refers to, so it is destroyed first.
    platform::ScopedPriorityControl m_scoped{m_priorities};

  private:
    platform::PortBackend* m_previous = nullptr;
};

class PortTestDlgTest : public ToolDialogTest {
  protected:
    void SetUp() override {
        // The base has to run first: it notes the backend in use, and after the next line that
        // would already be this fixture's own port.
        ToolDialogTest::SetUp();
        SetPortBackend(&m_port);
    }
    platform::RecordingPort m_port;
};

TEST_F(PortTestDlgTest, ShowsTheReadingTheInstructionAndPollsEvery500Ms) {
    // One value for the show and one for each of the two ticks driven below.
    m_port.Script(kDataPort, {255, 127, 127});
    CPortTestDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("LPT1 test"));
    // Building the dialog neither fills in a reading nor starts the polling; both wait until it is
    // shown.
    EXPECT_EQ(TextOf(dialog.Control(IDC_PORT_VALUE)), QStringLiteral("0"));
    EXPECT_FALSE(dialog.Timer().isActive());

    dialog.show();
    EXPECT_EQ(TextOf(dialog.Control(IDC_PORT_VALUE)), QStringLiteral("255"));
    EXPECT_TRUE(TextOf(dialog.Control(IDC_PORT_MESSAGE))
                    .startsWith("Connect a 1kOhm resistor "
                                "between pin9(DATA7)"));
    const QPixmap picture = qobject_cast<QLabel*>(dialog.Control(IDC_PORT_PICTURE))->pixmap();
    EXPECT_EQ(picture.size(), QSize(167, 77));
    EXPECT_TRUE(dialog.Timer().isActive());
    EXPECT_EQ(dialog.Timer().interval(), 500);
    // The sizes are compared with each other instead of with fixed numbers: the value and the dot
    // share one font size, which must be larger than that of the label.
    EXPECT_EQ(dialog.Control(IDC_PORT_VALUE)->font().pixelSize(),
              dialog.Control(IDC_PORT_DOT)->font().pixelSize());
    EXPECT_GT(dialog.Control(IDC_PORT_VALUE)->font().pixelSize(),
              dialog.Control(IDC_PORT_VALUE_LABEL)->font().pixelSize());

    // The starting text is kept so that the test need not know what the dot looks like: one tick
    // must change it and a second must bring it back.
    const QString dotBefore = TextOf(dialog.Control(IDC_PORT_DOT));
    dialog.OnTimer();
    EXPECT_EQ(TextOf(dialog.Control(IDC_PORT_VALUE)), QStringLiteral("127"));
    EXPECT_EQ(TextOf(dialog.Control(IDC_PORT_CONGRATULATION)),
              QStringLiteral("Congratulations. Reading has changed from 255 to 127. That means "
                             "your LPT1 is a bidirectional port."));
    EXPECT_NE(TextOf(dialog.Control(IDC_PORT_DOT)), dotBefore);
    dialog.OnTimer();
    EXPECT_EQ(TextOf(dialog.Control(IDC_PORT_DOT)), dotBefore);
}

// Renders each control and looks for one clearly red pixel, which tests the colour as drawn rather
// than a palette or style setting. The loops stop at the first hit.
TEST_F(PortTestDlgTest, ReadingAndDotAreRed) {
    CPortTestDlg dialog;
    dialog.show();
    for (int id : {IDC_PORT_VALUE, IDC_PORT_DOT}) {
        const QImage shot = dialog.Control(id)->grab().toImage();
        bool red = false;
        for (int y = 0; y < shot.height() && !red; ++y)
            for (int x = 0; x < shot.width() && !red; ++x) {
                const QColor c = shot.pixelColor(x, y);
                // The limits leave room for smoothed glyph edges, while black, white and grey all
                // fail because their three channels are equal.
                red = c.red() > 200 && c.green() < 80 && c.blue() < 80;
            }
        EXPECT_TRUE(red) << id;
    }
}

// OK, Esc and the close box all just close, and polling stops with them.
class PortTestCloseTest : public PortTestDlgTest,
                          public ::testing::WithParamInterface<void (*)(CPortTestDlg&)> {};

TEST_P(PortTestCloseTest, ClosesAndStopsPolling) {
    CPortTestDlg dialog;
    dialog.show();
    // Drops the accesses made by showing the dialog, so the empty log checked at the end proves
    // that closing touches no port register.
    m_port.ClearLog();
    GetParam()(dialog);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.Timer().isActive());
    EXPECT_TRUE(m_port.Log().empty());
}

// The parameter is a plain function pointer. The lambdas convert to it because they capture
// nothing, so a new way of closing must not capture either.
INSTANTIATE_TEST_SUITE_P(
    Ways, PortTestCloseTest,
    ::testing::Values([](CPortTestDlg& d) { QTest::mouseClick(d.Control(IDOK), Qt::LeftButton); },
                      [](CPortTestDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); },
                      [](CPortTestDlg& d) { d.close(); }));

class AdcTestDlgTest : public ToolDialogTest {
  protected:
    void SetUp() override {
        ToolDialogTest::SetUp();
        SetPortBackend(&m_port);
    }
    platform::RecordingPort m_port;
};

// The voltage field first holds the correction factor, written there by the initial data exchange,
// and is overwritten by the first tick: code 128 with a factor of 1 gives 128 x 5 / 256 = 2.50.
TEST_F(AdcTestDlgTest, ShowsTheFactorUntilTheFirstTickThenTheVoltage) {
    CAdcTestDlg dialog;
    dialog.m_nWaitCycles = 3;
    dialog.m_fCorrection = 1.0f;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Test A/D converter"));
    EXPECT_EQ(TextOf(dialog.Control(IDC_ADC_VOLTAGE)), QStringLiteral("1"));
    EXPECT_EQ(TextOf(dialog.Control(IDC_ADC_WAIT_TEXT)), QStringLiteral("3 "));
    EXPECT_TRUE(dialog.Timer().isActive());
    EXPECT_EQ(dialog.Timer().interval(), 300);

    m_port.Script(kDataPort, {128});
    dialog.OnTimer();
    EXPECT_EQ(TextOf(dialog.Control(IDC_ADC_VOLTAGE)), QStringLiteral("2.50 "));
    // Counts the writes since the dialog was created. Exactly three for a wait count of 3 means
    // that one conversion ran and that showing the dialog started none.
    EXPECT_EQ(m_port.Count(platform::PortWrite(kControlPort, 0xFE)), 3u);
}

// A wait count as the caller stored it, and the one the slider must show for it.
struct ClampCase {
    int16_t stored;
    int16_t shown;
};

class AdcSliderClampTest : public AdcTestDlgTest,
                           public ::testing::WithParamInterface<ClampCase> {};

// The slider's range of 1 to 50 does the clamping, and the read-out and the member follow its
// position. A stored 70 therefore appears as "50 ", and after OK the caller finds 50 in
// m_nWaitCycles.
TEST_P(AdcSliderClampTest, SliderClampsTheStoredCountAndOkAdoptsIt) {
    CAdcTestDlg dialog;
    dialog.m_nWaitCycles = GetParam().stored;
    dialog.m_fCorrection = 1.0f;
    dialog.show();
    auto* slider = qobject_cast<QSlider*>(dialog.Control(IDC_ADC_WAIT_SLIDER));
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->maximum(), 50);
    EXPECT_EQ(slider->value(), GetParam().shown);
    EXPECT_EQ(TextOf(dialog.Control(IDC_ADC_WAIT_TEXT)),
              QString::number(GetParam().shown) + QLatin1Char(' '));

    QTest::mouseClick(dialog.Control(IDOK), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_nWaitCycles, GetParam().shown);
    EXPECT_FALSE(dialog.Timer().isActive());
}

// Covers values below, above and within the range; 17 must pass through unchanged.
INSTANTIATE_TEST_SUITE_P(Stored, AdcSliderClampTest,
                         ::testing::Values(ClampCase{0, 1}, ClampCase{70, 50}, ClampCase{-3, 1},
                                           ClampCase{17, 17}));

TEST_F(AdcTestDlgTest, MovingTheSliderChangesTheCountFromTheNextTick) {
    CAdcTestDlg dialog;
    dialog.m_nWaitCycles = 1;
    dialog.m_fCorrection = 1.0f;
    dialog.show();
    auto* slider = qobject_cast<QSlider*>(dialog.Control(IDC_ADC_WAIT_SLIDER));
    slider->setFocus();
    // Each key press moves the slider by one step, so two presses take the count from 1 to 3.
    QTest::keyClick(slider, Qt::Key_Right);
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(TextOf(dialog.Control(IDC_ADC_WAIT_TEXT)), QStringLiteral("3 "));
    // The member changes with the slider itself, before any tick or OK, which is why the next tick
    // already uses it.
    EXPECT_EQ(dialog.m_nWaitCycles, 3);
    m_port.ClearLog();
    dialog.OnTimer();
    EXPECT_EQ(m_port.Count(platform::PortWrite(kControlPort, 0xFE)), 3u);
}

// Runs both ways of cancelling on a fresh dialog. They end in reject, which must report Rejected,
// hide the window and stop the timer.
TEST_F(AdcTestDlgTest, CancelAndEscCloseWithoutAdopting) {
    for (bool escape : {false, true}) {
        CAdcTestDlg dialog;
        dialog.m_nWaitCycles = 5;
        dialog.show();
        if (escape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(dialog.Control(IDCANCEL), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << escape;
        EXPECT_FALSE(dialog.isVisible()) << escape;
        EXPECT_FALSE(dialog.Timer().isActive()) << escape;
    }
}

// On the simulated converter each tick shows the calibrator's level, a
// voltage within the converter's 0..5 V.
TEST(AdcTestOnSimulatedConverter, TicksShowTheCalibratorsLevel) {
    platform::RecordingPriorityControl priorities;
    const platform::ScopedPriorityControl scoped(priorities);
    // The clock is shared with the converter so that the test can move time on itself between
    // ticks.
    auto clock = std::make_shared<platform::VirtualBusClock>();
    std::unique_ptr<platform::SimulatedConverter> converter =
        platform::CreateCalibratedConverter(clock);
    platform::PortBackend* previous = GetPortBackend();
    SetPortBackend(converter.get());
    {
        // The inner block destroys the dialog, and its timer with it, before the earlier backend
        // is put back and the converter goes away.
        CAdcTestDlg dialog;
        dialog.m_nWaitCycles = 1;
        dialog.m_fCorrection = 1.0f;
        dialog.show();
        QSet<QString> shown;
        for (int tick = 0; tick < 40; ++tick) {
            dialog.OnTimer();
            const QString text = TextOf(dialog.Control(IDC_ADC_VOLTAGE));
            // The trailing blank tells a formatted voltage from the factor, which is shown as a
            // bare "1" before the first tick. ASSERT ends the test here, since the checks below
            // need a voltage to parse.
            ASSERT_TRUE(text.endsWith(QLatin1Char(' '))) << text.toStdString();
            bool parsed = false;
            const double volts = text.trimmed().toDouble(&parsed);
            ASSERT_TRUE(parsed) << text.toStdString();
            EXPECT_GE(volts, 0.0);
            // Strictly below 5 because the highest code, 255, gives 4.98 at a factor of 1.
            EXPECT_LT(volts, 5.0);
            shown.insert(text);
            // The calibrator moves on between ticks.
            for (int i = 0; i < 37; ++i)
                clock->Access();
        }
        // A set keeps each distinct text once, so two entries prove that the display follows the
        // signal and is not stuck on one value.
        EXPECT_GE(shown.size(), 2);
        dialog.reject();
    }
    SetPortBackend(previous);
}

// The congratulation line is written when a reading differs from the one before. It must stay
// empty when the show and four ticks find the same value on the data port.
TEST(PortTestOnSimulatedConverter, NothingAttachedMeansNoVerdict) {
    auto clock = std::make_shared<platform::VirtualBusClock>();
    std::unique_ptr<platform::SimulatedConverter> converter =
        platform::CreateCalibratedConverter(clock);
    platform::PortBackend* previous = GetPortBackend();
    SetPortBackend(converter.get());
    {
        CPortTestDlg dialog;
        dialog.show();
        for (int tick = 0; tick < 4; ++tick)
            dialog.OnTimer();
        EXPECT_TRUE(TextOf(dialog.Control(IDC_PORT_CONGRATULATION)).isEmpty());
        dialog.accept();
    }
    SetPortBackend(previous);
}

} // namespace

namespace {

// The captions stay the templates'; on the simulated converter a line
// inside the box says that no port is connected.
TEST(ToolNotice, SaysInsideTheBoxWhenTheLiveSourceIsTheSimulatedConverter) {
    PortAccessReport live;
    live.source = PortSource::kSimulatedConverter;
    EXPECT_EQ(ToolNotice(live), QStringLiteral("Simulated converter, no port connected"));
    for (PortSource real : {PortSource::kPpdev, PortSource::kDirectIo}) {
        live.source = real;
        EXPECT_TRUE(ToolNotice(live).isEmpty());
    }

    CPortTestDlg dialog;
    const QString caption = dialog.windowTitle();
    // Taken before the notice is added, as the growth of the box is measured against it.
    const QSize size = dialog.size();
    AddNoticeLine(dialog, QStringLiteral("Simulated converter, no port connected"));
    EXPECT_EQ(dialog.windowTitle(), caption);
    EXPECT_EQ(caption, QStringLiteral("LPT1 test"));
    // Finds the label by its object name, so AddNoticeLine must keep setting exactly this one.
    const auto* line = dialog.findChild<QLabel*>(QStringLiteral("noticeLine"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("Simulated converter, no port connected"));
    // Below everything the template placed, the box grown to hold it.
    EXPECT_GE(line->geometry().top(), size.height());
    // bottom() is the label's last row, so a height greater than it means that the whole line
    // fits.
    EXPECT_GT(dialog.height(), line->geometry().bottom());
    EXPECT_EQ(dialog.width(), size.width());
}

} // namespace
