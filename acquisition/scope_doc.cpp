/*
 * Creates the events that pace the capture thread, stops that thread on destruction, and builds a
 * sweep's AcquireMode from separate atomic fields.
 */
#include "acquisition/scope_doc.h"

#include "acquisition/capture.h"

// Idle alone starts set, because no sweep has the port yet.
CScopeDoc::CScopeDoc()
    : m_hStartEvent(platform::CreateEventObject(false, false)),
      m_hIdleEvent(platform::CreateEventObject(true, true)),
      m_hStopEvent(platform::CreateEventObject(false, false)),
      m_hExitedEvent(platform::CreateEventObject(false, false)) {}

CScopeDoc::~CScopeDoc() {
    // The buffer must outlive the thread that writes it, whoever forgot to stop it.
    StopCaptureThread(*this);
}

bool CScopeDoc::OnNewDocument() {
    return CDocument::OnNewDocument();
}

AcquireMode CScopeDoc::AcquireModeNow() const {
    switch (static_cast<AcquireType>(m_nAcquireType.load())) {
    case AcquireType::kAverage:
        return {AcquireType::kAverage, m_nAverageCount.load()};
    case AcquireType::kHighRes:
        return {AcquireType::kHighRes, m_nResolutionFactor.load()};
    case AcquireType::kPeak:
        return {AcquireType::kPeak, m_nResolutionFactor.load()};
    case AcquireType::kNormal:
        break;
    }
    // kNormal and any number matching no case end here, with a default AcquireMode.
    return {};
}
