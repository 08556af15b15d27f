/*
 * Carries out SCPI requests on the main window and its document. Apart from resetting statistics
 * and choosing decoders, requests that change the oscilloscope are refused while Busy() gives a
 * reason; many go on through Command(), others set the document directly and then repaint or save
 * to the profile. Waveform queries work on a copy of the sweep on view. Single() fixes a target
 * generation, which SingleInProgress() and TakeDroppedRecord() compare with the sample store under
 * its lock. SetDecode() keeps the stack that DecodedCsv() later runs.
 */
#include "remote/frame_instrument.h"

#include "acquisition/scope_doc.h"
#include "analysis/measurements.h"
#include "frame/acquire_menu.h"
#include "frame/control_bar.h"
#include "frame/control_bar_values.h"
#include "frame/decode_on_view.h"
#include "frame/main_frame.h"
#include "frame/measurement_tracker.h"
#include "frame/sweep_on_view.h"
#include "frame/window_decoding.h"
#include "resources/ids.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QSettings>
#include <algorithm>
#include <cmath>

namespace {

// The converter's full scale at the probe: 5 V times the input correction.
double FullScaleVolts(const CScopeDoc& doc) {
    return 5.0 * doc.m_fInputCorrection;
}

} // namespace

FrameInstrument::FrameInstrument(CMainFrame& frame, CScopeDoc& doc) : m_frame(frame), m_doc(doc) {}

std::string FrameInstrument::Version() const {
    return ZT_VERSION;
}

// Looks at the whole application, so a modal dialog of any window counts. The empty string means
// "go ahead", which is why callers test for !empty() before returning it.
scpi::Refusal FrameInstrument::Busy() const {
    if (QApplication::activeModalWidget())
        return "a dialog is open in the window";
    return {};
}

scpi::Refusal FrameInstrument::Command(int id) {
    if (auto busy = Busy(); !busy.empty())
        return busy;
    // An id without an action gives null here; it skips the greyed test and goes straight to
    // OnCommand().
    QAction* action = m_frame.Action(id);
    // The '&' marks the keyboard shortcut in the action's text and is taken out for the client:
    // "&Run" is reported as "Run is greyed in the window now".
    if (action && !action->isEnabled())
        return action->text()
            .remove(QLatin1Char('&'))
            .toStdString()
            .append(" is greyed in the window now");
    m_frame.OnCommand(id);
    return {};
}

scpi::Refusal FrameInstrument::Reset() {
    if (auto busy = Busy(); !busy.empty())
        return busy;
    // click() runs the button's handlers before it returns, so the defaults are in place when
    // Stop() is called.
    m_frame.ControlBar()->Button(ids::IDC_DEFAULT_SLIDERS)->click();
    // A record still awaited is given up: SingleInProgress() turns false and no drop is reported
    // for it later.
    m_singleGeneration.reset();
    return Stop();
}

scpi::Refusal FrameInstrument::Run() {
    if (m_frame.GetRunState() == RunState::kRunning)
        return Busy(); // running already: Run is greyed because there is nothing to do
    return Command(ids::ID_RUN);
}

scpi::Refusal FrameInstrument::Stop() {
    // As in Run(), a state already reached is a success and not a greyed command; an open dialog
    // still refuses it.
    if (m_frame.GetRunState() == RunState::kHeld)
        return Busy();
    return Command(ids::ID_HOLD);
}

scpi::Refusal FrameInstrument::Single() {
    if (auto busy = Busy(); !busy.empty())
        return busy;
    // A sweep under way was requested before this one; the record asked for
    // is the sweep after it. Whether one is under way, how many have been
    // published and how many dropped are read in one step, so a sweep that
    // ends meanwhile is counted once.
    {
        const auto samples = m_doc.m_Samples.Lock();
        // With generation 7 and no sweep under way the target is 8. With one under way, 8 will be
        // that older sweep, so the target is 9.
        m_singleGeneration = samples.generation() + (samples.capturing() ? 2 : 1);
        m_nDroppedAtSingle = samples.dropped();
    }
    // The target is set before the command goes out, so a sweep published while the command runs
    // is measured against the count from before it. The lock has already been released at the end
    // of the block above.
    scpi::Refusal refusal = Command(ids::ID_ONE_RECORD);
    if (!refusal.empty())
        m_singleGeneration.reset(); // no record was asked for
    return refusal;
}

bool FrameInstrument::SingleInProgress() const {
    if (!m_singleGeneration)
        return false;
    const auto samples = m_doc.m_Samples.Lock();
    // The wait ends when the target generation is reached or when the drop count differs from the
    // one noted in Single(). Any drop ends it, even that of the sweep that was already under way.
    return samples.generation() < *m_singleGeneration && samples.dropped() == m_nDroppedAtSingle;
}

std::string FrameInstrument::TakeDroppedRecord() {
    if (!m_singleGeneration)
        return {};
    const auto samples = m_doc.m_Samples.Lock();
    // Arrival is tested before the drop count: a record that came is not reported as lost because
    // a later sweep was dropped.
    if (samples.generation() >= *m_singleGeneration) {
        m_singleGeneration.reset(); // it came
        return {};
    }
    if (samples.dropped() == m_nDroppedAtSingle)
        return {}; // still awaited
    // Clearing the target is what makes the reason come out once; the next call returns at the
    // top. The text is copied into the result while the lock is still held.
    m_singleGeneration.reset();
    return std::string(samples.dropReason());
}

scpi::TriggerMode FrameInstrument::GetTriggerMode() const {
    // The stored number is clamped before the cast, so the result is one of the three enumerators
    // whatever the document holds.
    return static_cast<scpi::TriggerMode>(std::clamp(m_doc.m_nTriggerMode.load(), 0, 2));
}

scpi::Refusal FrameInstrument::SetTriggerMode(scpi::TriggerMode mode) {
    switch (mode) {
    case scpi::TriggerMode::kOff:
        return Command(ids::ID_TRIGGER_OFF);
    case scpi::TriggerMode::kSoftware:
        return Command(ids::ID_TRIGGER_SOFTWARE);
    case scpi::TriggerMode::kHardware:
        // Leaves the switch for the shared return below, so the function returns a value on every
        // path.
        break;
    }
    return Command(ids::ID_TRIGGER_HARDWARE);
}

scpi::TriggerSlope FrameInstrument::GetTriggerSlope() const {
    return m_doc.m_nTriggerSlope != 0 ? scpi::TriggerSlope::kRising : scpi::TriggerSlope::kFalling;
}

scpi::Refusal FrameInstrument::SetTriggerSlope(scpi::TriggerSlope slope) {
    return Command(slope == scpi::TriggerSlope::kRising ? ids::ID_SLOPE_RISING
                                                        : ids::ID_SLOPE_FALLING);
}

double FrameInstrument::GetTriggerLevel() const {
    // The level is a height in view pixels; code = height / Y correction.
    const double code = m_doc.m_nTriggerLevel / static_cast<double>(m_doc.m_fYCorrection);
    // With a full scale of 5 V and a Y correction of 2, a height of 256 pixels is code 128, and
    // 128 * 5 / 256 = 2.5 V.
    return code * FullScaleVolts(m_doc) / 256.0;
}

double FrameInstrument::MaxTriggerLevel() const {
    return FullScaleVolts(m_doc);
}

scpi::Refusal FrameInstrument::SetTriggerLevel(double volts) {
    if (auto busy = Busy(); !busy.empty())
        return busy;
    // What dragging the trigger marker does: the height, then a repaint.
    const double code = volts * 256.0 / FullScaleVolts(m_doc);
    // The height is kept in whole pixels, so a level read back can differ slightly from the one
    // set. With 5 V full scale and a Y correction of 2, 1 V is code 51.2 or 102.4 pixels, stored
    // as 102, which GetTriggerLevel() returns as about 0.996 V.
    m_doc.m_nTriggerLevel = static_cast<int32_t>(std::lround(code * m_doc.m_fYCorrection));
    m_doc.UpdateAllViews(nullptr, 0);
    return {};
}

double FrameInstrument::GetTriggerHysteresis() const {
    return ReadTriggerOptions(m_doc).hysteresisVolts;
}

double FrameInstrument::GetTriggerHoldoff() const {
    return ReadTriggerOptions(m_doc).holdoffSeconds;
}

int FrameInstrument::GetTriggerPosition() const {
    return ReadTriggerOptions(m_doc).positionPercent;
}

scpi::Refusal
FrameInstrument::ChangeTriggerOptions(const std::function<void(TriggerOptions&)>& change) {
    if (auto busy = Busy(); !busy.empty())
        return busy;
    // The whole set is read, one field is changed by the callback and the set is applied together,
    // so the other options keep their present values. A refusal returns before the profile is
    // written.
    TriggerOptions options = ReadTriggerOptions(m_doc);
    change(options);
    if (std::string refusal = ApplyTriggerOptions(m_doc, options); !refusal.empty())
        return refusal;
    // Remembered as the window's dialog remembers them.
    QSettings profile;
    SaveTriggerOptions(profile, m_doc);
    return {};
}

scpi::Refusal FrameInstrument::SetTriggerHysteresis(double volts) {
    return ChangeTriggerOptions([volts](TriggerOptions& o) { o.hysteresisVolts = volts; });
}

scpi::Refusal FrameInstrument::SetTriggerHoldoff(double seconds) {
    return ChangeTriggerOptions([seconds](TriggerOptions& o) { o.holdoffSeconds = seconds; });
}

scpi::Refusal FrameInstrument::SetTriggerPosition(int percent) {
    return ChangeTriggerOptions([percent](TriggerOptions& o) { o.positionPercent = percent; });
}

scpi::Refusal FrameInstrument::SetTriggerLevelToMiddle() {
    if (auto busy = Busy(); !busy.empty())
        return busy;
    // The leading :: selects the free function; inside the class the member of the same name hides
    // it.
    if (!::SetTriggerLevelToMiddle(m_doc, &m_frame))
        return "there is no sweep on view";
    return {};
}

scpi::Refusal FrameInstrument::Autoscale() {
    return Command(ids::ID_AUTOSET);
}

int FrameInstrument::GetAcquireType() const {
    return m_doc.m_nAcquireType.load();
}

uint32_t FrameInstrument::GetAcquireCount() const {
    // Only averaging has its own count. For the other types, normal included, the answer is the
    // resolution factor.
    return m_doc.AcquireModeNow().type == AcquireType::kAverage ? m_doc.m_nAverageCount.load()
                                                                : m_doc.m_nResolutionFactor.load();
}

scpi::Refusal FrameInstrument::SetAcquireType(int type) {
    if (auto busy = Busy(); !busy.empty())
        return busy;
    const auto kind = static_cast<AcquireType>(std::clamp(type, 0, 3));
    // The count is the one stored for the type being chosen, not for the type in force, so
    // switching to averaging and back keeps both numbers.
    const uint32_t count = kind == AcquireType::kAverage ? m_doc.m_nAverageCount.load()
                                                         : m_doc.m_nResolutionFactor.load();
    ApplyAcquireMode(m_doc, {kind, count});
    QSettings profile;
    SaveAcquireMode(profile, m_doc);
    return {};
}

scpi::Refusal FrameInstrument::SetAcquireCount(uint32_t count) {
    if (auto busy = Busy(); !busy.empty())
        return busy;
    AcquireMode mode = m_doc.AcquireModeNow();
    if (mode.type == AcquireType::kNormal) {
        // Normal acquisition uses no count, so the number is just stored as the resolution factor,
        // within its limits, and SetAcquireType() picks it up when a type that reads it is chosen.
        m_doc.m_nResolutionFactor = std::clamp(count, kMinResolutionFactor, kMaxResolutionFactor);
    } else {
        mode.count = count;
        ApplyAcquireMode(m_doc, mode);
    }
    QSettings profile;
    SaveAcquireMode(profile, m_doc);
    return {};
}

uint32_t FrameInstrument::GetPoints() const {
    return m_doc.m_nSampleCount;
}

uint32_t FrameInstrument::MaxPoints() const {
    return static_cast<uint32_t>(kMaxSampleCountEntry);
}

scpi::Refusal FrameInstrument::SetPoints(uint32_t points) {
    if (auto busy = Busy(); !busy.empty())
        return busy;
    // Typed into "Sample buffer" and committed with Enter.
    m_frame.ControlBar()->SetText(ids::IDC_SAMPLE_BUFFER, QString::number(points));
    m_frame.OnSampleBufferMaxText();
    return {};
}

double FrameInstrument::SampleRate() const {
    const double periodUs = m_doc.m_fSamplePeriod;
    // The period is in microseconds: 2 us gives 1e6 / 2 = 500000 Hz. A period of zero or less
    // gives 0 instead of a division by zero.
    return periodUs > 0.0 ? 1e6 / periodUs : 0.0;
}

scpi::WaveformPreamble FrameInstrument::Preamble() const {
    // One copy supplies the point count, the period and the volts per code, so the three describe
    // the same sweep.
    const SweepOnView sweep = CopySweepOnView(m_doc);
    return {static_cast<uint32_t>(sweep.codes.size()), sweep.samplePeriodUs * 1e-6,
            analysis::CodeToVolts(1, sweep.inputCorrection), 0.0};
}

std::vector<uint8_t> FrameInstrument::WaveformCodes() const {
    return CopySweepOnView(m_doc).codes;
}

std::vector<uint16_t> FrameInstrument::WaveformWords() const {
    const SweepOnView sweep = CopySweepOnView(m_doc);
    // The codes set the length. Where processed values exist they are read at the same indices, so
    // there must be at least as many of them.
    std::vector<uint16_t> words(sweep.codes.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        // A processed sweep's fraction of a code goes into the low byte.
        const double code = sweep.values.empty() ? sweep.codes[i] : sweep.values[i];
        // A processed value of 100.5 becomes 25728, and the plain code 255 becomes 65280. The
        // clamp keeps the cast in range: a value of 256.0 would give 65536, which does not fit 16
        // bits, and is sent as 65535.
        words[i] =
            static_cast<uint16_t>(std::clamp(std::lround(code * scpi::kWordsPerCode), 0L, 65535L));
    }
    return words;
}

analysis::SweepMeasurements FrameInstrument::Measure() const {
    return MeasureSweepOnView(CopySweepOnView(m_doc));
}

analysis::MeasurementStatistics FrameInstrument::Statistics() const {
    // Settings changed since the last look start them again first.
    CMeasurementTracker* tracker = CMeasurementTracker::Of(m_frame);
    if (!tracker)
        return {};
    tracker->Poll();
    return tracker->Statistics();
}

scpi::Refusal FrameInstrument::ResetStatistics() {
    CMeasurementTracker* tracker = CMeasurementTracker::Of(m_frame);
    if (!tracker)
        return "the window keeps no statistics";
    tracker->ResetStatistics();
    return {};
}

std::string FrameInstrument::SourceDescription() const {
    return m_frame.Source().description;
}

scpi::Refusal FrameInstrument::MeasureSpeed() {
    return Command(ids::ID_MEASURE_SPEED_AGAIN);
}

scpi::SweepTimingReport FrameInstrument::Timing() const {
    const std::optional<SweepTimingJudgment> last = m_doc.m_SweepTiming.Last();
    // The period goes from microseconds to seconds. While no sweep has been judged yet, last is
    // empty and the timing is reported as not doubtful.
    return {static_cast<double>(m_doc.m_fSamplePeriod.load()) * 1e-6, last && last->doubtful};
}

namespace {

// Shared by SetDecode() and DecodedCsv(), so a stack is read by the same rules when it is chosen
// and when it is run. On failure the result is empty and why holds the reason.
std::optional<decode::DecodeRequest> DecodeRequestOf(const std::vector<std::string>& stages,
                                                     std::string& why) {
    QStringList texts;
    for (const std::string& stage : stages)
        texts << QString::fromStdString(stage);
    return ReadDecodeRequest(texts, QString(), why);
}

} // namespace

// Checks the stack in two steps: the text must parse, then a trial session with a callback that
// ignores its annotations must open. An empty list skips the trial and turns decoding off.
scpi::Refusal FrameInstrument::SetDecode(const std::vector<std::string>& stages) {
    std::string why;
    const std::optional<decode::DecodeRequest> request = DecodeRequestOf(stages, why);
    if (!request)
        return why;
    // The library judges the names and options now, not at the first query.
    if (!stages.empty() && !decode::DecodeSession::Open(
                               request->stages, 1, [](const decode::Annotation&) {}, why))
        return why;
    // Stored after both checks have passed, so a refused stack leaves the earlier one in force.
    m_decodeStages = stages;
    return {};
}

std::vector<std::string> FrameInstrument::GetDecode() const {
    return m_decodeStages;
}

std::string FrameInstrument::DecodedCsv(std::string& why) {
    if (m_decodeStages.empty()) {
        why = "decoding is off; :DECode:SETup names a decoder";
        return {};
    }
    // The stack is kept as text and parsed again for each query.
    const std::optional<decode::DecodeRequest> request = DecodeRequestOf(m_decodeStages, why);
    if (!request)
        return {};
    // The window's own result where it decodes the same stack: the sweep on
    // view is decoded once, off this thread.
    if (const CWindowDecoding* window = m_frame.findChild<CWindowDecoding*>())
        if (const auto latest = window->LatestFor(m_decodeStages))
            return decode::DecodedCsv(latest->decoded.rows);
    // Reached when the window has no decoding or no result for this stack; the sweep is then
    // decoded here, and the query waits for it.
    const decode::DecodedSweep decoded = DecodeOnView(m_doc, *request);
    if (!decoded.ok) {
        why = decoded.error;
        return {};
    }
    return decode::DecodedCsv(decoded.rows);
}
