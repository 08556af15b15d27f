#include "frame/measurement_tracker.h"

#include "acquisition/on_view.h"
#include "acquisition/scope_doc.h"
#include "frame/main_frame.h"

#include <algorithm>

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
    if (m_statistics.Follow(settings))
        Tell(nullptr);
    std::optional<analysis::SweepMeasurements> measured;
    {
        auto samples = m_doc.m_Samples.Lock();
        if (samples.generation() == m_nLastGeneration)
            return;
        m_nLastGeneration = samples.generation();
        const OnView onView = DescribeOnView(m_doc, samples);
        // A recording or the roll put its own samples in the buffer after
        // the sweep: those are not a sweep.
        if (onView.demo || !samples.description().triggerApplies || m_doc.m_nDemoMode != 0)
            return;
        measured = analysis::MeasureSweep(DescribedSamples(samples, onView), onView.samplePeriodUs,
                                          onView.inputCorrection);
    }
    m_statistics.Add(*measured, settings);
    Tell(&*measured);
}

void CMeasurementTracker::ResetStatistics() {
    m_statistics.Reset();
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
