/*
 * Runs the whole application object inside the test process, from InitInstance through menu
 * commands to closing the window, and checks the document, the frame, the view and the files left
 * on disk. The fixture gives each test a temporary working directory, a recording port, a message
 * box handler that answers OK and file prompts that return prepared names. It builds the
 * application but leaves InitInstance to the test, because command-line options have to be set
 * before it. The back end, the box handler and the working directory belong to the whole process,
 * so teardown destroys the application first and then puts them back.
 */
#include "acquisition/port.h"
#include "acquisition/scope_doc.h"
#include "acquisition/settings.h"
#include "display/scope_view.h"
#include "frame/control_bar.h"
#include "frame/main_frame.h"
#include "platform/message_box.h"
#include "platform/priority.h"
#include "platform/recording_port.h"
#include "resources/ids.h"
#include "shell/scope_app.h"
#include "storage/wav_writer.h"
#include "support/file_size_limit.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace {

class ScopeAppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetProcessSettings();
        g_bMeasureSpeedAtStart = 0;
        ASSERT_TRUE(m_dir.isValid());
        m_previousDir = QDir::currentPath();
        // The configuration file is written to the current directory, so this keeps it out of the
        // folder the tests were started in.
        QDir::setCurrent(m_dir.path());
        m_previousBackend = GetPortBackend();
        m_previousHandler =
            platform::SetMessageBoxHandler([](void*, const std::string&, const std::string&,
                                              unsigned) { return platform::kIdOk; });
        m_app = std::make_unique<CScopeApp>();
        m_app->m_portAccessStep = [this] {
            SetPortBackend(&m_port);
            return LiveSource{false, "recording port", ""};
        };
        // Counts its calls, because Open leaves the document unchanged and the count is the only
        // sign that the command ran.
        m_app->m_promptOpenName = [this] {
            ++m_openPrompts;
            return m_dir.filePath(QStringLiteral("anything.bin"));
        };
        // Reads m_saveName when the prompt is asked, so a test can set it after the start-up. An
        // empty name stands for a cancelled dialog.
        m_app->m_promptSaveName = [this] { return m_saveName; };
    }

    void TearDown() override {
        // The application may still use the port and the box handler while it is destroyed, so
        // both stay in place until it is gone.
        m_app.reset();
        SetPortBackend(m_previousBackend);
        platform::SetMessageBoxHandler(m_previousHandler);
        QDir::setCurrent(m_previousDir);
    }

    // The tests look at the outcome as soon as this returns, so they rely on the command running
    // to its end inside trigger().
    void Trigger(int id) { m_app->MainFrame()->Action(id)->trigger(); }

    // Sweeps raise priorities; in tests that only gets recorded, never granted.
    platform::RecordingPriorityControl m_priorities;
    platform::ScopedPriorityControl m_scopedPriorities{m_priorities};
    QTemporaryDir m_dir;
    platform::RecordingPort m_port;
    std::unique_ptr<CScopeApp> m_app;
    int m_openPrompts = 0;
    QString m_saveName;

  private:
    QString m_previousDir;
    platform::PortBackend* m_previousBackend = nullptr;
    platform::MessageBoxHandler m_previousHandler;
};

TEST_F(ScopeAppTest, InitInstanceBuildsOneDocumentFrameAndView) {
    ASSERT_TRUE(m_app->InitInstance());
    ASSERT_NE(m_app->Document(), nullptr);
    ASSERT_NE(m_app->MainFrame(), nullptr);
    ASSERT_NE(m_app->View(), nullptr);
    // These three checks tie the parts together: the frame shows this view, and both the view and
    // the frame refer to the one document.
    EXPECT_EQ(m_app->MainFrame()->centralWidget(), m_app->View());
    EXPECT_EQ(m_app->View()->GetDocument(), m_app->Document());
    EXPECT_EQ(m_app->MainFrame()->GetActiveDocument(), m_app->Document());
    EXPECT_TRUE(m_app->MainFrame()->isVisible());
    EXPECT_TRUE(m_app->MainFrame()->StartupDone());
    EXPECT_EQ(m_app->MainFrame()->windowTitle(), QStringLiteral("Zephtora"));
    EXPECT_EQ(QCoreApplication::organizationName(),
              QStringLiteral("Local AppWizard-Generated Applications"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Zephtora"));
    EXPECT_NE(m_app->Document()->m_pCaptureThread, nullptr);
}

// zephtora FILE.wav: the recording is on view once the start-up has run; a
// file it cannot show gets Open Recording's box, and the scope goes on live.
TEST_F(ScopeAppTest, ARecordingNamedOnTheCommandLineIsOpenedAfterTheStartup) {
    const QString wav = m_dir.filePath(QStringLiteral("named.wav"));
    {
        storage::WavInfo info;
        info.sampleRate = 1000;
        // 5 V spread over 256 codes, about 19.5 mV for each code.
        info.voltsPerCode = 5.0 / 256.0;
        std::string error;
        auto writer = storage::WavWriter::Start(wav.toStdString(), info, {}, &error);
        ASSERT_TRUE(writer) << error;
        const std::vector<uint8_t> block(500, 77);
        // Append can turn a block down, so it is offered again until it is taken. The assertion
        // ends the loop if the writer has stopped, which would otherwise spin for ever.
        while (!writer->Append(block))
            ASSERT_FALSE(writer->Stopped()) << writer->Message();
        // The file has to be complete before InitInstance opens it below.
        writer->Finish();
    }
    CommandLineOptions options;
    options.openRecording = wav;
    m_app->SetCommandLine(options);
    ASSERT_TRUE(m_app->InitInstance());
    CMainFrame* frame = m_app->MainFrame();
    EXPECT_TRUE(frame->StartupDone());
    // Stops the test here if nothing is open, since the next lines use Recording().
    ASSERT_TRUE(frame->RecordingOpen());
    EXPECT_EQ(frame->Recording()->File(), wav);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Zephtora"));
    EXPECT_TRUE(frame->SourceLabel()->text().contains(QStringLiteral("named.wav")));
}

TEST_F(ScopeAppTest, ACommandLineFileThatCannotBeShownGetsABoxAndTheScopeGoesOnLive) {
    std::vector<std::string> boxes;
    // Takes the place of the fixture's handler, which drops the text, and refers to the local
    // vector.
    platform::SetMessageBoxHandler(
        [&](void*, const std::string& text, const std::string&, unsigned) {
            boxes.push_back(text);
            return platform::kIdOk;
        });
    CommandLineOptions options;
    options.openRecording = m_dir.filePath(QStringLiteral("missing.wav"));
    m_app->SetCommandLine(options);
    ASSERT_TRUE(m_app->InitInstance());
    // Exactly one box, and the assertion also makes boxes[0] valid for the next line.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("missing.wav"), std::string::npos) << boxes[0];
    EXPECT_FALSE(m_app->MainFrame()->RecordingOpen());
    EXPECT_TRUE(m_app->MainFrame()->StartupDone());
    // A capture thread exists although the file failed, so the scope is running live.
    EXPECT_NE(m_app->Document()->m_pCaptureThread, nullptr);
    m_app.reset(); // before the handler that records the boxes goes
}

TEST_F(ScopeAppTest, ViewWritesTheMousePositionIntoTheControlBar) {
    ASSERT_TRUE(m_app->InitInstance());
    // Sent to the viewport, the child widget of a scroll area that receives its mouse events. The
    // x of 30 is the number expected in the control bar.
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 40), QPointF(30, 40), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_app->View()->viewport(), &move);
    EXPECT_TRUE(m_app->MainFrame()
                    ->ControlBar()
                    ->Text(ids::IDC_MOUSE_POSITION)
                    .startsWith(QStringLiteral("x=30")));
}

// Every stored field of the record, to compare before and after a command.
auto Fields(const CScopeDoc& d) {
    // load() takes plain values out of the atomic fields, which cannot be copied into a tuple
    // themselves. Two results then compare field by field with ==.
    return std::make_tuple(d.m_nTriggerLevel.load(), d.m_nTriggerMode.load(),
                           d.m_nTriggerSlope.load(), d.m_nDemoMode, d.m_nCursor1, d.m_nCursor2,
                           d.m_nCursor3, d.m_bShowTrace, d.m_fTimeBase, d.m_fSamplePeriod.load(),
                           d.m_fYCorrection.load(), d.m_fInputCorrection, d.m_nSampleCount.load(),
                           d.m_bScrollSizeDirty, d.m_nScrollWidth);
}

TEST_F(ScopeAppTest, NewAndOpenLeaveEveryFieldAsItWas) {
    ASSERT_TRUE(m_app->InitInstance());
    CScopeDoc* pDoc = m_app->Document();
    ASSERT_NE(pDoc, nullptr);
    CScopeDoc& doc = *pDoc;
    // Values put in by hand, so that a command which set the document up afresh would show as a
    // difference.
    doc.m_nTriggerLevel = 55;
    doc.m_nCursor1 = 123;
    doc.m_nSampleCount = 4321;
    const auto before = Fields(doc);
    Trigger(ids::ID_FILE_NEW);
    EXPECT_EQ(Fields(doc), before);
    Trigger(ids::ID_FILE_OPEN);
    EXPECT_EQ(m_openPrompts, 1);
    EXPECT_EQ(Fields(doc), before);
}

TEST_F(ScopeAppTest, SaveAsksForANameAndWritesAnEmptyFile) {
    ASSERT_TRUE(m_app->InitInstance());
    m_saveName = m_dir.filePath(QStringLiteral("Zephto"));
    Trigger(ids::ID_FILE_SAVE);
    // Checked before the size, because QFileInfo also reports size 0 for a file that does not
    // exist.
    ASSERT_TRUE(QFileInfo::exists(m_saveName));
    EXPECT_EQ(QFileInfo(m_saveName).size(), 0);
}

TEST_F(ScopeAppTest, CancelledSaveWritesNothing) {
    ASSERT_TRUE(m_app->InitInstance());
    m_saveName.clear();
    // Listed after the start-up, so files it may have written are in both lists and only the
    // command can make a difference.
    const QStringList before = QDir(m_dir.path()).entryList(QDir::Files);
    Trigger(ids::ID_FILE_SAVE);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), before);
}

TEST_F(ScopeAppTest, ClosingTheWindowSavesChangedSettingsBeforeTheDocumentGoes) {
    ASSERT_TRUE(m_app->InitInstance());
    // The application object outlives its window, so the document can still be asked below whether
    // its capture thread has gone.
    m_app->MainFrame()->close();
    EXPECT_EQ(m_app->Document()->m_pCaptureThread, nullptr);
    EXPECT_TRUE(QFileInfo::exists(m_dir.filePath(QStringLiteral("zephtora.cfg"))));
}

} // namespace

namespace {

TEST_F(ScopeAppTest, PrintCommandsAreEnabledAndPrintOnTheOnePrinterPrintSetupChose) {
    ASSERT_TRUE(m_app->InitInstance());
    CMainFrame* frame = m_app->MainFrame();
    for (int id : {ids::ID_FILE_PRINT, ids::ID_FILE_PRINT_PREVIEW, ids::ID_FILE_PRINT_SETUP})
        EXPECT_TRUE(frame->Action(id)->isEnabled()) << id;
    EXPECT_EQ(frame->Action(ids::ID_FILE_PRINT)->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+P")));

    // What Print Setup chose is where the next print starts.
    QPrinter& printer = m_app->Printer();
    // Set on the application's own printer before the command runs. Finding Letter again after the
    // print shows that the choice was carried through.
    printer.setPageSize(QPageSize(QPageSize::Letter));
    const QString pdf = m_dir.filePath(QStringLiteral("page.pdf"));
    QPrinter* dialogPrinter = nullptr;
    // Runs in place of the print dialog and notes which printer it was handed; returning true
    // accepts the dialog.
    m_app->View()->m_runPrintDialog = [&](QPrinter& p) {
        dialogPrinter = &p;
        p.setOutputFormat(QPrinter::PdfFormat); // "Print to File (PDF)"
        p.setOutputFileName(pdf);
        return true;
    };
    Trigger(ids::ID_FILE_PRINT);
    EXPECT_EQ(dialogPrinter, &printer);
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::Letter);
    // Nothing in the test asks for landscape, so the orientation comes from the program.
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    QFile page(pdf);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(page.readAll().startsWith("%PDF"));
    // The next dialog offers the file the user named, not the writer's temporary.
    EXPECT_EQ(printer.outputFileName(), pdf);
}

TEST_F(ScopeAppTest, PrintIntoAFileThatCannotBeWrittenInFullKeepsTheOldFileAndSaysWhy) {
    ASSERT_TRUE(m_app->InitInstance());
    const QString pdf = m_dir.filePath(QStringLiteral("page.pdf"));
    {
        // The inner scope closes the file, so the old text is on disk before the print starts.
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the page printed yesterday");
    }
    m_app->View()->m_runPrintDialog = [&](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat); // "Print to File (PDF)"
        p.setOutputFileName(pdf);
        return true;
    };
    std::vector<std::string> said;
    // The fixture's handler is kept and put back after the print, because this one refers to a
    // local vector that is gone before teardown.
    const auto handler = platform::SetMessageBoxHandler(
        [&](void*, const std::string& text, const std::string&, unsigned) {
            said.push_back(text);
            return platform::kIdOk;
        });
    {
        // As on a full disk: the page stops growing a little way in.
        const FileSizeLimit limit(512);
        // Without a working limit the page would be written in full and the test would prove
        // nothing.
        ASSERT_TRUE(limit.Active());
        Trigger(ids::ID_FILE_PRINT);
    }
    platform::SetMessageBoxHandler(handler);

    QFile page(pdf);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_EQ(page.readAll(), QByteArray("the page printed yesterday"));
    // The old file is the only one listed, so the failed print left no partial page beside it.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("page.pdf")});
    // One failure gives one box, and front() below needs that entry.
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said.front().find("Could not write"), std::string::npos) << said.front();
    EXPECT_NE(said.front().find("page.pdf"), std::string::npos) << said.front();
}

} // namespace
