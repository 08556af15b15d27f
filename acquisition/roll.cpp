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

template <class PacerType>
WaitEnd WaitForDeadline(PacerType& pacer, int64_t deadline, StopPoll& stop) {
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

namespace {

// start + RollDeadlineOffset(k, rate) for k = 0, 1, 2, ... without a division
// per step: the whole nanoseconds of a period, and the remainder carried over
// until it makes one more.
class DeadlineSequence {
  public:
    DeadlineSequence(int64_t start, uint32_t rate)
        : m_nNext(start), m_nRate(rate), m_nWhole(1'000'000'000 / rate),
          m_nRemainder(1'000'000'000 % rate) {}
    int64_t Next() const { return m_nNext; }
    void Advance() {
        m_nNext += m_nWhole;
        m_nCarry += m_nRemainder;
        if (m_nCarry >= m_nRate) {
            m_nCarry -= m_nRate;
            ++m_nNext;
        }
    }

  private:
    int64_t m_nNext;
    uint32_t m_nRate;
    int64_t m_nWhole;
    uint32_t m_nRemainder;
    uint32_t m_nCarry = 0;
};

} // namespace

namespace {

// The conversions of a block from out[j] on whose deadlines the clock finds
// neither ahead nor more than a period behind: on time, each takes one look
// at the clock and nothing else a late or early one needs (a wait, a gap), so
// they go in a loop of their own with little to keep across the port calls.
// Ends at the first that needs more (or at n, or at a failed access: then
// *failed is set); returns where it ended.
template <class PacerType> auto ClockOf(PacerType& pacer) {
    return [&pacer] { return pacer.NowNs(); };
}
inline auto ClockOf(platform::VirtualPacer& pacer) {
    const platform::VirtualBusClock* clock = &pacer.Clock();
    return [clock] { return clock->Elapsed(); };
}

template <class PacerType>
std::size_t ConvertOnTime(PacerType& pacer, DeadlineSequence& deadlineSequence, int64_t period,
                          uint16_t W, StopPoll& stop, uint8_t* out, std::size_t j, std::size_t n,
                          bool* failed) {
    // Kept in locals, which the port calls cannot touch, rather than reloaded
    // through references after every call.
    const auto now = ClockOf(pacer);
    const bool mayFail = stop.MayFail();
    DeadlineSequence deadlines = deadlineSequence;
    for (; j < n; ++j, deadlines.Advance()) {
        const uint64_t lateness = static_cast<uint64_t>(now() - deadlines.Next());
        // One unsigned comparison: 0 <= lateness <= period.
        if (lateness > static_cast<uint64_t>(period))
            break;
        out[j] = ConvertSample(W);
        if (mayFail && stop.PortFailed()) {
            *failed = true;
            break;
        }
    }
    deadlineSequence = deadlines;
    return j;
}

// The roll's loop, made for one kind of pacer so that the look at the clock
// between conversions is inlined: on the simulated converter a conversion
// costs only a few tens of nanoseconds, and a call through the base class
// for every one of them slowed the roll by a tenth.
template <class PacerType>
RollEnd RollLoop(const RollSettings& settings, PacerType& pacer, StopPoll& stop, RollRing& ring,
                 const RollSink& sink, RollCounters& counters,
                 const std::function<void()>& onBlock) {
    const uint32_t rate = std::max<uint32_t>(settings.rateHz, 1);
    const int64_t period = RollDeadlineOffset(1, rate);
    const uint16_t W = settings.waitCycles;
    platform::PortBackend* const port = GetPortBackend();
    std::vector<uint8_t> block(RollBlockSize(rate));
    SettleStrobe(W);
    DeadlineSequence deadlines(pacer.NowNs(), rate);
    uint64_t k = 0;
    // Places of missed deadlines still to fill, and the code they get.
    uint64_t fill = 0;
    uint8_t lastGood = 0;
    bool haveGood = false;
    // The gap being filled no longer than the roll lasts.
    const auto endGap = [&] {
        counters.gaps.ShortenLast(fill);
        fill = 0;
    };
    for (;;) {
        std::size_t n = block.size();
        if (settings.sampleLimit > 0)
            n = static_cast<std::size_t>(std::min<uint64_t>(n, settings.sampleLimit - k));
        bool stopped = false;
        bool failed = false;
        std::size_t j = 0;
        uint8_t* const out = block.data();
        for (; j < n; ++j, deadlines.Advance()) {
            if (fill > 0) {
                out[j] = lastGood;
                --fill;
                continue;
            }
            if (haveGood) {
                const std::size_t from = j;
                j = ConvertOnTime(pacer, deadlines, period, W, stop, out, j, n, &failed);
                if (j > from)
                    lastGood = out[j - 1];
                if (failed || j == n)
                    break;
            }
            const int64_t deadline = deadlines.Next();
            int64_t lateness = pacer.PaceTo(deadline, kWaitSliceNs);
            if (lateness < 0) {
                // Ahead: waited for already when short, in stoppable slices when long.
                if (-lateness > kWaitSliceNs &&
                    WaitForDeadline(pacer, deadline, stop) == WaitEnd::kStopped) {
                    stopped = true;
                    break;
                }
                // A wait that ended more than a period late (the machine busy
                // elsewhere) has missed deadlines as a late start has.
                const int64_t woke = pacer.NowNs() - deadline;
                if (woke > period)
                    lateness = woke;
                // A wait shorter than a bus cycle leaves nothing to take up.
                else if (-lateness >= platform::kBusCycleNs)
                    port->Resume();
            }
            if (lateness > period && haveGood) {
                // This deadline and every one passed since are gone: taking
                // them now would be a burst at the wrong times. They keep
                // their places with the last good code; the next conversion
                // is the one whose deadline is the newest passed.
                uint64_t missed = static_cast<uint64_t>(lateness / period);
                if (settings.sampleLimit > 0)
                    missed = std::min(missed, settings.sampleLimit - (k + j));
                counters.gaps.Record({k + j, missed});
                out[j] = lastGood;
                fill = missed - 1;
                continue;
            }
            out[j] = ConvertSample(W);
            // The code of a conversion with a failed access is not a sample.
            if (stop.PortFailed()) {
                failed = true;
                break;
            }
            lastGood = out[j];
            haveGood = true;
        }
        k += j;
        const std::span<const uint8_t> done(block.data(), j);
        if (!done.empty()) {
            ring.Append(done);
            counters.samples.fetch_add(done.size(), std::memory_order_relaxed);
            const bool taken = !sink || sink(done);
            if (failed || !taken)
                endGap();
            if (onBlock)
                onBlock();
            if (failed)
                return RollEnd::kPortFailed;
            if (!taken)
                return RollEnd::kSinkRefused;
        }
        if (failed)
            return RollEnd::kPortFailed;
        if (settings.sampleLimit > 0 && k >= settings.sampleLimit)
            return RollEnd::kLimitReached;
        if (stopped || stop.Requested()) {
            endGap();
            return RollEnd::kStopped;
        }
    }
}

} // namespace

namespace {

RollEnd RollOnPacer(const RollSettings& settings, platform::Pacer& pacer, StopPoll& stop,
                    RollRing& ring, const RollSink& sink, RollCounters& counters,
                    const std::function<void()>& onBlock) {
    if (auto* virtualPacer = dynamic_cast<platform::VirtualPacer*>(&pacer))
        return RollLoop(settings, *virtualPacer, stop, ring, sink, counters, onBlock);
    if (auto* monotonicPacer = dynamic_cast<platform::MonotonicPacer*>(&pacer))
        return RollLoop(settings, *monotonicPacer, stop, ring, sink, counters, onBlock);
    return RollLoop(settings, pacer, stop, ring, sink, counters, onBlock);
}

} // namespace

RollEnd RunRoll(const RollSettings& settings, platform::Pacer& pacer, StopPoll& stop,
                RollRing& ring, const RollSink& sink, RollCounters& counters,
                const std::function<void()>& onBlock) {
    const RollEnd end = RollOnPacer(settings, pacer, stop, ring, sink, counters, onBlock);
    // A failure the loop had no conversion left to notice (the settling
    // writes before a stop) is the roll's too, and is taken here.
    return stop.PortFailed() ? RollEnd::kPortFailed : end;
}

RollCapture::RollCapture(CScopeDoc& doc, std::shared_ptr<platform::Pacer> pacer,
                         RollSettings settings, Callbacks callbacks)
    : m_claim(ClaimPortFromCapture(doc, "the roll")), m_pPacer(std::move(pacer)),
      m_settings(settings), m_callbacks(std::move(callbacks)),
      m_hStopEvent(platform::CreateEventObject(false, false)) {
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
    if (m_claim.Granted()) {
        // With the port, as a sweep's: a failed request ends the roll.
        StopPoll stop(m_hStopEvent, GetPortBackend());
        end = RunRoll(m_settings, *m_pPacer, stop, m_ring, m_callbacks.sink, m_counters,
                      m_callbacks.onBlock);
        m_portFailure = stop.PortFailure();
    }
    m_end.store(end, std::memory_order_release);
    if (m_callbacks.onEnd)
        m_callbacks.onEnd(end);
}
