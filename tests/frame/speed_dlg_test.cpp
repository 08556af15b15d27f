/*
 * Checks the notice shown while the sampling speed is measured: its text, that it is on screen
 * once ShowNow returns, and that it is up during a measurement and gone after it. The last test
 * measures a simulated converter, then removes the notice factory and restores the previous port
 * backend.
 */
#include "acquisition/port.h"
#include "acquisition/scope_doc.h"
#include "acquisition/settings.h"
#include "acquisition/speed.h"
#include "frame/speed_dlg.h"
#include "platform/bus_clock.h"
#include "platform/priority.h"
#include "platform/simulated_converter.h"

#include <QApplication>
#include <QLabel>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

CSpeedDlg* VisibleNotice() {
    // The measurement makes its own notice, so the test has to look for it among the top-level
    // windows.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* notice = qobject_cast<CSpeedDlg*>(widget); notice && notice->isVisible())
            return notice;
    return nullptr;
}

TEST(SpeedNotice, IsBuiltFromTemplate141) {
    CSpeedDlg notice;
    EXPECT_EQ(notice.windowTitle(), QStringLiteral("Measure speed PC"));
    const QList<QLabel*> labels = notice.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("Measuring speed  reading from A/D Converter"));
    EXPECT_TRUE(labels[0]->alignment() & Qt::AlignHCenter);
}

TEST(SpeedNotice, IsOnScreenAndPaintedWhenShowReturns) {
    CSpeedDlg notice;
    notice.ShowNow();
    EXPECT_TRUE(notice.isVisible());
    ASSERT_NE(notice.windowHandle(), nullptr);
    // Being visible only means that showing was requested; exposed means the window system has it
    // on screen.
    EXPECT_TRUE(notice.windowHandle()->isExposed());
}

TEST(SpeedNotice, StaysUpForTheWholeMeasurementAndGoesAfter) {
    platform::RecordingPriorityControl priorities;
    const platform::ScopedPriorityControl scoped(priorities);
    auto converter =
        platform::CreateCalibratedConverter(std::make_shared<platform::VirtualBusClock>());
    platform::PortBackend* previousBackend = GetPortBackend();
    SetPortBackend(converter.get());
    InstallSpeedNotice();
    bool shownAtFirstConversion = false;
    // Runs on priority calls during the measurement, and keeps the first sighting.
    priorities.m_onCall = [&](const platform::PriorityCall&) {
        if (!shownAtFirstConversion)
            shownAtFirstConversion = VisibleNotice() != nullptr;
    };
    ResetProcessSettings();
    CScopeDoc doc;
    MeasureSamplingSpeed(&doc);
    priorities.m_onCall = nullptr;
    SetSpeedNoticeFactory(nullptr);
    SetPortBackend(previousBackend);
    EXPECT_TRUE(shownAtFirstConversion);
    EXPECT_EQ(VisibleNotice(), nullptr);
}

} // namespace
