#include "acquisition/scope_doc.h"

#include "acquisition/capture.h"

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
