#include "acquisition/capture.h"

#include "acquisition/scope_doc.h"

// Placeholder until the capture loop lands.
uint32_t CaptureThreadProc(CScopeDoc*) {
    return 0;
}

void StartCaptureThread(CScopeDoc&) {}

void StopCaptureThread(CScopeDoc&) {}
