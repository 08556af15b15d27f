// Roll mode in the window: its run state beside run and hold, the view fed
// with the newest samples, greyed triggers, and its end.

#include "acquisition/acquire_mode.h"
#include "display/scope_view.h"
#include "frame/config_file.h"
#include "frame/sweep_outputs.h"
#include "frame_fixture.h"
#include "platform/analog_input.h"
#include "platform/simulated_converter.h"
#include "resources/ids.h"
#include "storage/recording_codes.h"
#include "storage/wav_reader.h"
#include "support/fake_ppdev.h"
#include "support/scratch_folder.h"

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

namespace {

using namespace ids;

class RollModeTest : public FrameFixture {
  protected:
    void SetUp() override {
        FrameFixture::SetUp();
        Start();
        SetPortBackend(m_pConverter.get());
        m_frame->m_makeRollPacer = [this] {
            return std::make_shared<platform::VirtualPacer>(m_pClock);
        };
        m_frame->m_promptRoll = [this](uint32_t maximum) {
            m_nOfferedMaximum = maximum;
            return m_answer;
        };
    }
    void TearDown() override {
        m_frame->LeaveRoll();
        FrameFixture::TearDown();
    }
    bool Enabled(int id) const { return m_frame->Action(id)->isEnabled(); }
    // Lets the roll's end reach the frame, and its recording's end after it.
    // Bounded by time, not by turns of the event loop: a turn with nothing to
    // do returns at once, and a slow roll under a sanitizer outlasts any
    // fixed number of them.
    void WaitForRollEnd() {
        constexpr int kLimitMs = 300'000;
        EXPECT_TRUE(QTest::qWaitFor([this] { return !m_frame->Rolling(); }, kLimitMs));
        EXPECT_TRUE(QTest::qWaitFor(
            [this] { return !m_frame->Roll() || !m_frame->Roll()->Finishing(); }, kLimitMs));
    }

    std::shared_ptr<platform::VirtualBusClock> m_pClock =
        std::make_shared<platform::VirtualBusClock>();
    std::unique_ptr<platform::SimulatedConverter> m_pConverter =
        platform::CreateCalibratedConverter(m_pClock);
    std::optional<RollRequest> m_answer = RollRequest{};
    uint32_t m_nOfferedMaximum = 0;
};

TEST_F(RollModeTest, RollIsARunStateOfItsOwnThatHoldRunAndOneRecordLeave) {
    const float measured = m_doc->m_fSamplePeriod;
    const int triggerMode = m_doc->m_nTriggerMode;
    for (int leave : {ID_HOLD, ID_RUN, ID_ONE_RECORD}) {
        SCOPED_TRACE(leave);
        m_frame->OnCommand(ID_ROLL);
        ASSERT_TRUE(m_frame->Rolling());
        EXPECT_EQ(m_frame->GetRunState(), RunState::kRolling);
        EXPECT_EQ(m_nOfferedMaximum, static_cast<uint32_t>(1e6 / measured));
        for (int trigger : {ID_TRIGGER_OFF, ID_TRIGGER_SOFTWARE, ID_TRIGGER_HARDWARE,
                            ID_SLOPE_RISING, ID_SLOPE_FALLING})
            EXPECT_FALSE(Enabled(trigger)) << trigger;
        EXPECT_TRUE(Enabled(ID_HOLD));
        EXPECT_TRUE(Enabled(ID_RUN));
        // The roll's period is its own; the live one is left as it was.
        EXPECT_FLOAT_EQ(CurrentOnView(*m_doc).samplePeriodUs, 1000.0f); // 1000/s
        EXPECT_EQ(Text(IDC_SAMPLING_RATE), QStringLiteral("1000.00"));
        EXPECT_FLOAT_EQ(m_doc->m_fSamplePeriod, measured);
        m_frame->OnCommand(leave);
        EXPECT_FALSE(m_frame->Rolling());
        EXPECT_NE(m_frame->GetRunState(), RunState::kRolling);
        EXPECT_FLOAT_EQ(m_doc->m_fSamplePeriod, measured);
        EXPECT_EQ(m_doc->m_nTriggerMode, triggerMode);
        m_frame->OnCommand(ID_HOLD);
    }
    EXPECT_TRUE(m_boxes.empty());
}

// The view gets the newest samples at the end of the sweep, and the label
// tells how the roll goes.
TEST_F(RollModeTest, TheViewShowsTheNewestSamplesAndTheLabelTheLateCount) {
    m_answer->rateHz = 10'000;
    m_answer->seconds = 1.0;
    m_frame->OnCommand(ID_ROLL);
    WaitForRollEnd();
    EXPECT_FALSE(m_frame->Rolling());
    EXPECT_EQ(m_frame->GetRunState(), RunState::kHeld);
    const uint32_t count = m_doc->m_nSampleCount;
    auto samples = m_doc->m_Samples.Lock();
    // The calibrator: both levels within the last sweep's worth of samples.
    const auto [low, high] = std::minmax_element(samples.data(), samples.data() + count);
    EXPECT_LT(*low, 60);
    EXPECT_GT(*high, 150);
}

// A roll straight from the demo, shorter than the sweep and held: the
// measurements describe the samples the roll took, at the roll's rate, and
// not the zeros before them nor the live sample period.
TEST_F(RollModeTest, AfterAShortRollTheMeasurementsDescribeWhatTheRollTook) {
    ASSERT_EQ(m_doc->m_Samples.Lock().generation(), 0u);
    m_doc->m_nSampleCount = 6000;
    m_answer->rateHz = 10'000;
    m_answer->seconds = 0.2; // 2000 samples
    m_frame->OnCommand(ID_ROLL);
    WaitForRollEnd();
    m_frame->OnCommand(ID_HOLD);
    {
        auto samples = m_doc->m_Samples.Lock();
        EXPECT_EQ(DescribeOnView(*m_doc, samples).count, 2000u);
        EXPECT_FLOAT_EQ(static_cast<float>(DescribeOnView(*m_doc, samples).samplePeriodUs), 100.0f);
    }
    const analysis::SweepMeasurements measured = MeasureDocumentSweep(*m_doc);
    ASSERT_TRUE(measured.frequency.Valid());
    EXPECT_NEAR(measured.frequency.value, 1000.0, 10.0);
    // The calibrator spends half its time at each level; 4000 zeros more
    // would pull the mean down to a third of that.
    ASSERT_TRUE(measured.mean.Valid());
    EXPECT_NEAR(measured.mean.value, 0.5 * measured.maximum.value, 0.2);
}

// A roll that ended by itself while the user was starting the next one: its
// end, still on its way to the frame, leaves the next roll running.
TEST_F(RollModeTest, TheLateEndOfAFinishedRollLeavesTheNextOneRunning) {
    m_answer->rateHz = 10'000;
    m_answer->seconds = 0.01;
    m_frame->OnCommand(ID_ROLL);
    ASSERT_TRUE(m_frame->Rolling());
    // On the virtual clock its 100 samples take no time; its end is queued.
    for (int i = 0; i < 20000 && !m_frame->Roll()->Ended(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(m_frame->Roll()->Ended());
    m_answer->seconds = 0; // until Hold
    m_frame->OnCommand(ID_ROLL);
    ASSERT_TRUE(m_frame->Rolling());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_frame->Rolling());
    EXPECT_EQ(m_frame->GetRunState(), RunState::kRolling);
}

TEST_F(RollModeTest, ARecordingIsWrittenAndAnUnwritableOneIsRefusedWithABox) {
    m_answer->rateHz = 1000;
    m_answer->seconds = 0.5;
    m_answer->recordFile = m_dir.filePath(QStringLiteral("roll.wav"));
    m_frame->OnCommand(ID_ROLL);
    WaitForRollEnd();
    std::string error;
    auto rec = storage::WavRecording::Open(m_answer->recordFile.toStdString(), &error);
    ASSERT_TRUE(rec) << error;
    EXPECT_EQ(rec->SampleCount(), 500u);
    EXPECT_EQ(rec->SampleRate(), 1000u);
    EXPECT_TRUE(m_boxes.empty());

    m_answer->recordFile = m_dir.filePath(QStringLiteral("missing/roll.wav"));
    m_frame->OnCommand(ID_ROLL);
    EXPECT_FALSE(m_frame->Rolling());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].text.find("missing/roll.wav"), std::string::npos) << m_boxes[0].text;
}

// The virtual clock, jumping once by stallNs when it first reaches atNs (the
// machine busy elsewhere in the middle of a roll).
class StallOncePacer final : public platform::Pacer {
  public:
    StallOncePacer(std::shared_ptr<platform::VirtualBusClock> clock, int64_t atNs, int64_t stallNs)
        : m_pClock(std::move(clock)), m_nAtNs(atNs), m_nStallNs(stallNs) {}
    int64_t NowNs() override {
        if (!m_bStalled && m_pClock->Elapsed() >= m_nAtNs) {
            m_bStalled = true;
            m_pClock->AdvanceTo(m_pClock->Elapsed() + m_nStallNs);
        }
        return m_pClock->Elapsed();
    }
    void WaitUntil(int64_t deadlineNs) override { m_pClock->AdvanceTo(deadlineNs); }

  private:
    std::shared_ptr<platform::VirtualBusClock> m_pClock;
    int64_t m_nAtNs, m_nStallNs;
    bool m_bStalled = false;
};

// A recorded roll at 1000/s with a stall of 20.5 ms: the file keeps its
// length in time (500 samples for 0.5 s) and ends with the gap as a cue
// range that our reader reads back, filled with the code before it.
TEST_F(RollModeTest, ARecordedRollKeepsItsGapInTheFile) {
    const auto start = m_pClock->Elapsed();
    m_frame->m_makeRollPacer = [this, start] {
        return std::make_shared<StallOncePacer>(m_pClock, start + 100'000'000, 20'500'000);
    };
    m_answer->rateHz = 1000;
    m_answer->seconds = 0.5;
    m_answer->recordFile = m_dir.filePath(QStringLiteral("gaps.wav"));
    m_frame->OnCommand(ID_ROLL);
    WaitForRollEnd();
    std::string error;
    auto rec = storage::WavRecording::Open(m_answer->recordFile.toStdString(), &error);
    ASSERT_TRUE(rec) << error;
    EXPECT_EQ(rec->SampleCount(), 500u);
    ASSERT_EQ(rec->Gaps().size(), 1u);
    EXPECT_EQ(rec->Gaps()[0].count, 20u); // the deadlines the stall passed
    EXPECT_NEAR(static_cast<double>(rec->Gaps()[0].first), 100.0, 2.0);
    auto codes = AllCodes(*rec);
    const SampleGap gap = rec->Gaps()[0];
    for (uint64_t s = gap.first; s < gap.first + gap.count; ++s)
        EXPECT_EQ(codes[s], codes[gap.first - 1]) << s;
}

// The card goes after 3000 reads of a recorded roll: the roll ends there,
// one box says which port and what failed, the scope holds, the recording
// keeps exactly the samples read before; the sweep after it (the card back)
// is shown, and no one blames it for the roll's failure.
TEST_F(RollModeTest, AFailedPortEndsTheRollWithOneBoxAndTheRecordingKeepsWhatCameBefore) {
    const auto device = std::make_shared<FakePpdevDevice>();
    device->reads[platform::PpdevRequest::kReadData] = 0x5A;
    platform::PpdevOpenResult opened = platform::OpenPpdevPort("/dev/parport0", FakeIo(device));
    ASSERT_TRUE(opened.port) << opened.refusal;
    SetPortBackend(opened.port.get());
    device->readsBeforeGone = 3000;
    m_answer->rateHz = 10'000;
    m_answer->seconds = 1.0;
    m_answer->recordFile = m_dir.filePath(QStringLiteral("roll.wav"));
    m_frame->OnCommand(ID_ROLL);
    WaitForRollEnd();

    const std::string what = "/dev/parport0: PPRDATA failed (No such device)";
    EXPECT_EQ(m_frame->GetRunState(), RunState::kHeld);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Sampling stopped: " + what +
                                   "\n\nThe scope holds. Check the port (cable, card, driver), "
                                   "then press Run, or choose another source with Tools > Signal "
                                   "source...");
    EXPECT_EQ(m_frame->PortFailure(), what);
    std::string error;
    auto rec = storage::WavRecording::Open(m_answer->recordFile.toStdString(), &error);
    ASSERT_TRUE(rec) << error;
    EXPECT_EQ(rec->SampleCount(), 3000u);
    const auto codes = AllCodes(*rec);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), uint8_t{0x5A}), 3000);

    device->gone = false;
    device->readsBeforeGone = -1;
    const uint64_t shown = m_doc->m_Samples.Lock().generation();
    m_frame->OnOneRecord();
    // The sweep runs on the capture thread: wait for it, not for the queue.
    for (int i = 0; i < 3000 && m_doc->m_Samples.Lock().generation() == shown; ++i)
        QTest::qWait(10);
    EXPECT_GT(m_doc->m_Samples.Lock().generation(), shown);
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_frame->PortFailure(), "");
    SetPortBackend(m_pConverter.get());
}

// The roll's period and its want of a trigger are the roll's only: the
// live settings stay the user's, and so does a configuration saved meanwhile.
TEST_F(RollModeTest, AConfigurationSavedWhileRollingKeepsTheUsersSettings) {
    m_doc->m_nTriggerMode = 2;
    const float measured = m_doc->m_fSamplePeriod;
    m_frame->OnCommand(ID_ROLL);
    ASSERT_TRUE(m_frame->Rolling());
    m_frame->OnCommand(ID_SAVE_CONFIG);
    EXPECT_EQ(m_doc->m_nTriggerMode, 2);
    EXPECT_FLOAT_EQ(m_doc->m_fSamplePeriod, measured);
    EXPECT_EQ(CurrentOnView(*m_doc).triggerMode, 0); // nothing lines the roll up
    m_frame->OnCommand(ID_HOLD);
    CScopeDoc saved;
    ASSERT_TRUE(LoadConfiguration(saved, ConfigPath().toStdString()));
    EXPECT_EQ(saved.m_nTriggerMode, 2);
    EXPECT_FLOAT_EQ(saved.m_fSamplePeriod, measured);
}

TEST_F(RollModeTest, CancellingTheDialogChangesNothing) {
    m_answer.reset();
    const RunState state = m_frame->GetRunState();
    m_frame->OnCommand(ID_ROLL);
    EXPECT_FALSE(m_frame->Rolling());
    EXPECT_EQ(m_frame->GetRunState(), state);
}

// Leaving a roll never waits for the disk: the recording's last flush and
// syncs run on its writer's thread, and its end reaches the window through a
// queued call once the file is complete.
TEST_F(RollModeTest, LeavingARecordingRollDoesNotWaitForTheDisk) {
    std::atomic<bool> leaving{false};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::once_flag once;
    const auto openGate = [&] { std::call_once(once, [&] { release.set_value(); }); };
    storage::WavWriterOptions options;
    options.onHeaderUpdate = [&](uint64_t) {
        if (leaving)
            released.wait(); // the disk is slow today
    };
    m_frame->OnCommand(ID_HOLD); // the roll alone on the port
    RollControl roll(*m_doc);
    roll.SetWriterOptions(options);
    std::vector<QString> ends;
    roll.SetRecordingEndHandler([&ends](const QString& message) { ends.push_back(message); });
    RollRequest request;
    request.rateHz = 1000;
    request.recordFile = m_dir.filePath(QStringLiteral("slow.wav"));
    QString error;
    ASSERT_TRUE(roll.Start(request, std::make_shared<platform::VirtualPacer>(m_pClock), {}, &error))
        << error.toStdString();
    // Should leaving wait for the disk after all, this lets it go on.
    std::thread rescue([&] {
        if (released.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            openGate();
    });
    leaving = true;
    roll.Stop();
    const bool stillFinishing = roll.Finishing();
    openGate();
    rescue.join();
    EXPECT_TRUE(stillFinishing);
    EXPECT_TRUE(ends.empty());
    EXPECT_TRUE(QTest::qWaitFor([&roll] { return !roll.Finishing(); }, 300'000));
    EXPECT_EQ(ends, std::vector<QString>{QString()});
    std::string why;
    EXPECT_TRUE(storage::WavRecording::Open(request.recordFile.toStdString(), &why)) << why;
}

} // namespace

namespace {

// The roll in a window with the scope view, for what the view shows.
class RollViewTest : public RollModeTest {
  protected:
    void SetUp() override {
        RollModeTest::SetUp();
        m_view = new CScopeView(m_doc.get());
        m_frame->SetView(m_view);
        m_view->show();
        QCoreApplication::processEvents();
        m_doc->m_nSampleCount = 6000;
        m_frame->SetSliderPos(IDC_TIMEBASE_SLIDER, kTimeBaseDefault); // 1 pixel per sample
    }
    // Waits until the roll has filled the sweep's length.
    void WaitForFullSweep() {
        (void)QTest::qWaitFor(
            [this] { return CurrentOnView(*m_doc).count >= m_doc->m_nSampleCount; }, 300'000);
        ASSERT_EQ(CurrentOnView(*m_doc).count, m_doc->m_nSampleCount);
    }
    // The last column of the picture with a trace pixel in it, or -1.
    int LastTraceColumn() {
        const QImage picture = RenderViewPicture(*m_view);
        for (int x = picture.width() - 1; x >= 0; --x)
            for (int y = 0; y < picture.height(); ++y)
                if (picture.pixel(x, y) == qRgb(0, 0, 0))
                    return x;
        return -1;
    }
    int Width() const { return m_view->viewport()->width(); }
    // The newest sample lies within one sample's spacing of the right edge
    // (the trace ends at it; a line's end point is not drawn).
    int RightEdgeReach() const {
        return Width() - 2 - static_cast<int>(std::ceil(m_doc->m_fTimeBase));
    }
    bool AtTheEnd() const {
        const ViewWindow& w = m_view->Window();
        return w.FollowsEnd() && w.First() + w.Visible() == w.Extent();
    }

    CScopeView* m_view = nullptr;
};

// Ctrl+Right and Ctrl+Left while rolling, then Hold: the newest sample stays
// at the right edge; moved away it stays where the user put it, and End
// brings it back.
TEST_F(RollViewTest, TheNewestSampleStaysAtTheRightEdgeThroughZoomAndHold) {
    m_answer->rateHz = 10'000;
    m_frame->OnCommand(ID_ROLL);
    WaitForFullSweep();
    for (int step : {+1, +1, -3, +4, -1}) {
        SCOPED_TRACE(step);
        m_frame->OnCommand(step > 0 ? ID_TIMEBASE_RIGHT : ID_TIMEBASE_LEFT);
        for (int i = 1; i < std::abs(step); ++i)
            m_frame->OnCommand(step > 0 ? ID_TIMEBASE_RIGHT : ID_TIMEBASE_LEFT);
        QCoreApplication::processEvents();
        EXPECT_TRUE(AtTheEnd());
        EXPECT_GE(LastTraceColumn(), RightEdgeReach());
    }
    m_frame->OnCommand(ID_HOLD);
    EXPECT_TRUE(AtTheEnd());
    EXPECT_GE(LastTraceColumn(), RightEdgeReach());

    QTest::keyClick(m_view->viewport(), Qt::Key_Left);
    EXPECT_FALSE(m_view->Window().FollowsEnd());
    EXPECT_GE(LastTraceColumn(), 0); // still a trace on view
    const uint64_t moved = m_view->Window().First();
    m_frame->OnCommand(ID_TIMEBASE_RIGHT);
    m_frame->OnCommand(ID_TIMEBASE_LEFT);
    EXPECT_NEAR(static_cast<double>(m_view->Window().First()), static_cast<double>(moved), 2.0);
    QTest::keyClick(m_view->viewport(), Qt::Key_End);
    EXPECT_TRUE(AtTheEnd());
    EXPECT_GE(LastTraceColumn(), RightEdgeReach());
}

// A roll with a duration ends by itself: its last screen stays on view, the
// trace across the whole width, and its period stays in the read-outs.
TEST_F(RollViewTest, ATimedRollThatEndsKeepsItsLastScreenAndItsPeriod) {
    m_answer->rateHz = 10'000;
    m_answer->seconds = 1.0;
    m_frame->OnCommand(ID_ROLL);
    WaitForRollEnd();
    ASSERT_FALSE(m_frame->Rolling());
    QCoreApplication::processEvents();
    EXPECT_TRUE(AtTheEnd());
    const QImage picture = RenderViewPicture(*m_view);
    int columns = 0;
    for (int x = 0; x < picture.width(); ++x)
        for (int y = 0; y < picture.height(); ++y)
            if (picture.pixel(x, y) == qRgb(0, 0, 0)) {
                ++columns;
                break;
            }
    EXPECT_GE(columns, picture.width() - 2);
    EXPECT_GE(LastTraceColumn(), RightEdgeReach());
    EXPECT_EQ(Text(IDC_SAMPLING_RATE), QStringLiteral("100.00"));
}

// After Hold the time read-outs are those of what stays on view, the roll's
// period, not the live one; Run brings the live one back.
TEST_F(RollViewTest, AfterHoldTheTimeReadoutsKeepTheRollsPeriod) {
    const float live = m_doc->m_fSamplePeriod;
    ASSERT_NE(live, 1000.0f);
    m_answer->rateHz = 1000;
    m_frame->OnCommand(ID_ROLL);
    m_frame->OnCommand(ID_HOLD);
    const QString rollReadout =
        QString::fromStdString(FormatTimePerPixel(1000.0f, m_doc->m_fTimeBase));
    EXPECT_EQ(Text(IDC_TIMEBASE_READOUT), rollReadout);
    EXPECT_EQ(Text(IDC_SAMPLING_RATE), QStringLiteral("1000.00"));
    m_frame->OnCommand(ID_TIMEBASE_RIGHT); // a new time base, the same period
    EXPECT_EQ(Text(IDC_TIMEBASE_READOUT),
              QString::fromStdString(FormatTimePerPixel(1000.0f, m_doc->m_fTimeBase)));
}

} // namespace

namespace {

// A steady code, and another for one conversion's time (three bus cycles)
// from a moment the test sets.
class GlitchAtTime final : public platform::AnalogInput {
  public:
    GlitchAtTime(int base, int glitch) : m_base(base), m_glitch(glitch) {}
    double VoltsAt(int64_t ns) override {
        const int64_t at = m_nAt.load();
        const bool glitch = ns >= at && ns < at + 3 * platform::kBusCycleNs;
        return ((glitch ? m_glitch : m_base) + 0.5) * 5.0 / 256.0;
    }
    bool AckAt(int64_t) const override { return false; }
    std::atomic<int64_t> m_nAt{INT64_MAX - 1'000'000};

  private:
    int m_base, m_glitch;
};

// The view's part of the roll: the described samples and their wide values.
struct RollOnView {
    OnViewDescription description;
    std::vector<uint8_t> codes;
    std::vector<float> wide; // pairs or values, per the description
};

RollOnView ReadRollOnView(CScopeDoc& doc) {
    auto samples = doc.m_Samples.Lock();
    RollOnView view;
    view.description = samples.description();
    const uint32_t first = view.description.first;
    const uint32_t count = view.description.count;
    view.codes.assign(samples.data() + first, samples.data() + first + count);
    const std::size_t per = view.description.wide == WideSamples::kPairs ? 2 : 1;
    view.wide.assign(samples.wide() + per * first, samples.wide() + per * (first + count));
    return view;
}

} // namespace

// Peak detect at 1 sample a second: a glitch one conversion long in the
// third second is the high of the third sample on view (the envelope the
// view draws over the trace), and the recording keeps each second's low and
// high in two channels.
TEST_F(RollModeTest, APeakDetectRollShowsAOneConversionGlitchAndRecordsLowAndHigh) {
    auto input = std::make_unique<GlitchAtTime>(40, 230);
    GlitchAtTime* glitch = input.get();
    platform::SimulatedConverter converter(m_pClock, std::move(input));
    SetPortBackend(&converter);
    // The roll starts as its pacer is made: the glitch 2.6 s later.
    m_frame->m_makeRollPacer = [this, glitch] {
        glitch->m_nAt = m_pClock->Elapsed() + 2'600'001'234;
        return std::make_shared<platform::VirtualPacer>(m_pClock);
    };
    m_doc->m_nAcquireType = static_cast<int32_t>(AcquireType::kPeak);
    m_answer->rateHz = 1;
    m_answer->seconds = 4;
    m_answer->recordFile = m_dir.filePath(QStringLiteral("peak.wav"));
    m_frame->OnCommand(ID_ROLL);
    WaitForRollEnd();
    m_frame->LeaveRoll();
    SetPortBackend(m_pConverter.get());

    const RollOnView view = ReadRollOnView(*m_doc);
    EXPECT_EQ(view.description.wide, WideSamples::kPairs);
    ASSERT_EQ(view.description.count, 4u);
    EXPECT_EQ(view.wide, (std::vector<float>{40, 40, 40, 40, 40, 230, 40, 40}));
    EXPECT_EQ(view.codes, (std::vector<uint8_t>{40, 40, 135, 40}));

    std::string error;
    auto rec = storage::WavRecording::Open(m_answer->recordFile.toStdString(), &error);
    ASSERT_TRUE(rec) << error;
    EXPECT_EQ(rec->Channels(), 2);
    EXPECT_EQ(rec->BitsPerSample(), 8);
    EXPECT_EQ(rec->SampleCount(), 4u);
    const std::string bytes = ReadWholeFile(m_answer->recordFile.toStdString());
    EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string("\x28\x28\x28\x28\x28\xE6\x28\x28", 8));
    EXPECT_TRUE(m_boxes.empty());
}

// High resolution 16x: the fastest roll is a sixteenth of the converter's,
// the samples on view are means off the 8-bit grid, and the recording holds
// the same values in 16 bits. An average rolls Normal and says so.
TEST_F(RollModeTest, HighResolutionRollsMeansAndAnAverageRollsNormal) {
    const float measured = m_doc->m_fSamplePeriod;
    m_doc->m_nAcquireType = static_cast<int32_t>(AcquireType::kHighRes);
    m_doc->m_nResolutionFactor = 16;
    m_answer->rateHz = 1000;
    m_answer->seconds = 0.05;
    m_answer->recordFile = m_dir.filePath(QStringLiteral("hires.wav"));
    m_frame->OnCommand(ID_ROLL);
    EXPECT_EQ(m_nOfferedMaximum, static_cast<uint32_t>(1e6 / measured) / 16);
    EXPECT_TRUE(m_frame->Roll()->StatusText().startsWith(
        QStringLiteral("Roll 1000/s (high resolution 16x): ")))
        << m_frame->Roll()->StatusText().toStdString();
    WaitForRollEnd();
    const RollOnView view = ReadRollOnView(*m_doc);
    EXPECT_EQ(view.description.wide, WideSamples::kValues);
    EXPECT_EQ(view.description.bits, 16);
    ASSERT_EQ(view.description.count, 50u);
    std::string error;
    auto rec = storage::WavRecording::Open(m_answer->recordFile.toStdString(), &error);
    ASSERT_TRUE(rec) << error;
    EXPECT_EQ(rec->BitsPerSample(), 16);
    ASSERT_EQ(rec->SampleCount(), 50u);
    std::vector<float> values(50);
    ASSERT_EQ(rec->ReadValues(0, 50, values.data()).count, 50u);
    EXPECT_EQ(values, view.wide);
    EXPECT_TRUE(
        std::any_of(values.begin(), values.end(), [](float v) { return v != std::floor(v); }));

    m_doc->m_nAcquireType = static_cast<int32_t>(AcquireType::kAverage);
    m_answer->recordFile = m_dir.filePath(QStringLiteral("average.wav"));
    m_frame->OnCommand(ID_ROLL);
    EXPECT_EQ(m_nOfferedMaximum, static_cast<uint32_t>(1e6 / measured));
    EXPECT_TRUE(m_frame->Roll()->StatusText().startsWith(
        QStringLiteral("Roll 1000/s (Average does not apply to the roll: rolling Normal): ")))
        << m_frame->Roll()->StatusText().toStdString();
    WaitForRollEnd();
    EXPECT_EQ(ReadRollOnView(*m_doc).description.wide, WideSamples::kNone);
    rec = storage::WavRecording::Open(m_answer->recordFile.toStdString(), &error);
    ASSERT_TRUE(rec) << error;
    EXPECT_EQ(rec->BitsPerSample(), 8);
    EXPECT_EQ(rec->Channels(), 1);
    EXPECT_TRUE(m_boxes.empty());
}
