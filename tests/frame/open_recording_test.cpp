// File Open Recording: a WAV on view while the scope holds, moved through with
// the view's scroll bar, measured and exported from the part on view, and
// left by Run; a file that cannot be shown changes nothing.

#include "frame/config_file.h"
#include "frame/sweep_outputs.h"
#include "frame_fixture.h"
#include "on_view_sources.h"

#include "display/scope_view.h"
#include "display/trace.h"
#include "resources/ids.h"
#include "storage/wav_writer.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <cctype>
#include <cstring>
#include <fstream>

namespace {

using namespace ids;

class OpenRecordingTest : public FrameFixture {
  protected:
    void SetUp() override {
        FrameFixture::SetUp();
        m_view = new CScopeView(m_doc.get());
        m_frame->SetView(m_view);
        Start();
        m_frame->m_promptOpenRecording = [this] { return m_answer; };
    }
    void TearDown() override {
        m_frame->LeaveRecording();
        FrameFixture::TearDown();
    }

    // Writes `count` calibrator samples through the recording writer.
    QString WriteCalibrator(const char* name, uint64_t count, double voltsPerCode = 5.0 / 256.0) {
        return WriteCodes(name, count, CalibratorCode, voltsPerCode);
    }
    // Writes code(i) for i = 0 .. count - 1 through the recording writer.
    QString WriteCodes(const char* name, uint64_t count, uint8_t (*code)(uint64_t),
                       double voltsPerCode = 5.0 / 256.0) {
        const QString path = m_dir.filePath(QString::fromUtf8(name));
        storage::WavInfo info;
        info.sampleRate = 10'000;
        info.voltsPerCode = voltsPerCode;
        std::string error;
        auto writer = storage::WavWriter::Start(path.toStdString(), info, {}, &error);
        EXPECT_TRUE(writer) << error;
        if (!writer)
            return path;
        std::vector<uint8_t> block(storage::kWavWriteBlock);
        for (uint64_t done = 0; done < count;) {
            const std::size_t n = std::min<uint64_t>(block.size(), count - done);
            for (std::size_t i = 0; i < n; ++i)
                block[i] = code(done + i);
            // The queue is bounded: a full one is tried again.
            while (!writer->Append({block.data(), n}))
                EXPECT_FALSE(writer->Stopped()) << writer->Message();
            done += n;
        }
        writer->Finish();
        EXPECT_EQ(writer->SamplesWritten(), count) << writer->Message();
        return path;
    }

    void Open(const QString& file) {
        m_answer = file;
        m_frame->OnCommand(ID_FILE_OPEN_RECORDING);
        QCoreApplication::processEvents();
    }
    std::vector<uint8_t> ShownCodes() {
        auto samples = m_doc->m_Samples.Lock();
        const OnView source = DescribeOnView(*m_doc, samples);
        const std::span<const uint8_t> described = DescribedSamples(samples, source);
        return {described.begin(), described.end()};
    }
    QScrollBar* Bar() const { return m_view->horizontalScrollBar(); }

    CScopeView* m_view = nullptr;
    QString m_answer;
};

// While a short recording is on view (its own period, drawn at its own
// length), the live settings stay the user's: what is saved and what bounds
// a roll are theirs, and a new source is measured into them.
TEST_F(OpenRecordingTest, TheLiveSettingsAreSavedOfferedAndMeasuredWhileARecordingIsOnView) {
    m_doc->m_nSampleCount = 6000;
    m_doc->m_nTriggerMode = 1;
    const float livePeriod = m_doc->m_fSamplePeriod;
    Open(WriteCalibrator("short.wav", 300));
    ASSERT_TRUE(m_frame->RecordingOpen());
    EXPECT_EQ(m_doc->m_nSampleCount, 6000u);
    EXPECT_EQ(m_doc->m_nTriggerMode, 1);
    // Drawn at its own length and shown from where it is moved to, not from
    // a trigger's first crossing.
    const OnView onView = CurrentOnView(*m_doc);
    EXPECT_EQ(onView.drawnLength, 300u);
    EXPECT_EQ(onView.count, 300u);
    EXPECT_EQ(onView.triggerMode, 0);
    for (int id : {ID_TRIGGER_OFF, ID_TRIGGER_SOFTWARE, ID_TRIGGER_HARDWARE})
        EXPECT_FALSE(m_frame->Action(id)->isEnabled()) << id;

    m_frame->OnCommand(ID_SAVE_CONFIG);
    CScopeDoc saved;
    ASSERT_TRUE(LoadConfiguration(saved, ConfigPath().toStdString()));
    EXPECT_FLOAT_EQ(saved.m_fSamplePeriod, livePeriod);
    EXPECT_EQ(saved.m_nSampleCount, 6000u);
    EXPECT_EQ(saved.m_nTriggerMode, 1);
    EXPECT_FLOAT_EQ(CurrentOnView(*m_doc).samplePeriodUs, 100.0f); // the recording's on view

    uint32_t offered = 0;
    m_frame->m_promptRoll = [&](uint32_t maximum) {
        offered = maximum;
        return std::optional<RollRequest>();
    };
    m_frame->OnCommand(ID_ROLL);
    EXPECT_EQ(offered, static_cast<uint32_t>(1e6 / livePeriod));
    EXPECT_TRUE(m_frame->RecordingOpen());

    ASSERT_TRUE(m_frame->ChangeSignalSource([](LiveSource& source, std::string&) {
        source = LiveSource{false, "recording port", ""};
        return true;
    }));
    EXPECT_FALSE(m_frame->RecordingOpen());
    const float measured = m_doc->m_fSamplePeriod;
    EXPECT_NE(measured, 100.0f);
    m_frame->OnCommand(ID_RUN);
    EXPECT_FLOAT_EQ(m_doc->m_fSamplePeriod, measured);
    EXPECT_EQ(m_doc->m_nSampleCount, 6000u);
    EXPECT_EQ(m_doc->m_nTriggerMode, 1);
}

TEST_F(OpenRecordingTest, ARecordingIsShownMeasuredAndExportedFromThePartOnView) {
    m_doc->m_nSampleCount = 2000;
    const float livePeriod = m_doc->m_fSamplePeriod;
    const float liveCorrection = m_doc->m_fInputCorrection;
    Open(WriteCalibrator("cal.wav", 50'000, 2.0 * 5.0 / 256.0));
    ASSERT_TRUE(m_boxes.empty()) << m_boxes[0].text;
    ASSERT_TRUE(m_frame->RecordingOpen());
    EXPECT_EQ(m_frame->GetRunState(), RunState::kHeld);
    // The recording describes itself; the live settings are left as they are.
    const OnView onView = CurrentOnView(*m_doc);
    EXPECT_FLOAT_EQ(onView.samplePeriodUs, 100.0f); // 10,000/s
    EXPECT_FLOAT_EQ(onView.inputCorrection, 2.0f);
    EXPECT_FLOAT_EQ(m_doc->m_fSamplePeriod, livePeriod);
    EXPECT_FLOAT_EQ(m_doc->m_fInputCorrection, liveCorrection);
    // The rate field and the per-pixel read-outs say how it is drawn; the
    // correction slider's read-out stays its live value.
    EXPECT_EQ(Text(IDC_SAMPLING_RATE), QStringLiteral("100.00"));
    EXPECT_EQ(Text(IDC_MAX_INPUT_READOUT), QString::fromStdString(FormatMaxInput(liveCorrection)));
    EXPECT_EQ(Text(IDC_YBASE_READOUT),
              QString::fromStdString(FormatMillivoltsPerPixel(2.0f, m_doc->m_fYCorrection)));
    // The title is the program's; the file is named beside the menu bar.
    EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("Zephtora"));
    EXPECT_TRUE(m_frame->SourceLabel()->text().contains(QStringLiteral("cal.wav")));
    EXPECT_FALSE(m_frame->SourceLabel()->text().contains(QStringLiteral("5 V scale")));

    const std::vector<uint8_t> shown = ShownCodes();
    ASSERT_EQ(shown.size(), 2000u);
    for (std::size_t i = 0; i < shown.size(); ++i)
        ASSERT_EQ(shown[i], CalibratorCode(i)) << i;

    const analysis::SweepMeasurements measured = MeasureDocumentSweep(*m_doc);
    ASSERT_TRUE(measured.frequency.Valid());
    EXPECT_NEAR(measured.frequency.value, 1000.0, 1.0);
    EXPECT_NEAR(measured.maximum.value, 200 * 2.0 * 5.0 / 256.0, 1e-6);

    const QString csv = m_dir.filePath(QStringLiteral("span.csv"));
    ASSERT_TRUE(ExportDocumentSweepCsv(*m_doc, csv.toStdString()).ok);
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    int dataLines = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (!line.isEmpty() && (std::isdigit(static_cast<unsigned char>(line[0])) != 0))
            ++dataLines;
    }
    EXPECT_EQ(dataLines, 2000);

    // A sweep that was under way when it opened does not replace it.
    {
        auto samples = m_doc->m_Samples.Lock();
        std::memset(samples.data(), 0, 2000);
        m_doc->m_Samples.Relabel(samples, LiveSweepDescription(2000, livePeriod));
    }
    m_frame->OnSweepDone();
    EXPECT_EQ(ShownCodes(), shown);
    EXPECT_FLOAT_EQ(static_cast<float>(m_doc->m_Samples.Lock().samplePeriod()), 100.0f);

    // Run leaves it: the live period comes back to the read-outs and the
    // live source to the label.
    m_frame->OnCommand(ID_RUN);
    EXPECT_FALSE(m_frame->RecordingOpen());
    EXPECT_FLOAT_EQ(m_doc->m_fSamplePeriod, livePeriod);
    EXPECT_FLOAT_EQ(m_doc->m_fInputCorrection, liveCorrection);
    EXPECT_EQ(Text(IDC_SAMPLING_RATE), QString::fromStdString(FormatSamplingPeriod(livePeriod)));
    EXPECT_FALSE(m_frame->SourceLabel()->text().contains(QStringLiteral("cal.wav")));
    m_frame->OnCommand(ID_HOLD);
}

// A code that tells where in the file it came from.
uint8_t PositionCode(uint64_t i) {
    return static_cast<uint8_t>(i * 31 + i / 4096);
}

// Columns of a picture of the view with trace pixels (black) in them.
int ColumnsWithTrace(const QImage& picture, int fromX, int toX) {
    int columns = 0;
    for (int x = fromX; x < toX; ++x)
        for (int y = 0; y < picture.height(); ++y)
            if (picture.pixel(x, y) == qRgb(0, 0, 0)) {
                ++columns;
                break;
            }
    return columns;
}

// Longer than the buffer holds: the file stays open and the view moves
// through all of it, to its last sample and back to its first.
TEST_F(OpenRecordingTest, ARecordingLongerThanTheBufferScrollsToItsEnd) {
    const uint64_t count = SampleBuffer::kCapacity + 123'457;
    m_doc->m_nSampleCount = 100'000;
    Open(WriteCalibrator("long.wav", count));
    ASSERT_TRUE(m_frame->RecordingOpen());
    const RecordingControl& recording = *m_frame->Recording();
    EXPECT_EQ(recording.WindowLength(), 100'000u);
    Bar()->triggerAction(QAbstractSlider::SliderToMaximum);
    ASSERT_EQ(recording.First() + recording.WindowLength(), count);
    EXPECT_EQ(m_view->Window().First() + m_view->Window().Visible(), count);
    std::vector<uint8_t> shown = ShownCodes();
    ASSERT_EQ(shown.size(), 100'000u);
    EXPECT_EQ(shown.back(), CalibratorCode(count - 1));
    EXPECT_EQ(shown.front(), CalibratorCode(count - 100'000));
    EXPECT_TRUE(m_frame->SourceLabel()->text().contains(QStringLiteral("long.wav")));

    Bar()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(recording.First(), 0u);
    EXPECT_EQ(m_view->Window().First(), 0u);
}

// Page Down from the first sample: each screen shows the file's own samples,
// every sample of the file is on exactly one screen, and the last screen
// ends at the last sample. The sweep length does not change the steps.
TEST_F(OpenRecordingTest, PageDownWalksTheWholeRecordingShowingEverySampleOnce) {
    const uint64_t count = 123'457;
    m_doc->m_nSampleCount = 20'000;
    m_frame->SetSliderPos(IDC_TIMEBASE_SLIDER, kTimeBaseDefault); // 1 pixel per sample
    Open(WriteCodes("walk.wav", count, PositionCode));
    ASSERT_TRUE(m_frame->RecordingOpen());
    const RecordingControl& recording = *m_frame->Recording();
    const ViewWindow& window = m_view->Window();
    std::vector<int> seen(count, 0);
    QTest::keyClick(m_view->viewport(), Qt::Key_Home);
    uint64_t previous = UINT64_MAX;
    int screens = 0;
    while (window.First() != previous) {
        previous = window.First();
        ++screens;
        const uint64_t end = std::min(count, window.First() + window.Visible());
        const std::vector<uint8_t> shown = ShownCodes();
        ASSERT_LE(recording.First(), window.First());
        ASSERT_LE(end, recording.First() + shown.size());
        for (uint64_t i = window.First(); i < end; ++i) {
            ASSERT_EQ(shown[i - recording.First()], PositionCode(i)) << i;
            ++seen[i];
        }
        QTest::keyClick(m_view->viewport(), Qt::Key_PageDown);
    }
    for (uint64_t i = 0; i < count; ++i)
        ASSERT_EQ(seen[i], 1) << "sample " << i;
    EXPECT_EQ(screens, static_cast<int>((count + window.Visible() - 1) / window.Visible()));

    // End and Home: the last and the first sample of the whole file.
    QTest::keyClick(m_view->viewport(), Qt::Key_End);
    EXPECT_EQ(window.First() + window.Visible(), count);
    EXPECT_EQ(ShownCodes().back(), PositionCode(count - 1));
    QTest::keyClick(m_view->viewport(), Qt::Key_Home);
    EXPECT_EQ(window.First(), 0u);
    EXPECT_EQ(ShownCodes().front(), PositionCode(0));
    // An arrow step is a tenth of the screen.
    QTest::keyClick(m_view->viewport(), Qt::Key_Right);
    EXPECT_EQ(window.First(), window.Visible() / 10);
}

// The scroll bar spans the whole file in samples: its thumb is the share on
// screen, a click in its track moves one screen, and its end is the file's.
TEST_F(OpenRecordingTest, TheScrollBarSpansTheWholeRecording) {
    const uint64_t count = 200'000;
    m_doc->m_nSampleCount = 20'000;
    m_frame->SetSliderPos(IDC_TIMEBASE_SLIDER, kTimeBaseDefault); // 1 pixel per sample
    Open(WriteCodes("bar.wav", count, PositionCode));
    const uint64_t visible = m_view->Window().Visible();
    ASSERT_GT(visible, 100u);
    EXPECT_EQ(Bar()->minimum(), 0);
    EXPECT_EQ(static_cast<uint64_t>(Bar()->maximum()), count - visible);
    EXPECT_EQ(static_cast<uint64_t>(Bar()->pageStep()), visible);
    EXPECT_EQ(static_cast<uint64_t>(Bar()->singleStep()), visible / 10);
    Bar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(m_view->Window().First(), visible);
    Bar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(m_view->Window().First(), visible + visible / 10);
    Bar()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(m_view->Window().First() + visible, count);
}

// Scrolled near the end of the file and zoomed out as far as the live range
// goes: the view keeps data on screen (it was blank until moved back).
TEST_F(OpenRecordingTest, ZoomingOutNearTheEndKeepsTheTraceOnScreen) {
    const uint64_t count = 120'000; // 12 s at 10,000/s
    m_doc->m_nSampleCount = 20'000;
    m_frame->SetSliderPos(IDC_TIMEBASE_SLIDER, kTimeBaseDefault); // 1 pixel per sample
    Open(WriteCalibrator("zoom.wav", count));
    Bar()->setValue(115'000 - static_cast<int>(m_view->Window().Visible()) / 2);
    const uint64_t centre = m_view->Window().First() + m_view->Window().Visible() / 2;
    m_frame->SetSliderPos(IDC_TIMEBASE_SLIDER, 400); // 8 samples a pixel
    const ViewWindow& window = m_view->Window();
    EXPECT_NEAR(static_cast<double>(window.First() + window.Visible() / 2),
                static_cast<double>(centre), 8.0);
    QCoreApplication::processEvents();
    m_frame->SetSliderPos(IDC_TIMEBASE_SLIDER, kTimeBaseMax);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.First() + window.Visible(), count);
    const QImage picture = RenderViewPicture(*m_view);
    const int width = picture.width();
    EXPECT_GE(ColumnsWithTrace(picture, 0, width), width - 2);
}

// Zoomed out past the buffer, the whole 12-million-sample file is on screen,
// drawn from its overview as one stroke per column over both of the
// calibrator's levels; the time base reaches that far only while the file
// is open.
TEST_F(OpenRecordingTest, TheWholeOfALongRecordingIsDrawnFromItsOverview) {
    const uint64_t count = 12'000'000;
    Open(WriteCalibrator("whole.wav", count));
    ASSERT_TRUE(m_frame->RecordingOpen());
    // The worker's end reaches the window through a queued signal, which
    // takes the progress out of the label.
    const auto building = [this] {
        return !m_frame->Recording()->Overview() ||
               m_frame->SourceLabel()->text().contains(QStringLiteral("overview"));
    };
    // By a deadline, not a count of turns: a turn with nothing queued is
    // instant, and under a sanitizer the build takes many seconds.
    const QDeadlineTimer deadline(std::chrono::minutes(5));
    while (building() && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    ASSERT_NE(m_frame->Recording()->Overview(), nullptr);
    EXPECT_FALSE(m_frame->SourceLabel()->text().contains(QStringLiteral("overview")));
    QSlider* slider = m_frame->ControlBar()->Slider(IDC_TIMEBASE_SLIDER);
    ASSERT_GT(slider->maximum(), kTimeBaseMax);
    m_frame->SetSliderPos(IDC_TIMEBASE_SLIDER, slider->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(m_view->Window().First(), 0u);
    EXPECT_EQ(m_view->Window().Visible(), count);
    // The saved time base stays within the live range.
    EXPECT_EQ(g_nTimeBasePos, kTimeBaseMax);

    const QImage picture = RenderViewPicture(*m_view);
    const int height = m_view->viewport()->height();
    const float yCorrection = m_doc->m_fYCorrection;
    const TraceGeometry geometry{height, m_doc->m_fTimeBase, yCorrection};
    const int top = TraceY(200, geometry);
    const int bottom = TraceY(40, geometry);
    const int columns = static_cast<int>(
        std::min<uint64_t>(picture.width(), static_cast<uint64_t>(count * m_doc->m_fTimeBase)));
    ASSERT_GT(columns, 100);
    for (int x = 0; x + 1 < columns; ++x)
        for (int y : {top, (top + bottom) / 2, bottom})
            ASSERT_EQ(picture.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;

    // Leaving the file brings the time base back to the live range.
    m_frame->OnCommand(ID_RUN);
    EXPECT_EQ(slider->maximum(), kTimeBaseMax);
    EXPECT_FLOAT_EQ(m_doc->m_fTimeBase, TimeBaseForPosition(kTimeBaseMax));
    m_frame->OnCommand(ID_HOLD);
}

void WriteFile(const QString& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path.toStdString(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// A plain 16-bit PCM mono WAV as another program writes it: no scale entry.
std::vector<uint8_t> Foreign16BitWav(const std::vector<int16_t>& samples, uint32_t rate) {
    std::vector<uint8_t> out;
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    for (char c : std::string("RIFF"))
        out.push_back(static_cast<uint8_t>(c));
    Put32(out, 36 + dataBytes);
    for (char c : std::string("WAVEfmt "))
        out.push_back(static_cast<uint8_t>(c));
    Put32(out, 16);
    Put16(out, 1); // PCM
    Put16(out, 1); // mono
    Put32(out, rate);
    Put32(out, rate * 2);
    Put16(out, 2);
    Put16(out, 16);
    for (char c : std::string("data"))
        out.push_back(static_cast<uint8_t>(c));
    Put32(out, dataBytes);
    for (int16_t s : samples)
        Put16(out, static_cast<uint16_t>(s));
    return out;
}

TEST_F(OpenRecordingTest, AForeign16BitFileIsShownOnTheConvertersScaleWithItsFractions) {
    std::vector<int16_t> samples;
    for (int i = 0; i < 4000; ++i)
        samples.push_back((i % 40 < 20 ? 16384 : -16384) + 64); // 200 Hz at 8000/s
    const QString path = m_dir.filePath(QStringLiteral("other.wav"));
    WriteFile(path, Foreign16BitWav(samples, 8000));
    Open(path);
    ASSERT_TRUE(m_boxes.empty()) << m_boxes[0].text;
    ASSERT_TRUE(m_frame->RecordingOpen());
    EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("Zephtora"));
    EXPECT_TRUE(m_frame->SourceLabel()->text().contains(QStringLiteral("5 V scale")));
    EXPECT_FLOAT_EQ(CurrentOnView(*m_doc).inputCorrection, 1.0f);
    // Shorter than a sweep: drawn at its own length, the sweep length kept.
    EXPECT_EQ(CurrentOnView(*m_doc).drawnLength, 4000u);
    EXPECT_EQ(m_doc->m_nSampleCount, 6000u);
    const std::vector<uint8_t> shown = ShownCodes();
    ASSERT_EQ(shown.size(), 4000u);
    EXPECT_EQ(shown[0], 0x80 + 0x40); // top byte, offset to unsigned
    EXPECT_EQ(shown[20], 0x80 - 0x40);
    // The low byte is a quarter of a code, kept as a high-resolution sweep's.
    {
        const auto held = m_doc->m_Samples.Lock();
        const OnView onView = DescribeOnView(*m_doc, held);
        EXPECT_EQ(onView.bits, 16);
        const std::vector<float> values = DescribedValues(held, onView);
        ASSERT_EQ(values.size(), 4000u);
        EXPECT_EQ(values[0], 192.25f);
        EXPECT_EQ(values[20], 64.25f);
    }
    const analysis::SweepMeasurements measured = MeasureDocumentSweep(*m_doc);
    EXPECT_NEAR(measured.frequency.value, 200.0, 0.5);
    EXPECT_NEAR(measured.maximum.value, 192.25 * 5.0 / 256.0, 1e-6);
}

// A peak-detect recording (two channels: the low and the high of each
// sample) is on view as a peak-detect sweep is: the pairs, which the view
// draws as an envelope, so a glitch of one conversion shows at any zoom;
// the codes are the middles, as the sweep's bytes are.
TEST_F(OpenRecordingTest, APeakDetectRecordingIsShownAsItsLowsAndHighs) {
    const QString path = m_dir.filePath(QStringLiteral("peak.wav"));
    {
        storage::WavInfo info;
        info.sampleRate = 10'000;
        info.channels = 2;
        std::string error;
        auto writer = storage::WavWriter::Start(path.toStdString(), info, {}, &error);
        ASSERT_TRUE(writer) << error;
        std::vector<uint8_t> frames;
        for (int i = 0; i < 2000; ++i) {
            frames.push_back(40);
            frames.push_back(i == 700 ? 230 : 41);
        }
        while (!writer->Append(frames))
            ASSERT_FALSE(writer->Stopped()) << writer->Message();
        writer->Finish();
    }
    Open(path);
    ASSERT_TRUE(m_boxes.empty()) << m_boxes[0].text;
    ASSERT_TRUE(m_frame->RecordingOpen());
    const std::vector<uint8_t> shown = ShownCodes();
    ASSERT_EQ(shown.size(), 2000u);
    EXPECT_EQ(shown[0], 40);
    EXPECT_EQ(shown[700], 135);
    const auto held = m_doc->m_Samples.Lock();
    const OnView onView = DescribeOnView(*m_doc, held);
    EXPECT_EQ(onView.bits, 16);
    const std::span<const float> pairs = DescribedPairs(held, onView);
    ASSERT_EQ(pairs.size(), 4000u);
    EXPECT_EQ(pairs[0], 40.0f);
    EXPECT_EQ(pairs[1], 41.0f);
    EXPECT_EQ(pairs[1400], 40.0f);
    EXPECT_EQ(pairs[1401], 230.0f);
}

TEST_F(OpenRecordingTest, AFileThatCannotBeShownGetsOneBoxAndChangesNothing) {
    // Held, without the start-up demo moving the buffer.
    m_frame->OnCommand(ID_HOLD);
    m_doc->m_nDemoMode = 0;
    m_doc->m_nSampleCount = 1000;
    {
        auto samples = m_doc->m_Samples.Lock();
        std::memset(samples.data(), 77, 1000);
    }
    const float period = m_doc->m_fSamplePeriod;
    const RunState state = m_frame->GetRunState();
    const QString title = m_frame->windowTitle();
    const QString bad = m_dir.filePath(QStringLiteral("notes.wav"));
    WriteFile(bad, {'h', 'e', 'l', 'l', 'o'});
    const QString empty = m_dir.filePath(QStringLiteral("empty.wav"));
    WriteFile(empty, Foreign16BitWav({}, 8000));
    for (const QString& file : {bad, empty, m_dir.filePath(QStringLiteral("missing.wav"))}) {
        SCOPED_TRACE(file.toStdString());
        m_boxes.clear();
        Open(file);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_NE(m_boxes[0].text.find(QFileInfo(file).fileName().toStdString()), std::string::npos)
            << m_boxes[0].text;
        EXPECT_FALSE(m_frame->RecordingOpen());
        EXPECT_EQ(m_frame->GetRunState(), state);
        EXPECT_EQ(m_frame->windowTitle(), title);
        EXPECT_FLOAT_EQ(m_doc->m_fSamplePeriod, period);
        EXPECT_EQ(m_doc->m_nSampleCount, 1000u);
        auto samples = m_doc->m_Samples.Lock();
        EXPECT_EQ(samples[999], 77);
    }
}

// Another program cuts the file short while it is on view: the next look
// at it shows what remains with one box, and the program goes on; a file with
// nothing left is left. (Read from a mapping, the look ended the program.)
TEST_F(OpenRecordingTest, AFileCutShortWhileOnViewShowsWhatRemainsWithOneBox) {
    m_doc->m_nSampleCount = 2000;
    const QString file = WriteCalibrator("cut.wav", 50'000);
    Open(file);
    ASSERT_TRUE(m_frame->RecordingOpen());
    storage::WavInfo info;
    info.sampleRate = 10'000;
    const uint64_t header = storage::WavDataOffset(info);
    std::filesystem::resize_file(file.toStdString(), header + 3000);
    Bar()->triggerAction(QAbstractSlider::SliderToMaximum);
    QCoreApplication::processEvents();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].text.find("cut.wav: the file was cut short while on view; 3000 samples"),
              std::string::npos)
        << m_boxes[0].text;
    ASSERT_TRUE(m_frame->RecordingOpen());
    EXPECT_EQ(m_frame->Recording()->First() + m_frame->Recording()->WindowLength(), 3000u);
    const std::vector<uint8_t> shown = ShownCodes();
    ASSERT_EQ(shown.size(), 2000u);
    EXPECT_EQ(shown.front(), CalibratorCode(1000));
    EXPECT_EQ(shown.back(), CalibratorCode(2999));
    EXPECT_TRUE(m_frame->SourceLabel()->text().contains(QStringLiteral("of 0.300 s")))
        << m_frame->SourceLabel()->text().toStdString();
    Bar()->triggerAction(QAbstractSlider::SliderToMinimum);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_boxes.size(), 1u);

    std::filesystem::resize_file(file.toStdString(), header - 4);
    Bar()->triggerAction(QAbstractSlider::SliderToMaximum);
    QCoreApplication::processEvents();
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_NE(m_boxes[1].text.find("no samples remain"), std::string::npos) << m_boxes[1].text;
    EXPECT_FALSE(m_frame->RecordingOpen());
    EXPECT_EQ(m_doc->m_nSampleCount, 2000u);
}

} // namespace
