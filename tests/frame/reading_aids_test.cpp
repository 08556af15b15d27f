// The reading aids: the spectrum dock and its menu item, the grid command,
// the trigger status, the cursor rows of the Measurements dock and the
// legend of an exported picture.

#include "frame/measurements_dock.h"
#include "frame/picture_legend.h"
#include "frame/reading_aids.h"
#include "frame/spectrum_dock.h"
#include "frame/sweep_commands.h"
#include "frame/trigger_status.h"
#include "frame_fixture.h"

#include "display/scope_view.h"
#include "resources/ids.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSettings>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

class ReadingAidsTest : public FrameFixture {
  protected:
    void SetUp() override {
        FrameFixture::SetUp();
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
        m_doc->m_nDemoMode = 0;
        m_view = new CScopeView(m_doc.get());
        m_frame->SetView(m_view);
    }

    void Install() {
        m_commands = InstallSweepCommands(*m_frame, *m_doc, *m_view);
        m_aids = InstallReadingAids(*m_frame, *m_doc, *m_view);
    }

    // A square wave of 100 samples per period at 2 µs per sample: 5 kHz.
    void PublishSquareWave(uint32_t count, SweepTrigger trigger = SweepTrigger::kFired) {
        m_doc->m_nSampleCount = count;
        m_doc->m_fSamplePeriod = 2.0f;
        for (uint32_t i = 0; i < count; ++i)
            m_doc->m_Samples.CaptureBuffer()[i] = i % 100 < 50 ? 204 : 51;
        m_doc->m_Samples.SetCaptureTrigger(trigger);
        m_doc->m_Samples.Publish(count, 2.0f);
        m_doc->UpdateAllViews(nullptr, 0);
        QCoreApplication::processEvents();
    }

    // Turns the event loop until the dock shows the spectrum of the last
    // request (its worker computes it meanwhile); false past the deadline,
    // long enough for a sanitizer build's transform of a whole sweep.
    static bool WaitForSpectrum(const CSpectrumDock* dock) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (dock->Computing()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    CScopeView* m_view = nullptr;
    CSweepCommands* m_commands = nullptr;
    CReadingAids* m_aids = nullptr;
};

TEST_F(ReadingAidsTest, SpectrumDockShowsThePeakAndIsRemembered) {
    Install();
    Start();
    CSpectrumDock* dock = m_aids->SpectrumDock();
    EXPECT_TRUE(dock->isHidden());
    EXPECT_TRUE(m_frame->Action(ids::ID_VIEW_SPECTRUM)->isCheckable());
    m_frame->OnCommand(ids::ID_VIEW_SPECTRUM);
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(QSettings().value(CReadingAids::kSpectrumKey).toBool());

    PublishSquareWave(1000);
    ASSERT_TRUE(WaitForSpectrum(dock));
    EXPECT_EQ(dock->LengthLabel()->text(),
              QStringLiteral("FFT of 1000 samples (the whole sweep), bins of 500.0 Hz"));
    EXPECT_TRUE(dock->PeakLabel()->text().startsWith(QStringLiteral("Peak: 5.000 kHz at ")))
        << dock->PeakLabel()->text().toStdString();

    // A length with a large prime factor, cut to the fast length on request;
    // the choice is kept.
    dock->LengthChoice()->setCurrentIndex(1);
    PublishSquareWave(1009);
    ASSERT_TRUE(WaitForSpectrum(dock));
    EXPECT_TRUE(dock->LengthLabel()->text().startsWith(
        QStringLiteral("FFT of 1008 samples (the fast length at or under the sweep's 1009)")))
        << dock->LengthLabel()->text().toStdString();
    dock->WindowChoice()->setCurrentIndex(3);
    EXPECT_EQ(QSettings().value(QStringLiteral("Spectrum/Window")).toString(),
              QStringLiteral("flat-top"));

    m_frame->OnCommand(ids::ID_VIEW_SPECTRUM);
    EXPECT_TRUE(dock->isHidden());
    EXPECT_FALSE(QSettings().value(CReadingAids::kSpectrumKey).toBool());
}

TEST_F(ReadingAidsTest, ThePointerReadsTheBinUnderIt) {
    Install();
    Start();
    m_frame->OnCommand(ids::ID_VIEW_SPECTRUM);
    CSpectrumDock* dock = m_aids->SpectrumDock();
    dock->resize(400, 400);
    PublishSquareWave(1000);
    ASSERT_TRUE(WaitForSpectrum(dock));
    CSpectrumPlot* plot = dock->Plot();
    const SpectrumPlotAxes axes = plot->Axes();
    const double x = XOfFrequency(axes, 15000.0); // the 3rd harmonic, bin 30
    QMouseEvent move(QEvent::MouseMove, QPointF(x, axes.area.center().y()),
                     plot->mapToGlobal(QPointF(x, 10)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(plot, &move);
    const QString expected =
        QStringLiteral("Pointer: 15.00 kHz, %1")
            .arg(LevelText(plot->Spectrum().rmsVolts[30], SpectrumScale::kDbv));
    EXPECT_EQ(dock->PointerLabel()->text(), expected);
}

// The window's thread on CPU time of its own, so that a machine busy with
// other work does not count as the window's wait.
std::chrono::microseconds ThreadCpuTime() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::duration_cast<std::chrono::microseconds>(
                                                  std::chrono::nanoseconds(now.tv_nsec));
}

// A whole sweep of 999,983 samples (a prime: FFTW's slowest length, most of
// a second) is transformed on the worker: no turn of the window's event loop
// takes more than 20 ms of its thread while it is computed and shown.
// The goal is a Release build's; a sanitizer's instrumented copy of the
// sweep on the window's side takes several times as long.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::chrono::milliseconds kLongestWindowTurn{200};
#else
constexpr std::chrono::milliseconds kLongestWindowTurn{20};
#endif

TEST_F(ReadingAidsTest, TheSpectrumOfAPrimeLengthSweepNeverHoldsUpTheWindow) {
    Install();
    Start();
    m_frame->OnCommand(ids::ID_VIEW_SPECTRUM);
    CSpectrumDock* dock = m_aids->SpectrumDock();
    ASSERT_TRUE(WaitForSpectrum(dock));
    constexpr uint32_t kPrime = 999'983;
    m_doc->m_nSampleCount = kPrime;
    m_doc->m_fSamplePeriod = 2.0f;
    for (uint32_t i = 0; i < kPrime; ++i)
        m_doc->m_Samples.CaptureBuffer()[i] = i % 100 < 50 ? 204 : 51;
    m_doc->m_Samples.SetCaptureTrigger(SweepTrigger::kFired);
    m_doc->m_Samples.Publish(kPrime, 2.0f);

    std::chrono::microseconds longest{0};
    const auto wallStart = std::chrono::steady_clock::now();
    auto turnStart = ThreadCpuTime();
    m_doc->UpdateAllViews(nullptr, 0);
    while (dock->Computing() &&
           std::chrono::steady_clock::now() - wallStart < std::chrono::seconds(60)) {
        QCoreApplication::processEvents();
        const auto now = ThreadCpuTime();
        longest = std::max(longest, now - turnStart);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        turnStart = ThreadCpuTime();
    }
    ASSERT_FALSE(dock->Computing());
    EXPECT_TRUE(dock->LengthLabel()->text().startsWith(QStringLiteral("FFT of 999983 samples")))
        << dock->LengthLabel()->text().toStdString();
    RecordProperty("longest_turn_us", static_cast<int>(longest.count()));
    EXPECT_LE(longest, kLongestWindowTurn) << longest.count() << " us";
}

TEST_F(ReadingAidsTest, GridIsOffByDefaultAndRemembered) {
    Install();
    Start();
    EXPECT_FALSE(m_view->ShowGrid());
    EXPECT_FALSE(m_frame->Action(ids::ID_VIEW_GRID)->isChecked());
    m_frame->OnCommand(ids::ID_VIEW_GRID);
    EXPECT_TRUE(m_view->ShowGrid());
    EXPECT_TRUE(m_frame->Action(ids::ID_VIEW_GRID)->isChecked());
    EXPECT_TRUE(QSettings().value(CReadingAids::kGridKey).toBool());
}

TEST_F(ReadingAidsTest, TriggerStatusFollowsTheSweepsWhileRunning) {
    Install();
    Start();
    CTriggerStatusLabel* status = m_aids->TriggerStatus();
    EXPECT_TRUE(status->isVisible());
    m_frame->OnRun();
    PublishSquareWave(500, SweepTrigger::kFired);
    EXPECT_EQ(status->text(), QStringLiteral("Triggered"));
    PublishSquareWave(500, SweepTrigger::kGaveUp);
    EXPECT_EQ(status->text(), QStringLiteral("Auto"));
    m_frame->OnHold();
    status->Refresh();
    EXPECT_EQ(status->text(), QString());
}

TEST(TriggerStatus, DecidedFromRunStateSweepAndSearch) {
    using namespace std::chrono_literals;
    struct Case {
        TriggerStatusInput input;
        TriggerStatus expected;
    };
    const auto in = [](bool demo, bool running, SweepTrigger last,
                       std::optional<std::chrono::steady_clock::duration> searching) {
        return TriggerStatusInput{demo, running, true, last, searching};
    };
    const Case cases[] = {
        {in(false, true, SweepTrigger::kFired, std::nullopt), TriggerStatus::kTriggered},
        {in(false, true, SweepTrigger::kGaveUp, std::nullopt), TriggerStatus::kAuto},
        {in(false, true, SweepTrigger::kFreeRunning, std::nullopt), TriggerStatus::kNone},
        {in(false, true, SweepTrigger::kFired, 300ms), TriggerStatus::kTriggered},
        {in(false, true, SweepTrigger::kFired, 600ms), TriggerStatus::kWaiting},
        {in(false, false, SweepTrigger::kFired, 2s), TriggerStatus::kWaiting},        // one record
        {in(false, false, SweepTrigger::kFired, std::nullopt), TriggerStatus::kNone}, // hold
        {in(true, true, SweepTrigger::kFired, 2s), TriggerStatus::kNone},             // demo
        {TriggerStatusInput{false, true, false, SweepTrigger::kFired, std::nullopt},
         TriggerStatus::kNone}, // nothing captured yet
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideTriggerStatus(c.input), c.expected)
            << TriggerStatusText(c.expected).toStdString();
    EXPECT_EQ(TriggerStatusText(TriggerStatus::kAuto), QStringLiteral("Auto"));
    EXPECT_EQ(TriggerStatusText(TriggerStatus::kWaiting), QStringLiteral("Waiting"));
}

// Dragging cursor 1 updates its row and the difference while the drag lasts.
TEST_F(ReadingAidsTest, CursorRowsFollowADraggedLine) {
    Install();
    Start();
    m_commands->ShowMeasurements(true);
    m_doc->m_fYCorrection = 1.0f;
    m_doc->m_fInputCorrection = 1.0f;
    m_doc->m_nCursor1 = 256; // 5 V above the zero line at height 0
    m_doc->m_nCursor2 = 128;
    m_doc->m_nCursor3 = 0;
    m_commands->Dock()->Refresh();
    CMeasurementsDock* dock = m_commands->Dock();
    EXPECT_EQ(dock->ValueLabel(kCursor1Row)->text(), QStringLiteral("5.000 V"));
    EXPECT_EQ(dock->ValueLabel(kCursor2Row)->text(), QStringLiteral("2.500 V"));
    EXPECT_EQ(dock->ValueLabel(kCursorDeltaRow)->text(), QStringLiteral("2.500 V"));

    QWidget* client = m_view->viewport();
    const int h = client->height();
    const auto send = [&](QEvent::Type type, int y, Qt::MouseButtons buttons) {
        const QPointF at(100, y);
        QMouseEvent e(type, at, client->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(client, &e);
    };
    // Cursor 1 lies at y = h - 10 - 256: take it there and drag it 64 pixels down.
    const int y1 = h - 10 - 256;
    ASSERT_GT(y1, 0);
    send(QEvent::MouseMove, y1, Qt::NoButton);
    send(QEvent::MouseButtonPress, y1, Qt::LeftButton);
    send(QEvent::MouseMove, y1 + 64, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_doc->m_nCursor1, 192);
    EXPECT_EQ(dock->ValueLabel(kCursor1Row)->text(), QStringLiteral("3.750 V"));
    EXPECT_EQ(dock->ValueLabel(kCursorDeltaRow)->text(), QStringLiteral("1.250 V"));
    send(QEvent::MouseButtonRelease, y1 + 64, Qt::NoButton);
}

TEST(PictureLegend, NamesEveryFactAndSitsBelowThePicture) {
    CScopeDoc doc;
    doc.m_nDemoMode = 0;
    doc.m_fTimeBase = 0.5f;     // pixels per sample: 100 samples per division
    doc.m_fSamplePeriod = 3.0f; // µs
    doc.m_fYCorrection = 1.0f;
    doc.m_fInputCorrection = 1.0f;
    doc.m_nSampleCount = 6000;
    const QDateTime when(QDate(2026, 12, 17), QTime(9, 30, 5));
    const LegendFacts facts = DescribePicture(doc, QStringLiteral("LPT1 0x378"), when);
    const QStringList texts = LegendTexts(facts);
    const QStringList expected{
        QStringLiteral("Time/div: 300.0 \u00b5s"),      QStringLiteral("Volts/div: 976.6 mV"),
        QStringLiteral("Sample period: 3.000 \u00b5s"), QStringLiteral("Samples: 6000"),
        QStringLiteral("Source: LPT1 0x378"),           QStringLiteral("2026-12-17 09:30:05")};
    EXPECT_EQ(texts, expected);
    doc.m_nDemoMode = 1;
    EXPECT_EQ(DescribePicture(doc, QStringLiteral("LPT1 0x378"), when).source,
              QStringLiteral("demo signal"));

    // A narrow picture wraps the texts onto more lines: a taller strip.
    QImage wide(900, 300, QImage::Format_RGB32);
    wide.fill(Qt::green);
    QImage narrow(200, 300, QImage::Format_RGB32);
    narrow.fill(Qt::green);
    const QImage a = AddLegendStrip(wide, facts);
    const QImage b = AddLegendStrip(narrow, facts);
    EXPECT_EQ(a.width(), 900);
    EXPECT_GT(a.height(), 300);
    EXPECT_GT(b.height(), a.height());
    EXPECT_EQ(a.copy(0, 0, 900, 300).convertToFormat(QImage::Format_RGB32),
              wide.convertToFormat(QImage::Format_RGB32));
}

} // namespace
