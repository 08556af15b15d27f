#include "frame/measurement_tracker.h"

#include "acquisition/on_view.h"
#include "acquisition/scope_doc.h"
#include "frame/main_frame.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

// What is on view when it is not live sweeps, as the statistics tell sources
// apart: a recording by its file, or the roll (running, or held with its
// samples still on view); empty for live sweeps. A new roll starts the
// statistics again itself (OnRoll).
std::string OnViewName(CScopeDoc& doc, const CMainFrame& frame) {
    if (frame.RecordingOpen())
        return "recording " + frame.Recording()->File().toStdString();
    if (frame.Rolling() || (frame.Roll() && !doc.m_Samples.Lock().description().triggerApplies))
        return "roll";
    return {};
}

} // namespace

analysis::StatisticsSettings CurrentStatisticsSettings(CScopeDoc& doc, const CMainFrame& frame) {
    analysis::StatisticsSettings s;
    s.samplePeriodUs = doc.m_fSamplePeriod.load();
    s.inputCorrection = doc.m_fInputCorrection;
    s.sampleCount = doc.m_nSampleCount.load();
    s.timeBase = doc.m_fTimeBase;
    s.yCorrection = doc.m_fYCorrection.load();
    s.triggerMode = doc.m_nTriggerMode.load();
    s.triggerSlope = doc.m_nTriggerSlope.load();
    s.triggerLevel = doc.m_nTriggerLevel.load();
    s.triggerHysteresis = doc.m_fTriggerHysteresis.load();
    s.triggerHoldoff = doc.m_fTriggerHoldoff.load();
    s.triggerPosition = doc.m_nTriggerPosition.load();
    s.acquireType = doc.m_nAcquireType.load();
    // The count that belongs to the type: sweeps averaged, or conversions
    // per sample.
    s.acquireCount = s.acquireType == 1   ? doc.m_nAverageCount.load()
                     : s.acquireType != 0 ? doc.m_nResolutionFactor.load()
                                          : 1u;
    s.source = frame.Source().description;
    return s;
}

CMeasurementTracker::CMeasurementTracker(CMainFrame& frame, CScopeDoc& doc)
    : QObject(&frame), m_frame(frame), m_doc(doc) {
    setObjectName(QStringLiteral("measurementTracker"));
    m_poll.setSingleShot(true);
    m_poll.setInterval(0);
    connect(&m_poll, &QTimer::timeout, this, &CMeasurementTracker::Poll);
    m_nLastGeneration = m_doc.m_Samples.Lock().generation();
    m_doc.AddView(this);
}

CMeasurementTracker::~CMeasurementTracker() {
    m_doc.RemoveView(this);
}

CMeasurementTracker* CMeasurementTracker::Of(const CMainFrame& frame) {
    return frame.findChild<CMeasurementTracker*>(QStringLiteral("measurementTracker"),
                                                 Qt::FindDirectChildrenOnly);
}

void CMeasurementTracker::OnUpdate(CDocumentView*, long) {
    if (!m_poll.isActive())
        m_poll.start();
}

void CMeasurementTracker::Poll() {
    m_poll.stop();
    const analysis::StatisticsSettings settings = CurrentStatisticsSettings(m_doc, m_frame);
    bool again = m_statistics.Follow(settings);
    // Another kind of source on view (live sweeps, the roll, a recording)
    // starts them again as a setting does.
    if (std::string onView = OnViewName(m_doc, m_frame); onView != m_onView) {
        m_onView = std::move(onView);
        if (!again)
            m_statistics.Reset();
        again = true;
    }
    if (again) {
        m_counted.Clear();
        Tell(nullptr);
    }
    const std::optional<analysis::SweepMeasurements> measured = MeasureNew();
    if (!measured)
        return;
    m_statistics.Add(*measured, settings);
    Tell(&*measured);
}

std::optional<analysis::SweepMeasurements> CMeasurementTracker::MeasureNew() {
    auto samples = m_doc.m_Samples.Lock();
    const uint64_t generation = std::exchange(m_nLastGeneration, samples.generation());
    const OnView onView = DescribeOnView(m_doc, samples);
    if (onView.demo || m_doc.m_nDemoMode != 0)
        return std::nullopt;
    const bool live = m_onView.empty();
    // Live sweeps are found by a trigger; the roll and a recording put their
    // own samples in the buffer, and whatever is in it from the other kind
    // is not theirs.
    if (live != samples.description().triggerApplies)
        return std::nullopt;
    if (live) {
        if (samples.generation() == generation)
            return std::nullopt;
    } else {
        // Only a full window, as a sweep is: the roll's first samples, while
        // it still fills the view, are not one.
        if (onView.count == 0 || onView.count < onView.drawnLength)
            return std::nullopt;
        // The roll never shows what it has moved past again.
        if (!m_frame.RecordingOpen())
            m_counted.ForgetBefore(onView.sourceStart);
        if (!m_counted.Claim(onView.sourceStart, onView.count))
            return std::nullopt;
    }
    return analysis::MeasureSweep(DescribedSamples(samples, onView), onView.samplePeriodUs,
                                  onView.inputCorrection);
}

void CMeasurementTracker::ResetStatistics() {
    m_statistics.Reset();
    m_counted.Clear();
    Tell(nullptr);
}

int CMeasurementTracker::AddListener(Listener listener) {
    m_listeners.emplace_back(m_nNextHandle, std::move(listener));
    return m_nNextHandle++;
}

void CMeasurementTracker::RemoveListener(int handle) {
    std::erase_if(m_listeners, [handle](const auto& entry) { return entry.first == handle; });
}

void CMeasurementTracker::Tell(const analysis::SweepMeasurements* sweep) {
    // A listener may remove itself (the log stops on a full disk).
    const auto listeners = m_listeners;
    for (const auto& entry : listeners)
        entry.second(sweep);
}
