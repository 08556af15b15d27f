#include "acquisition/roll.h"

#include "acquisition/capture.h"
#include "acquisition/port.h"
#include "acquisition/scope_doc.h"

#include <algorithm>
#include <optional>
#include <span>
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

// What a deadline that is not simply on time comes to, once it is waited
// for: the conversion now, a stop, or a gap of deadlines missed.
struct DeadlineTurn {
    enum Kind { kConvert, kStopped, kGap } kind = kConvert;
    uint64_t missed = 0;
};

template <class PacerType>
DeadlineTurn AwaitDeadline(PacerType& pacer, int64_t deadline, int64_t period, bool haveGood,
                           StopPoll& stop, platform::PortBackend* port) {
    int64_t lateness = pacer.PaceTo(deadline, kWaitSliceNs);
    if (lateness < 0) {
        // Ahead: waited for already when short, in stoppable slices when long.
        if (-lateness > kWaitSliceNs && WaitForDeadline(pacer, deadline, stop) == WaitEnd::kStopped)
            return {DeadlineTurn::kStopped, 0};
        // A wait that ended more than a period late (the machine busy
        // elsewhere) has missed deadlines as a late start has.
        const int64_t woke = pacer.NowNs() - deadline;
        if (woke > period)
            lateness = woke;
        // A wait shorter than a bus cycle leaves nothing to take up.
        else if (-lateness >= platform::kBusCycleNs)
            port->Resume();
    }
    // This deadline and every one passed since are gone: taking them now
    // would be a burst at the wrong times. They keep their places with the
    // last good sample; the next conversion is the one whose deadline is the
    // newest passed.
    if (lateness > period && haveGood)
        return {DeadlineTurn::kGap, static_cast<uint64_t>(lateness / period)};
    return {};
}

// Where the blocks of a roll go, and how a roll ends after a block; the same
// for the Normal and the wider loops.
struct RollOutlet {
    const RollSettings& settings;
    StopPoll& stop;
    RollRing& ring;
    // The stored samples of a wider kind, when kept.
    RollRing* wide;
    const RollSink& sink;
    RollCounters& counters;
    const std::function<void()>& onBlock;

    // Hands on a block: its codes to the ring the view and the measurements
    // read, its stored samples (the codes themselves on a Normal roll) to the
    // wide ring and the sink. Returns the roll's end when it ends here, after
    // `total` samples; endGap() shortens a gap still being filled to what the
    // roll took.
    template <class EndGap>
    std::optional<RollEnd> AfterBlock(std::span<const uint8_t> codes,
                                      std::span<const uint8_t> stored, uint64_t total, bool failed,
                                      bool stopped, EndGap&& endGap) const {
        if (!codes.empty()) {
            ring.Append(codes);
            if (wide)
                wide->Append(stored);
            counters.samples.fetch_add(codes.size(), std::memory_order_relaxed);
            const bool taken = !sink || sink(stored);
            if (failed || !taken)
                endGap();
            if (onBlock)
                onBlock();
            if (!taken && !failed)
                return RollEnd::kSinkRefused;
        }
        if (failed)
            return RollEnd::kPortFailed;
        if (settings.sampleLimit > 0 && total >= settings.sampleLimit)
            return RollEnd::kLimitReached;
        if (stopped || stop.Requested()) {
            endGap();
            return RollEnd::kStopped;
        }
        return std::nullopt;
    }
};

// Records a gap of `missed` places from sample `at` (no longer than the
// roll's limit) and returns how many places after `at` it still fills.
uint64_t RecordGap(const RollSettings& settings, RollCounters& counters, uint64_t at,
                   uint64_t missed) {
    if (settings.sampleLimit > 0)
        missed = std::min(missed, settings.sampleLimit - at);
    counters.gaps.Record({at, missed});
    return missed - 1;
}

} // namespace

uint32_t RollBlockSize(uint32_t rateHz) {
    return std::clamp<uint32_t>(rateHz / 50, 1, 1u << 16);
}

std::vector<uint8_t> RollCodes(RollKind kind, std::span<const uint8_t> samples) {
    std::vector<uint8_t> codes(samples.size() / 2);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const uint8_t a = samples[2 * i];
        const uint8_t b = samples[2 * i + 1];
        if (kind == RollKind::kPeak) {
            codes[i] = static_cast<uint8_t>((a + b) / 2);
        } else {
            const auto fixed = static_cast<uint32_t>((a | (b << 8)) ^ 0x8000u);
            codes[i] = static_cast<uint8_t>(std::min(255u, (fixed + 128) >> 8));
        }
    }
    return codes;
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
RollEnd RollLoop(const RollSettings& settings, PacerType& pacer, StopPoll& stop,
                 const RollOutlet& outlet) {
    RollCounters& counters = outlet.counters;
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
            const DeadlineTurn turn =
                AwaitDeadline(pacer, deadlines.Next(), period, haveGood, stop, port);
            if (turn.kind == DeadlineTurn::kStopped) {
                stopped = true;
                break;
            }
            if (turn.kind == DeadlineTurn::kGap) {
                fill = RecordGap(settings, counters, k + j, turn.missed);
                out[j] = lastGood;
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
        if (const auto end = outlet.AfterBlock(done, done, k, failed, stopped, endGap))
            return *end;
    }
}

} // namespace

namespace {

// One stored sample of a wider kind: its code (for the ring the view and the
// measurements read) and its two bytes (for the wide ring and the sink).
struct WideSample {
    uint8_t code = 0x80;
    uint8_t bytes[2] = {0, 0x80};
};

enum class TakeEnd { kTaken, kFailed, kStopped };

// High resolution: k conversions back to back at the sample's deadline.
TakeEnd TakeHighRes(uint16_t W, uint32_t k, StopPoll& stop, WideSample& out) {
    const bool mayFail = stop.MayFail();
    uint32_t sum = 0;
    for (uint32_t i = 0; i < k; ++i) {
        sum += ConvertSample(W);
        if (mayFail && stop.PortFailed())
            return TakeEnd::kFailed;
    }
    const uint16_t sample = HighResSample(sum, k);
    // The value rounded, as RollCodes gives it from the sample.
    out.code = static_cast<uint8_t>(std::min(255u, ((sample ^ 0x8000u) + 128) >> 8));
    out.bytes[0] = static_cast<uint8_t>(sample & 0xFF);
    out.bytes[1] = static_cast<uint8_t>(sample >> 8);
    return TakeEnd::kTaken;
}

// Peak detect: every conversion from the sample's deadline until the next
// one (at least one), so nothing between two samples goes unseen. A long
// interval (a slow roll) looks at the stop request between chunks of
// conversions, as a sweep does.
template <class Clock>
TakeEnd TakePeak(const Clock& now, int64_t until, uint16_t W, StopPoll& stop, WideSample& out) {
    const bool mayFail = stop.MayFail();
    const uint32_t chunk = IterationsPerStopCheck(uint32_t{W} + 2);
    uint8_t low = 255;
    uint8_t high = 0;
    uint32_t sinceCheck = 0;
    do {
        const uint8_t code = ConvertSample(W);
        if (mayFail && stop.PortFailed())
            return TakeEnd::kFailed;
        low = std::min(low, code);
        high = std::max(high, code);
        if (++sinceCheck == chunk) {
            sinceCheck = 0;
            if (stop.Requested())
                return stop.PortFailed() ? TakeEnd::kFailed : TakeEnd::kStopped;
        }
    } while (now() < until);
    out.code = static_cast<uint8_t>((uint32_t{low} + high) / 2);
    out.bytes[0] = low;
    out.bytes[1] = high;
    return TakeEnd::kTaken;
}

// The roll of the wider kinds. Its deadlines, waits and gaps are the Normal
// loop's (see RollLoop); each sample takes several conversions, so the one
// look at the clock per sample that the Normal loop saves does not matter
// here, and this loop keeps to the plain path.
template <class PacerType>
RollEnd WideRollLoop(const RollSettings& settings, PacerType& pacer, StopPoll& stop,
                     const RollOutlet& outlet) {
    RollCounters& counters = outlet.counters;
    const uint32_t rate = std::max<uint32_t>(settings.rateHz, 1);
    const int64_t period = RollDeadlineOffset(1, rate);
    const uint16_t W = settings.waitCycles;
    const uint32_t k = std::clamp<uint32_t>(settings.conversionsPerSample, 1, 64);
    const bool peak = settings.kind == RollKind::kPeak;
    platform::PortBackend* const port = GetPortBackend();
    const auto now = ClockOf(pacer);
    const std::size_t size = RollBlockSize(rate);
    std::vector<uint8_t> codes(size);
    std::vector<uint8_t> frames(2 * size);
    const auto put = [&](std::size_t j, const WideSample& sample) {
        codes[j] = sample.code;
        frames[2 * j] = sample.bytes[0];
        frames[2 * j + 1] = sample.bytes[1];
    };
    SettleStrobe(W);
    DeadlineSequence deadlines(pacer.NowNs(), rate);
    uint64_t total = 0;
    uint64_t fill = 0;
    WideSample lastGood;
    bool haveGood = false;
    const auto endGap = [&] {
        counters.gaps.ShortenLast(fill);
        fill = 0;
    };
    for (;;) {
        std::size_t n = size;
        if (settings.sampleLimit > 0)
            n = static_cast<std::size_t>(std::min<uint64_t>(n, settings.sampleLimit - total));
        bool stopped = false;
        bool failed = false;
        std::size_t j = 0;
        for (; j < n; ++j, deadlines.Advance()) {
            if (fill > 0) {
                put(j, lastGood);
                --fill;
                continue;
            }
            const DeadlineTurn turn =
                AwaitDeadline(pacer, deadlines.Next(), period, haveGood, stop, port);
            if (turn.kind == DeadlineTurn::kStopped) {
                stopped = true;
                break;
            }
            if (turn.kind == DeadlineTurn::kGap) {
                fill = RecordGap(settings, counters, total + j, turn.missed);
                put(j, lastGood);
                continue;
            }
            WideSample sample;
            TakeEnd end = TakeEnd::kTaken;
            if (peak) {
                DeadlineSequence next = deadlines;
                next.Advance();
                end = TakePeak(now, next.Next(), W, stop, sample);
            } else {
                end = TakeHighRes(W, k, stop, sample);
            }
            if (end != TakeEnd::kTaken) {
                (end == TakeEnd::kFailed ? failed : stopped) = true;
                break;
            }
            put(j, sample);
            lastGood = sample;
            haveGood = true;
        }
        total += j;
        const std::span<const uint8_t> taken(codes.data(), j);
        const std::span<const uint8_t> stored(frames.data(), 2 * j);
        if (const auto end = outlet.AfterBlock(taken, stored, total, failed, stopped, endGap))
            return *end;
    }
}

template <class PacerType>
RollEnd RollOfKind(const RollSettings& settings, PacerType& pacer, StopPoll& stop, RollRing& ring,
                   RollRing* wide, const RollSink& sink, RollCounters& counters,
                   const std::function<void()>& onBlock) {
    // A Normal roll stores its codes alone.
    if (settings.kind == RollKind::kNormal)
        return RollLoop(settings, pacer, stop,
                        RollOutlet{settings, stop, ring, nullptr, sink, counters, onBlock});
    return WideRollLoop(settings, pacer, stop,
                        RollOutlet{settings, stop, ring, wide, sink, counters, onBlock});
}

RollEnd RollOnPacer(const RollSettings& settings, platform::Pacer& pacer, StopPoll& stop,
                    RollRing& ring, RollRing* wide, const RollSink& sink, RollCounters& counters,
                    const std::function<void()>& onBlock) {
    if (auto* virtualPacer = dynamic_cast<platform::VirtualPacer*>(&pacer))
        return RollOfKind(settings, *virtualPacer, stop, ring, wide, sink, counters, onBlock);
    if (auto* monotonicPacer = dynamic_cast<platform::MonotonicPacer*>(&pacer))
        return RollOfKind(settings, *monotonicPacer, stop, ring, wide, sink, counters, onBlock);
    return RollOfKind(settings, pacer, stop, ring, wide, sink, counters, onBlock);
}

} // namespace

RollEnd RunRoll(const RollSettings& settings, platform::Pacer& pacer, StopPoll& stop,
                RollRing& ring, const RollSink& sink, RollCounters& counters,
                const std::function<void()>& onBlock, RollRing* wide) {
    const RollEnd end = RollOnPacer(settings, pacer, stop, ring, wide, sink, counters, onBlock);
    // A failure the loop had no conversion left to notice (the settling
    // writes before a stop) is the roll's too, and is taken here.
    return stop.PortFailed() ? RollEnd::kPortFailed : end;
}

RollCapture::RollCapture(CScopeDoc& doc, std::shared_ptr<platform::Pacer> pacer,
                         RollSettings settings, Callbacks callbacks)
    : m_claim(ClaimPortFromCapture(doc, "the roll")), m_pPacer(std::move(pacer)),
      m_settings(settings), m_callbacks(std::move(callbacks)),
      m_pWideRing(settings.kind == RollKind::kNormal
                      ? nullptr
                      : std::make_unique<RollRing>(RollSampleBytes(settings.kind))),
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
                      m_callbacks.onBlock, m_pWideRing.get());
        m_portFailure = stop.PortFailure();
    }
    m_end.store(end, std::memory_order_release);
    if (m_callbacks.onEnd)
        m_callbacks.onEnd(end);
}
