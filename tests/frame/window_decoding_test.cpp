// Decoding in the window: the simulated UART line decoded through the
// frame's command on the worker thread, its bytes in the table, in the
// exported CSV and under the trace; a click on a line moves the view.

#include "frame/decode_dlg.h"
#include "frame/decode_dock.h"
#include "frame/decode_worker.h"
#include "frame/window_decoding.h"
#include "frame_fixture.h"

#include "../decode/uart_sweep.h"
#include "decode/decode_library.h"
#include "display/decode_overlay.h"
#include "display/scope_view.h"
#include "resources/ids.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTableWidget>

namespace {

constexpr double kPeriodUs = 10.0; // 100 kS/s: about ten samples a bit at 9600 baud
const std::string kText = "Zephtora";

class WindowDecodingTest : public FrameFixture {
  protected:
    void SetUp() override {
#ifndef ZT_DECODE_PLUGIN
        GTEST_SKIP() << "built without the decoding plugin";
#else
        FrameFixture::SetUp();
        decode::SetPluginCandidates({ZT_DECODE_PLUGIN});
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
        m_doc->m_nDemoMode = 0;
        m_view = new CScopeView(m_doc.get());
        m_frame->SetView(m_view);
        m_decoding = InstallWindowDecoding(*m_frame, *m_doc, *m_view);
        m_decoding->m_runDialog = [this](CDecodeDialog& dialog) { return Choose(dialog); };
        Start();
#endif
    }

    // The dialog as a user fills it in: UART, 9600 baud, ASCII.
    bool Choose(CDecodeDialog& dialog) {
        m_dialogShown = true;
        QComboBox* decoder = dialog.DecoderChoice();
        decoder->setCurrentIndex(decoder->findData(QStringLiteral("uart")));
        auto* baud = qobject_cast<QLineEdit*>(dialog.OptionEditor(QStringLiteral("baudrate")));
        auto* format = qobject_cast<QComboBox*>(dialog.OptionEditor(QStringLiteral("format")));
        if (!baud || !format)
            return false;
        baud->setText(QStringLiteral("9600"));
        format->setCurrentText(QStringLiteral("ascii"));
        return true;
    }

    // The simulated UART line after an idle stretch, as one published sweep.
    void PublishUart(uint32_t count) {
        const std::vector<uint8_t> codes = decode_test::UartSweep(kText, 9600, count, kPeriodUs);
        m_doc->m_nSampleCount = count;
        m_doc->m_fSamplePeriod = static_cast<float>(kPeriodUs);
        std::copy(codes.begin(), codes.end(), m_doc->m_Samples.CaptureBuffer());
        m_doc->m_Samples.SetCaptureTrigger(SweepTrigger::kFired);
        m_doc->m_Samples.Publish(count, static_cast<float>(kPeriodUs));
        m_doc->UpdateAllViews(nullptr, 0);
    }

    // Turns the event loop until the worker's result is shown, by a deadline.
    bool WaitForResult() {
        QElapsedTimer clock;
        clock.start();
        while (!m_decoding->Shown() && clock.elapsed() < 20'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return m_decoding->Shown() != nullptr;
    }

    // The RX data bytes the table shows, in order.
    std::string TableBytes() const {
        const QTableWidget* table = m_decoding->Dock()->Table();
        std::string bytes;
        for (int i = 0; i < table->rowCount(); ++i)
            if (table->item(i, 2)->text() == QStringLiteral("uart") &&
                table->item(i, 3)->text() == QStringLiteral("RX") &&
                table->item(i, 4)->text().size() == 1)
                bytes += table->item(i, 4)->text().toStdString();
        return bytes;
    }

    CScopeView* m_view = nullptr;
    CWindowDecoding* m_decoding = nullptr;
    bool m_dialogShown = false;
};

TEST_F(WindowDecodingTest, UartBytesReachTableViewAndExport) {
    PublishUart(20'000);
    m_frame->OnCommand(ids::ID_DECODE);
    ASSERT_TRUE(m_dialogShown);
    ASSERT_TRUE(m_decoding->On()) << (m_boxes.empty() ? "" : m_boxes.back().text);
    ASSERT_TRUE(WaitForResult());
    // The simulated line repeats its text; the sweep starts with its first.
    EXPECT_EQ(TableBytes().substr(0, kText.size()), kText);
    EXPECT_TRUE(m_decoding->Dock()->isVisible());
    // The choice is remembered with the window's others.
    EXPECT_EQ(QSettings().value(CWindowDecoding::kStagesKey).toStringList(),
              QStringList{QStringLiteral("uart:baudrate=9600,format=ascii")});

    // Under the trace: the logic row and the annotation rows.
    const DecodeOverlay* overlay = m_view->GetDecodeOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->logic.size(), 20'000u);
    EXPECT_FALSE(overlay->rows.empty());

    // Export Decoded...: the same bytes in the CSV.
    const QString file = m_dir.filePath(QStringLiteral("decoded.csv"));
    m_decoding->m_promptExportName = [&file] { return file; };
    m_frame->OnCommand(ids::ID_FILE_EXPORT_DECODED);
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.front(), QStringLiteral("Start (s),End (s),Decoder,Row,Text"));
    std::string bytes;
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char(','));
        if (fields.size() == 5 && fields[2] == QStringLiteral("uart") &&
            fields[3] == QStringLiteral("RX") && fields[4].size() == 1)
            bytes += fields[4].toStdString();
    }
    EXPECT_EQ(bytes, TableBytes());
}

TEST_F(WindowDecodingTest, NewerSweepIsDecodedAndOffClearsTheRows) {
    PublishUart(20'000);
    m_frame->OnCommand(ids::ID_DECODE);
    ASSERT_TRUE(WaitForResult());
    const auto first = m_decoding->Shown();
    // Several sweeps in a row: whatever waits is replaced, the last is shown.
    for (int i = 0; i < 5; ++i) {
        PublishUart(20'000);
        m_decoding->DecodeOnViewNow();
    }
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20'000 && m_decoding->Shown() == first)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_NE(m_decoding->Shown(), first);

    m_frame->OnCommand(ids::ID_DECODE_OFF);
    EXPECT_FALSE(m_decoding->On());
    EXPECT_EQ(m_view->GetDecodeOverlay(), nullptr);
    EXPECT_EQ(m_decoding->Dock()->Table()->rowCount(), 0);
}

TEST_F(WindowDecodingTest, RefusedOptionIsSaidAndLeavesDecodingOff) {
    EXPECT_FALSE(m_decoding->TurnOn({QStringLiteral("uart:bogus=1")}, QString()));
    EXPECT_FALSE(m_decoding->On());
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_FALSE(m_boxes.back().text.empty());
}

// A stack chosen in the dialog: the first decoder with one option, a
// decoder stacked on it with one of its own (none when its name is empty).
struct StackChoice {
    QString first, firstOption, firstValue;
    QString upper, upperOption, upperValue;
    QStringList stages; // what the dialog gives and the profile keeps
};

// A failing case names itself by the stages it expects.
void PrintTo(const StackChoice& choice, std::ostream* out) {
    *out << choice.stages.join(QLatin1Char(' ')).toStdString();
}

class DecodeStackOptionsTest : public WindowDecodingTest,
                               public ::testing::WithParamInterface<StackChoice> {
  protected:
    // Fills the dialog in as a user would; false when an editor is missing.
    static bool Fill(CDecodeDialog& dialog, const StackChoice& choice) {
        dialog.DecoderChoice()->setCurrentIndex(dialog.DecoderChoice()->findData(choice.first));
        dialog.StackChoice()->setCurrentIndex(dialog.StackChoice()->findData(choice.upper));
        return SetValue(dialog.OptionEditor(choice.firstOption), choice.firstValue) &&
               (choice.upperOption.isEmpty() ||
                SetValue(dialog.StackedOptionEditor(choice.upperOption), choice.upperValue));
    }

    static bool SetValue(QWidget* editor, const QString& value) {
        if (auto* list = qobject_cast<QComboBox*>(editor)) {
            list->setCurrentText(value);
            return list->currentText() == value;
        }
        auto* field = qobject_cast<QLineEdit*>(editor);
        if (field)
            field->setText(value);
        return field != nullptr;
    }

    static QString ValueOf(const QWidget* editor) {
        if (const auto* list = qobject_cast<const QComboBox*>(editor))
            return list->currentText();
        const auto* field = qobject_cast<const QLineEdit*>(editor);
        return field ? field->text() : QStringLiteral("(no editor)");
    }
};

TEST_P(DecodeStackOptionsTest, StackedOptionsAreCarriedAndShownAgain) {
    const StackChoice& choice = GetParam();
    PublishUart(20'000);
    m_decoding->m_runDialog = [&choice](CDecodeDialog& dialog) { return Fill(dialog, choice); };
    m_frame->OnCommand(ids::ID_DECODE);
    ASSERT_TRUE(m_decoding->On()) << (m_boxes.empty() ? "" : m_boxes.back().text);
    EXPECT_EQ(QSettings().value(CWindowDecoding::kStagesKey).toStringList(), choice.stages);

    // Reopened: the dialog starts from the remembered stack, options and all.
    bool reopened = false;
    m_decoding->m_runDialog = [&](CDecodeDialog& dialog) {
        reopened = true;
        EXPECT_EQ(dialog.DecoderChoice()->currentData().toString(), choice.first);
        EXPECT_EQ(dialog.StackChoice()->currentData().toString(), choice.upper);
        EXPECT_EQ(ValueOf(dialog.OptionEditor(choice.firstOption)), choice.firstValue);
        if (!choice.upperOption.isEmpty()) {
            EXPECT_EQ(ValueOf(dialog.StackedOptionEditor(choice.upperOption)), choice.upperValue);
        }
        // The first decoder's options are not offered again as the stacked one's.
        EXPECT_EQ(dialog.StackedOptionEditor(choice.firstOption), nullptr);
        EXPECT_EQ(dialog.Stages(), choice.stages);
        return false;
    };
    m_frame->OnCommand(ids::ID_DECODE);
    EXPECT_TRUE(reopened);
}

INSTANTIATE_TEST_SUITE_P(Stacks, DecodeStackOptionsTest,
                         ::testing::Values(
                             // A list of values on the stacked decoder, and a field.
                             StackChoice{"uart",
                                         "baudrate",
                                         "9600",
                                         "modbus",
                                         "framegap",
                                         "40",
                                         {"uart:baudrate=9600", "modbus:framegap=40"}},
                             StackChoice{"uart",
                                         "baudrate",
                                         "9600",
                                         "modbus",
                                         "scchannel",
                                         "TX",
                                         {"uart:baudrate=9600", "modbus:scchannel=TX"}},
                             // A stacked decoder without options of its own.
                             StackChoice{"onewire_link",
                                         "overdrive",
                                         "yes",
                                         "onewire_network",
                                         "",
                                         "",
                                         {"onewire_link:overdrive=yes", "onewire_network"}}));

TEST_F(WindowDecodingTest, RefusedOptionOfStackedDecoderIsSaid) {
    m_decoding->m_runDialog = [](CDecodeDialog& dialog) {
        dialog.DecoderChoice()->setCurrentIndex(
            dialog.DecoderChoice()->findData(QStringLiteral("uart")));
        dialog.StackChoice()->setCurrentIndex(
            dialog.StackChoice()->findData(QStringLiteral("modbus")));
        auto* gap =
            qobject_cast<QLineEdit*>(dialog.StackedOptionEditor(QStringLiteral("framegap")));
        if (gap)
            gap->setText(QStringLiteral("wide"));
        return gap != nullptr;
    };
    m_frame->OnCommand(ids::ID_DECODE);
    EXPECT_FALSE(m_decoding->On());
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_NE(m_boxes.back().text.find("framegap"), std::string::npos) << m_boxes.back().text;
}

TEST_F(WindowDecodingTest, ClickOnLineMovesTheViewThere) {
    // A sweep far wider than the screen, its bytes near the end.
    const uint32_t count = 60'000;
    std::vector<uint8_t> codes(count, decode_test::ToCode(5.0));
    const std::vector<uint8_t> uart = decode_test::UartSweep("A", 9600, 3'000, kPeriodUs);
    std::copy(uart.begin(), uart.end(), codes.end() - static_cast<std::ptrdiff_t>(uart.size()));
    m_doc->m_nSampleCount = count;
    m_doc->m_fSamplePeriod = static_cast<float>(kPeriodUs);
    std::copy(codes.begin(), codes.end(), m_doc->m_Samples.CaptureBuffer());
    m_doc->m_Samples.SetCaptureTrigger(SweepTrigger::kFired);
    m_doc->m_Samples.Publish(count, static_cast<float>(kPeriodUs));
    m_doc->UpdateAllViews(nullptr, 0);
    QCoreApplication::processEvents();
    m_view->OnHome();
    ASSERT_TRUE(m_decoding->TurnOn({QStringLiteral("uart:baudrate=9600,format=ascii")}, QString()));
    ASSERT_TRUE(WaitForResult());
    const QTableWidget* table = m_decoding->Dock()->Table();
    int line = -1;
    for (int i = 0; i < table->rowCount(); ++i)
        if (table->item(i, 3)->text() == QStringLiteral("RX") &&
            table->item(i, 4)->text().size() == 1)
            line = i;
    ASSERT_GE(line, 0);
    const uint64_t start =
        m_decoding->Shown()->decoded.rows[static_cast<std::size_t>(line)].startSample;
    ASSERT_GT(start, m_view->Window().Visible());
    emit m_decoding->Dock()->Table()->cellClicked(line, 0);
    const ViewWindow& window = m_view->Window();
    EXPECT_LE(window.First(), start);
    EXPECT_GT(window.First() + window.Visible(), start);
}

} // namespace

namespace {

// Sweeps handed over faster than they decode: a waiting one is replaced by
// the newer, and the last handed over is the last result.
TEST(DecodeWorker, NewerSweepReplacesWaitingOne) {
#ifndef ZT_DECODE_PLUGIN
    GTEST_SKIP() << "built without the decoding plugin";
#else
    decode::SetPluginCandidates({ZT_DECODE_PLUGIN});
    DecodeWorker worker;
    DecodeJob job;
    job.codes.codes = decode_test::UartSweep(kText, 9600, 200'000, kPeriodUs);
    job.codes.samplePeriodUs = kPeriodUs;
    job.codes.voltsPerCode = decode_test::kVoltsPerCode;
    job.request.stages = {{"uart", {{"baudrate", "9600"}}}};
    uint64_t last = 0;
    for (int i = 0; i < 4; ++i)
        last = worker.Submit(job);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20'000 && (!worker.Latest() || worker.Latest()->job != last))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(worker.Latest());
    EXPECT_EQ(worker.Latest()->job, last);
    EXPECT_TRUE(worker.Latest()->decoded.ok);
    EXPECT_GE(worker.Replaced(), 2u);
#endif
}

} // namespace
