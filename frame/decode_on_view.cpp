/*
 * Takes a snapshot of the samples on view and runs the decoder on that snapshot, and turns the
 * user's stage and threshold texts into the request that decoding needs. The document's sample
 * lock is held just for the copy.
 */
#include "frame/decode_on_view.h"

#include "acquisition/on_view.h"
#include "acquisition/scope_doc.h"

OnViewCodes CopyOnViewCodes(CScopeDoc& doc) {
    OnViewCodes copy;
    auto samples = doc.m_Samples.Lock();
    const OnView onView = DescribeOnView(doc, samples);
    // A span owns no memory, so its bytes are copied into the vector while the lock is still held;
    // it must not outlive this function.
    const std::span<const uint8_t> described = DescribedSamples(samples, onView);
    copy.codes.assign(described.begin(), described.end());
    copy.samplePeriodUs = onView.samplePeriodUs;
    copy.voltsPerCode = VoltsPerCodeForInputCorrection(onView.inputCorrection);
    return copy;
}

decode::DecodedSweep DecodeOnView(CScopeDoc& doc, const decode::DecodeRequest& request) {
    // Decoded outside the lock: the capture thread publishes meanwhile.
    const OnViewCodes copy = CopyOnViewCodes(doc);
    return decode::DecodeSweep(request, copy.codes, copy.samplePeriodUs, copy.voltsPerCode);
}

std::optional<decode::DecodeRequest> ReadDecodeRequest(const QStringList& stages,
                                                       const QString& threshold, std::string& why) {
    decode::DecodeRequest request;
    for (const QString& text : stages) {
        std::optional<decode::DecoderStage> stage =
            decode::ParseDecoderStage(text.toStdString(), why);
        // The first stage that fails to parse ends the reading, and the stages gathered so far are
        // discarded.
        if (!stage)
            return std::nullopt;
        request.stages.push_back(std::move(*stage));
    }
    // An empty text leaves the request's threshold as it was constructed, while a text that fails
    // to parse rejects the whole request.
    if (!threshold.isEmpty()) {
        request.threshold = decode::ParseThreshold(threshold.toStdString(), why);
        if (!request.threshold)
            return std::nullopt;
    }
    return request;
}
