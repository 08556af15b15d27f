#include "acquisition/roll.h"

#include "acquisition/capture.h"
#include "acquisition/port.h"
#include "acquisition/scope_doc.h"

#include <algorithm>
#include <vector>

namespace {

// A long wait is cut into slices this long, each followed by a look at the
// stop request, so a roll at 1 sample/s still stops at once.
constexpr int64_t kWaitSliceNs = 10'000'000;

enum class WaitEnd { kDeadline, kStopped };

WaitEnd WaitForDeadline(platform::Pacer& pacer, int64_t deadline, StopPoll& stop) {
    for (;;) {
        const int64_t now = pacer.NowNs();
        if (deadline - now <= kWaitSliceNs)
            break;
        pacer.WaitUntil(now + kWaitSliceNs);
        if (stop.Requested())
            return WaitEnd::kStopped;
    }
    pacer.WaitUntil(deadline);
    return WaitEnd::kDeadline;
}

} // namespace

uint32_t RollBlockSize(uint32_t rateHz) {
    return std::clamp<uint32_t>(rateHz / 50, 1, 1u << 16);
}

int64_t RollDeadlineOffset(uint64_t k, uint32_t rateHz) {
    const uint64_t rate = std::max<uint32_t>(rateHz, 1);
    return static_cast<int64_t>((k / rate) * 1'000'000'000ull +
                                (k % rate) * 1'000'000'000ull / rate);
}

RollEnd RunRoll(const RollSettings& settings, platform::Pacer& pacer, StopPoll& stop,
                RollRing& ring, const RollSink& sink, RollCounters& counters,
                const std::function<void()>& onBlock) {
    const uint32_t rate = std::max<uint32_t>(settings.rateHz, 1);
    const int64_t period = RollDeadlineOffset(1, rate);
    const uint16_t W = settings.waitCycles;
    std::vector<uint8_t> block(RollBlockSize(rate));
    SettleStrobe(W);
    const int64_t start = pacer.NowNs();
    uint64_t k = 0;
    for (;;) {
        std::size_t n = block.size();
        if (settings.sampleLimit > 0)
            n = static_cast<std::size_t>(std::min<uint64_t>(n, settings.sampleLimit - k));
        bool stopped = false;
        std::size_t j = 0;
        for (; j < n; ++j, ++k) {
            const int64_t deadline = start + RollDeadlineOffset(k, rate);
            const int64_t now = pacer.NowNs();
            if (now < deadline) {
                if (WaitForDeadline(pacer, deadline, stop) == WaitEnd::kStopped) {
                    stopped = true;
                    break;
                }
                GetPortBackend()->Resume();
            } else if (now - deadline > period) {
                counters.late.fetch_add(1, std::memory_order_relaxed);
            }
            block[j] = ConvertSample(W);
        }
        const std::span<const uint8_t> done(block.data(), j);
        if (!done.empty()) {
            ring.Append(done);
            counters.samples.fetch_add(done.size(), std::memory_order_relaxed);
            const bool taken = !sink || sink(done);
            if (onBlock)
                onBlock();
            if (!taken)
                return RollEnd::kSinkRefused;
        }
        if (settings.sampleLimit > 0 && k >= settings.sampleLimit)
            return RollEnd::kLimitReached;
        if (stopped || stop.Requested())
            return RollEnd::kStopped;
    }
}

RollCapture::RollCapture(CScopeDoc& doc, std::shared_ptr<platform::Pacer> pacer,
                         RollSettings settings, Callbacks callbacks)
    : m_doc(doc), m_pPacer(std::move(pacer)), m_settings(settings),
      m_callbacks(std::move(callbacks)), m_hStopEvent(platform::CreateEventObject(false, false)) {
    m_thread = std::thread(&RollCapture::ThreadProc, this);
}

RollCapture::~RollCapture() {
    Stop();
}

void RollCapture::Stop() {
    platform::SetEvent(m_hStopEvent);
    if (m_thread.joinable())
        m_thread.join();
}

void RollCapture::ThreadProc() {
    RollEnd end = RollEnd::kStopped;
    {
        const PortClaim claim = ClaimPortFromCapture(m_doc);
        if (claim.Granted()) {
            StopPoll stop(m_hStopEvent);
            end = RunRoll(m_settings, *m_pPacer, stop, m_ring, m_callbacks.sink, m_counters,
                          m_callbacks.onBlock);
        }
    }
    m_end.store(end, std::memory_order_release);
    if (m_callbacks.onEnd)
        m_callbacks.onEnd(end);
}
