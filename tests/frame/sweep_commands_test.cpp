// The window's sweep commands: the Measurements dock and its menu item, Export
// Sweep and Export Picture, and the texts the dock shows.

#include "frame/measurements_dock.h"
#include "frame/spectrum_source.h"
#include "frame/sweep_commands.h"
#include "frame/sweep_outputs.h"
#include "frame_fixture.h"

#include "display/scope_view.h"
#include "resources/ids.h"
#include "support/file_size_limit.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <cmath>

namespace {

// Drives the window's sweep commands through the frame's command ids, as the menu would, and
// checks what comes out: dock labels, profile, CSV, picture and message boxes. A frame test calls
// Install and Start, puts a sweep into the document, sends a command and reads the result back.
// The tests share m_answer, which takes the place of the save dialog, m_dir, which holds both the
// profile and the exported files, and m_boxes, which collects the messages. The last test needs no
// frame and checks the formatting of single readings.
class SweepCommandsTest : public FrameFixture {
  protected:
    void SetUp() override {
        FrameFixture::SetUp();
        // A profile of this test's own.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        // The path applies to the ini format only, so the default format must be ini as well for a
        // plain QSettings() to land in m_dir.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
        m_doc->m_nDemoMode = 0; // no demo timer rewriting the buffer
        // Must exist before Install, which dereferences m_view.
        m_view = new CScopeView(m_doc.get());
        m_frame->SetView(m_view);
    }

    void Install() {
        m_commands = InstallSweepCommands(*m_frame, *m_doc, *m_view);
        // The answer is read when a command runs, not when Install does, so a test may set or
        // change m_answer between commands. An empty answer stands for a cancelled dialog.
        m_commands->m_promptSaveName = [this](const QString&, const QString&, const QString&) {
            return m_answer;
        };
    }

    // A square wave of 100 samples per period, half high, 2 µs per sample.
    void PublishSquareWave() {
        // 1000 samples of 2 µs make a 2 ms sweep: ten periods of 200 µs, or 5 kHz.
        m_doc->m_nSampleCount = 1000;
        m_doc->m_fSamplePeriod = 2.0f;
        m_doc->m_fInputCorrection = 1.0f;
        {
            // The inner scope gives the lock back before the views are told to update.
            auto samples = m_doc->m_Samples.Lock();
            for (int i = 0; i < 1000; ++i)
                samples[i] = i % 100 < 50 ? 204 : 51;
        }
        m_doc->UpdateAllViews(nullptr, 0);
        // Runs what the update has queued, so that the labels are read after it and not before.
        QCoreApplication::processEvents();
    }

    // The label is dereferenced unchecked, so the name must be that of a row in the dock, and
    // Install must have run.
    QString Value(const char* name) const { return m_commands->Dock()->ValueLabel(name)->text(); }
    bool MenuChecked() const { return m_frame->Action(ids::ID_VIEW_MEASUREMENTS)->isChecked(); }
    // Opens the settings anew on each call. A key that was never written reads as false too.
    bool ProfileSaysShown() const {
        return QSettings().value(QString::fromUtf8(CSweepCommands::kProfileKey)).toBool();
    }

    CScopeView* m_view = nullptr;
    // Null until Install.
    CSweepCommands* m_commands = nullptr;
    QString m_answer;
};

TEST_F(SweepCommandsTest, MeasurementsAreOffByDefaultAndTheMenuItemShowsAndHidesTheDock) {
    Install();
    Start();
    CMeasurementsDock* dock = m_commands->Dock();
    // isHidden asks for the dock's own state, while isVisible further down also needs the window
    // around it to be shown.
    EXPECT_TRUE(dock->isHidden());
    EXPECT_TRUE(m_frame->Action(ids::ID_VIEW_MEASUREMENTS)->isCheckable());
    EXPECT_FALSE(MenuChecked());
    EXPECT_EQ(m_frame->dockWidgetArea(dock), Qt::RightDockWidgetArea);

    m_frame->OnCommand(ids::ID_VIEW_MEASUREMENTS);
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(MenuChecked());
    EXPECT_TRUE(ProfileSaysShown());

    // The same command again takes the other direction; the mark and the profile must both follow
    // it back.
    m_frame->OnCommand(ids::ID_VIEW_MEASUREMENTS);
    EXPECT_TRUE(dock->isHidden());
    EXPECT_FALSE(MenuChecked());
    EXPECT_FALSE(ProfileSaysShown());
}

TEST_F(SweepCommandsTest, ClosingTheDockClearsTheMarkAndTheProfileRemembersItShown) {
    // Stored before Install and Start, so that the dock comes up shown without any command.
    QSettings().setValue(QString::fromUtf8(CSweepCommands::kProfileKey), true);
    Install();
    Start();
    EXPECT_TRUE(m_commands->Dock()->isVisible());
    EXPECT_TRUE(MenuChecked());

    // Closes the dock by itself and not through the menu command, so the mark and the profile have
    // to follow the dock.
    m_commands->Dock()->close();
    EXPECT_FALSE(MenuChecked());
    EXPECT_FALSE(ProfileSaysShown());
}

TEST_F(SweepCommandsTest, TheDockFollowsEachSweepAndTheInputCorrection) {
    Install();
    Start();
    m_frame->OnCommand(ids::ID_VIEW_MEASUREMENTS);
    PublishSquareWave();
    EXPECT_EQ(Value("Frequency"), QStringLiteral("5.000 kHz"));
    EXPECT_EQ(Value("Period"), QStringLiteral("200.0 \u00b5s"));
    EXPECT_EQ(Value("Duty"), QStringLiteral("50.0 %"));
    // The sweep begins high, so its falling edges lie at samples 50, 150 and so on to 950: ten
    // edges with nine whole periods between them.
    EXPECT_EQ(Value("Periods"), QStringLiteral("9"));
    // Code 204 is 204 / 256 x 5 V = 3.984375 V, shown with four digits.
    EXPECT_EQ(Value("Maximum"), QStringLiteral("3.984 V"));

    // The correction slider's handler asks for a repaint, as every slider does.
    m_frame->SetSliderPos(ids::IDC_CORRECTION_SLIDER, 100);
    QCoreApplication::processEvents();
    // The codes are the same as before; only the correction has doubled, and 2 x 3.984375 V =
    // 7.96875 V.
    EXPECT_EQ(Value("Maximum"), QStringLiteral("7.969 V"));

    {
        auto samples = m_doc->m_Samples.Lock();
        for (int i = 0; i < 1000; ++i)
            samples[i] = 90;
    }
    m_doc->UpdateAllViews(nullptr, 0);
    QCoreApplication::processEvents();
    // With all samples at 90 there is no edge to time, so the value becomes a dash and the reason
    // goes into the tool tip.
    QLabel* frequency = m_commands->Dock()->ValueLabel("Frequency");
    EXPECT_EQ(frequency->text(), QStringLiteral("\u2014"));
    EXPECT_EQ(frequency->toolTip(), QStringLiteral("flat signal"));
}

TEST_F(SweepCommandsTest, ExportSweepWritesTheWholeSweepAndMarksTheDemoSignal) {
    Install();
    Start();
    PublishSquareWave();
    m_answer = m_dir.filePath(QStringLiteral("sweep.csv"));
    m_frame->OnCommand(ids::ID_FILE_EXPORT_SWEEP);
    QFile file(m_answer);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 1000 + 2); // header, rows, and the empty piece after the last \n
    EXPECT_EQ(lines[0], "Time (s),Voltage (V)");
    // Sample 0 at 3.984375 V, rounded to six significant digits.
    EXPECT_EQ(lines[1], "0,3.98438");
    EXPECT_EQ(lines[51], "0.0001,0.996094");
    // The same QFile is opened again below, which needs it closed first.
    file.close();

    // Only the demo mode changes; the name is the same, so the second export replaces the first
    // file.
    m_doc->m_nDemoMode = 3;
    m_frame->OnCommand(ids::ID_FILE_EXPORT_SWEEP);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The comment line comes before the column header. The QByteArray is needed for the +, as two
    // plain char pointers cannot be added.
    EXPECT_EQ(file.readLine(), QByteArray("# ") + kDemoCsvComment + "\n");
    EXPECT_TRUE(m_boxes.empty());
}

// A sweep of 1000 samples at 2 µs, then a longer length typed and a new
// period measured, with no sweep since: the dock, the CSV and the printed
// measurements still describe the sweep taken, at its own length and period.
TEST_F(SweepCommandsTest, OutputsDescribeTheLastSweepTakenNotTheFieldsSinceChanged) {
    Install();
    Start();
    m_frame->OnCommand(ids::ID_VIEW_MEASUREMENTS);
    m_doc->m_fInputCorrection = 1.0f;
    {
        // Fills the capture side and hands it over with Publish, so that the sweep carries its own
        // length and period.
        uint8_t* capture = m_doc->m_Samples.CaptureBuffer();
        for (int i = 0; i < 1000; ++i)
            capture[i] = i % 100 < 50 ? 204 : 51;
        // Zeros reach past the 200,000 samples typed below. If that length were used, they would
        // pull the mean from 127.5 codes down to 1000 x 127.5 / 200,000 = 0.64.
        std::fill(capture + 1000, capture + 300'000, uint8_t{0});
    }
    m_doc->m_Samples.Publish(1000, 2.0f);
    m_doc->m_nSampleCount = 200'000;
    // At 7 µs per sample the 100-sample period would last 700 µs and read as about 1.429 kHz
    // instead of 5 kHz.
    m_doc->m_fSamplePeriod = 7.0f;
    m_doc->UpdateAllViews(nullptr, 0);
    QCoreApplication::processEvents();

    EXPECT_EQ(Value("Frequency"), QStringLiteral("5.000 kHz"));
    const analysis::SweepMeasurements measured = MeasureDocumentSweep(*m_doc);
    EXPECT_NEAR(measured.mean.value,
                (analysis::CodeToVolts(204, 1.0) + analysis::CodeToVolts(51, 1.0)) / 2, 1e-9);

    m_answer = m_dir.filePath(QStringLiteral("sweep.csv"));
    m_frame->OnCommand(ids::ID_FILE_EXPORT_SWEEP);
    QFile file(m_answer);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 1000 + 2);
    EXPECT_EQ(lines[2], "2e-06,3.98438");
}

// A processed sweep is measured, transformed and exported on its fractional
// codes: an average of a square wave between 100.25 and 150.75 (whose bytes
// round to 100 and 151), and a peak-detect sweep whose pairs span a code
// either side of those levels.
TEST_F(SweepCommandsTest, ProcessedSweepsLeaveWithTheirFractionalCodes) {
    Install();
    Start();
    m_doc->m_fInputCorrection = 1.0f;
    // Volts per code at correction 1: 5 / 256 = 0.01953125 V.
    const double v = analysis::CodeToVolts(1, 1.0);
    const auto level = [](int i) { return i % 100 < 50 ? 150.75f : 100.25f; };
    for (const WideSamples kind : {WideSamples::kValues, WideSamples::kPairs}) {
        // Names the kind in a failure message, since both passes run the same checks.
        SCOPED_TRACE(static_cast<int>(kind));
        uint8_t* capture = m_doc->m_Samples.CaptureBuffer();
        float* wide = m_doc->m_Samples.CaptureWide();
        for (int i = 0; i < 1000; ++i) {
            capture[i] = static_cast<uint8_t>(std::lround(level(i)));
            if (kind == WideSamples::kValues) {
                wide[i] = level(i);
            } else {
                // A pair takes two floats, the minimum first, so 1000 samples fill 2000 floats.
                wide[2 * i] = level(i) - 1.0f;
                wide[2 * i + 1] = level(i) + 1.0f;
            }
        }
        // The kind tells the readers whether to take one float or a pair per sample.
        m_doc->m_Samples.Publish(1000, 2.0f, kind);

        const analysis::SweepMeasurements measured = MeasureDocumentSweep(*m_doc);
        EXPECT_NEAR(measured.mean.value, (150.75 + 100.25) / 2 * v, 1e-9);
        // Pairs widen the extremes by one code, to 151.75 and 99.25, but leave the mean alone, as
        // they lie evenly around the level.
        const double envelope = kind == WideSamples::kPairs ? 1.0 : 0.0;
        // Tells the fractional codes from the bytes: 150.75 codes are 2.9443 V, where the rounded
        // byte 151 would give 2.9492 V.
        EXPECT_NEAR(measured.maximum.value, (150.75 + envelope) * v, 1e-9);
        EXPECT_NEAR(measured.minimum.value, (100.25 - envelope) * v, 1e-9);
        const DocumentSpectrum spectrum =
            ComputeDocumentSpectrum(*m_doc, analysis::SpectrumWindow::kHann);
        ASSERT_FALSE(spectrum.spectrum.rmsVolts.empty());
        // Bin 0 is the constant part of the signal, so it must equal the mean of 125.5 codes,
        // about 2.4512 V.
        EXPECT_NEAR(spectrum.spectrum.rmsVolts[0], (150.75 + 100.25) / 2 * v, 1e-6);

        m_answer = m_dir.filePath(QStringLiteral("processed.csv"));
        m_frame->OnCommand(ids::ID_FILE_EXPORT_SWEEP);
        QFile file(m_answer);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        ASSERT_EQ(lines.size(), 1000 + 2);
        if (kind == WideSamples::kValues) {
            EXPECT_EQ(lines[0], "Time (s),Voltage (V)");
            // 150.75 x 5 / 256 = 2.94433594 V, written with eight significant digits where the
            // sweeps of plain bytes above have six.
            EXPECT_EQ(lines[1], "0,2.9443359");
        } else {
            EXPECT_EQ(lines[0], "Time (s),Minimum (V),Maximum (V)");
            // The first pair is 149.75 and 151.75 codes, each in a column of its own.
            EXPECT_EQ(lines[1], "0,2.9248047,2.9638672");
        }
    }
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(SweepCommandsTest, AFailedExportSaysWhichFileAndWhyAndACancelDoesNothing) {
    Install();
    Start();
    // An empty name is a cancelled dialog, which neither command may report as an error.
    m_answer.clear();
    m_frame->OnCommand(ids::ID_FILE_EXPORT_SWEEP);
    m_frame->OnCommand(ids::ID_FILE_EXPORT_PICTURE);
    EXPECT_TRUE(m_boxes.empty());

    for (int command : {ids::ID_FILE_EXPORT_SWEEP, ids::ID_FILE_EXPORT_PICTURE}) {
        // Emptied on each pass, so that the count of one below belongs to this command alone.
        m_boxes.clear();
        m_answer = m_dir.filePath(QStringLiteral("missing/out.file"));
        m_frame->OnCommand(command);
        ASSERT_EQ(m_boxes.size(), 1u) << command;
        EXPECT_NE(m_boxes[0].text.find("missing/out.file"), std::string::npos) << m_boxes[0].text;
        EXPECT_NE(m_boxes[0].text.find("No such file or directory"), std::string::npos)
            << m_boxes[0].text;
        EXPECT_EQ(m_boxes[0].type, platform::kMbIconExclamation);
    }
    // The export must not create the directory it was pointed at.
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("missing"))));
}

// The disk fills in the middle of the file: the old CSV or picture stays as it
// was, no temporary is left, and the box says why.
TEST_F(SweepCommandsTest, AnExportThatFailsHalfwayKeepsTheOldFile) {
    Install();
    Start();
    PublishSquareWave();
    m_doc->m_bShowTrace = 1;
    for (const int command : {ids::ID_FILE_EXPORT_SWEEP, ids::ID_FILE_EXPORT_PICTURE}) {
        m_boxes.clear();
        m_answer = m_dir.filePath(QStringLiteral("old.file"));
        {
            QFile old(m_answer);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        // Listed once the old file exists and with hidden files, so that a temporary with a
        // leading dot would show up as a difference.
        const QStringList before = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        {
            // The limit ends with this scope and so covers the export alone. A CSV of 1000 rows,
            // at ten or more bytes a row, cannot fit into it.
            FileSizeLimit limit(1000);
            // Without a working limit the export would succeed and overwrite the old file.
            ASSERT_TRUE(limit.Active());
            m_frame->OnCommand(command);
        }
        QFile file(m_answer);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "old") << command;
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), before) << command;
        ASSERT_EQ(m_boxes.size(), 1u) << command;
        EXPECT_NE(m_boxes[0].text.find("File too large"), std::string::npos) << m_boxes[0].text;
    }
}

TEST_F(SweepCommandsTest, TheExportedPictureIsTheScreenWithItsLegendBelow) {
    Install();
    Start();
    PublishSquareWave();
    m_doc->m_bShowTrace = 1;
    m_answer = m_dir.filePath(QStringLiteral("view.png"));
    m_frame->OnCommand(ids::ID_FILE_EXPORT_PICTURE);
    const QImage exported(m_answer);
    // Both images are brought to one pixel format, so that comparing them compares the pixels and
    // not the way they are stored.
    const QImage screen =
        m_view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A file that is missing or cannot be decoded loads as a null image.
    ASSERT_FALSE(exported.isNull());
    const QSize client = m_view->viewport()->size();
    EXPECT_EQ(exported.width(), client.width());
    EXPECT_GT(exported.height(), client.height() + 10);
    // Cuts the part above the legend out of the picture; it must match the screen pixel for pixel.
    EXPECT_EQ(exported.convertToFormat(QImage::Format_RGB32).copy(QRect(QPoint(0, 0), client)),
              screen);
}

// One reading with the text the dock shows for it and the line that is printed; the printed line
// also names the case in a failure.
struct DisplayCase {
    analysis::MeasurementRow row;
    const char* shown;
    const char* printed;
};

TEST(MeasurementTexts, DockTextsCarryAPrefixAndPrintedLinesThePlainUnit) {
    // A reading without a reason is valid, whatever its value.
    const auto ok = [](double v) { return analysis::Reading{v, nullptr}; };
    // The reason, not the 0.0, makes this reading a missing one: a valid mean of 0.0 below is
    // shown as 0.000 V.
    const analysis::Reading none{0.0, analysis::kReasonFlat};
    // The prefix is chosen after rounding to four digits: 999.97 Hz rounds to 1000 and becomes
    // 1.000 kHz, not 1000 Hz. Zero takes no prefix, a negative value goes by its magnitude, and
    // percentages keep one decimal.
    const DisplayCase cases[] = {
        {{"Frequency", "Hz", ok(1000.0)}, "1.000 kHz", "Frequency 1000 Hz"},
        {{"Frequency", "Hz", ok(999.97)}, "1.000 kHz", "Frequency 999.97 Hz"},
        {{"Frequency", "Hz", ok(12.3456)}, "12.35 Hz", "Frequency 12.3456 Hz"},
        {{"Period", "s", ok(0.00025)}, "250.0 \u00b5s", "Period 0.00025 s"},
        {{"Minimum", "V", ok(0.0195312)}, "19.53 mV", "Minimum 0.0195312 V"},
        {{"Mean", "V", ok(0.0)}, "0.000 V", "Mean 0 V"},
        {{"Maximum", "V", ok(-2.5)}, "-2.500 V", "Maximum -2.5 V"},
        {{"Duty", "%", ok(49.96)}, "50.0 %", "Duty 49.96 %"},
        {{"Periods", "", ok(17)}, "17", "Periods 17"},
        {{"Frequency", "Hz", none}, "\u2014", "Frequency \u2014 Hz"},
    };
    for (const DisplayCase& c : cases) {
        EXPECT_EQ(FormatReadingForDisplay(c.row), QString::fromUtf8(c.shown)) << c.printed;
        EXPECT_EQ(FormatMeasurementLine(c.row), c.printed);
    }
}

} // namespace
