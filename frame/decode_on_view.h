#pragma once
// Decoding what is on view: the samples the view shows (the live sweep, the
// roll, a recording), copied out under the buffer's lock, thresholded and
// decoded on their own time axis. The caller chooses the thread: the window
// decodes on a worker, a run without a window and SCPI in place.

#include "decode/decode_sweep.h"

#include <QStringList>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CScopeDoc;

// The samples on view and how to read them.
struct OnViewCodes {
    std::vector<uint8_t> codes;
    double samplePeriodUs = 1.0;
    double voltsPerCode = 5.0 / 256.0;
};

OnViewCodes CopyOnViewCodes(CScopeDoc& doc);

decode::DecodedSweep DecodeOnView(CScopeDoc& doc, const decode::DecodeRequest& request);

// The request the stages' texts ("uart:baudrate=9600") and a threshold text
// ("LOW,HIGH" volts; empty: the default) describe; none with why.
std::optional<decode::DecodeRequest> ReadDecodeRequest(const QStringList& stages,
                                                       const QString& threshold, std::string& why);
