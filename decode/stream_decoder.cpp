#include "decode/stream_decoder.h"

#include <algorithm>

namespace decode {

namespace {

// A block whose codes differ by less than this is taken for idle (noise on
// a steady line), too little to place a threshold by.
constexpr int kMinimumSwingCodes = 8;

} // namespace

std::unique_ptr<StreamDecoder> StreamDecoder::Start(const DecodeRequest& request,
                                                    double sampleRateHz, double voltsPerCode,
                                                    std::string& why) {
    std::unique_ptr<StreamDecoder> decoder(new StreamDecoder);
    decoder->m_fPeriodSeconds = 1.0 / sampleRateHz;
    decoder->m_fVoltsPerCode = voltsPerCode;
    decoder->m_threshold = request.threshold;
    StreamDecoder* self = decoder.get();
    // Called on the worker, inside a send: the rows' lock is free there.
    auto collect = [self](const Annotation& a) {
        const std::lock_guard lock(self->m_lock);
        self->m_rows.push_back({a.start * self->m_fPeriodSeconds, a.end * self->m_fPeriodSeconds,
                                a.start, a.end, a.decoder, a.row, a.text, a.shortText,
                                a.annotationClass});
    };
    decoder->m_pSession =
        DecodeSession::Open(request.stages, DecodeSampleRate(1e6 / sampleRateHz), collect, why);
    if (!decoder->m_pSession)
        return nullptr;
    decoder->m_worker = std::thread(&StreamDecoder::Work, self);
    return decoder;
}

StreamDecoder::~StreamDecoder() {
    std::string ignored;
    if (m_worker.joinable())
        Finish(ignored);
}

void StreamDecoder::Append(std::span<const uint8_t> codes) {
    {
        const std::lock_guard lock(m_lock);
        m_queue.emplace_back(codes.begin(), codes.end());
    }
    m_wake.notify_one();
}

std::vector<DecodedRow> StreamDecoder::Finish(std::string& why) {
    {
        const std::lock_guard lock(m_lock);
        m_bFinishing = true;
    }
    m_wake.notify_one();
    if (m_worker.joinable())
        m_worker.join();
    // Samples still waiting for a threshold: the line never swung; decode
    // them with the default of what there is.
    if (!m_pending.empty() && m_error.empty()) {
        m_threshold = DefaultThreshold(m_pending, m_fVoltsPerCode);
        const std::vector<uint8_t> levels = ToLogic(m_pending, m_fVoltsPerCode, *m_threshold);
        SendLogic(*m_pSession, m_nNext, levels, m_error);
        m_pending.clear();
    }
    m_pSession.reset(); // the decoders finish what they hold
    why = m_error;
    const std::lock_guard lock(m_lock);
    return std::move(m_rows);
}

bool StreamDecoder::ThresholdKnown(const std::vector<uint8_t>& block) {
    if (m_threshold)
        return true;
    m_pending.insert(m_pending.end(), block.begin(), block.end());
    const auto [low, high] = std::minmax_element(m_pending.begin(), m_pending.end());
    if (m_pending.empty() || *high - *low < kMinimumSwingCodes)
        return false;
    m_threshold = DefaultThreshold(m_pending, m_fVoltsPerCode);
    return true;
}

void StreamDecoder::Work() {
    for (;;) {
        std::vector<uint8_t> block;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_bFinishing || !m_queue.empty(); });
            if (m_queue.empty())
                return; // finishing, and nothing left
            block = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (!m_error.empty() || !ThresholdKnown(block))
            continue;
        const std::vector<uint8_t>& codes = m_pending.empty() ? block : m_pending;
        // The level carries over from one block to the next.
        const std::vector<uint8_t> levels =
            m_bLevelKnown ? ToLogicFrom(codes, m_fVoltsPerCode, *m_threshold, m_nLevel)
                          : ToLogic(codes, m_fVoltsPerCode, *m_threshold);
        std::string why;
        if (!SendLogic(*m_pSession, m_nNext, levels, why)) {
            const std::lock_guard lock(m_lock);
            m_error = why;
        }
        m_nNext += levels.size();
        if (!levels.empty()) {
            m_nLevel = levels.back();
            m_bLevelKnown = true;
        }
        m_pending.clear();
    }
}

} // namespace decode
