#pragma once
// The roll: conversions at a chosen rate for as long as it runs, beside the
// sweeps. Each conversion is a sweep's (W strobe writes, the read, the idle
// write), after one settling run as before a sweep; their times are absolute
// deadlines on a pacer, start + k / rate, so waits that end late do not add
// up to a drift. A conversion that would come more than one period after
// its deadline is not made: the deadlines that have passed are skipped, their
// places filled with the last good code, and the run kept as a gap
// (roll_gaps.h), so the samples' times stay true and no burst of conversions
// pretends to be on time.
//
// Samples go out in blocks of about 20 ms (at least 20 a second whenever the
// rate gives that many samples): into the ring the view reads, to the sink
// (a recording), and then a notice to whoever shows them.
//
// What a stored sample is made of (RollKind): one conversion at its deadline
// (Normal); the mean of k conversions made back to back there (high
// resolution); or the lowest and highest code of every conversion made from
// its deadline until the next (peak detect), so a glitch one conversion long
// is never missed however slow the roll. The two wider kinds keep their
// two-byte samples in a second ring beside the codes' (each code there the
// mean rounded, or the middle of low and high rounded down, as a processed
// sweep's bytes hold), and hand the sink those two-byte samples: what their
// recording stores. An average of sweeps has no meaning in a roll: it rolls
// Normal.

#include "acquisition/capture.h"
#include "acquisition/roll_gaps.h"
#include "acquisition/roll_ring.h"
#include "acquisition/stop_poll.h"
#include "platform/pacer.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

class CScopeDoc;

enum class RollKind : uint8_t { kNormal, kHighRes, kPeak };

struct RollSettings {
    uint32_t rateHz = 1000;   // samples per second, at least 1
    uint16_t waitCycles = 1;  // W, as for a sweep
    uint64_t sampleLimit = 0; // ends after this many; 0: until stopped
    RollKind kind = RollKind::kNormal;
    uint32_t conversionsPerSample = 16; // k of high resolution (2..64)
};

// Bytes of each sample a roll of this kind hands its sink: 1 (the code), or
// 2 (a 16-bit little-endian value, or a low and a high code).
inline std::size_t RollSampleBytes(RollKind kind) {
    return kind == RollKind::kNormal ? 1 : 2;
}

// A high-resolution sample: the mean of k codes in 256ths of a code, as a
// signed 16-bit PCM sample (code 0 is -32768), the bits of an int16_t.
inline uint16_t HighResSample(uint32_t sum, uint32_t k) {
    const uint32_t fixed = (sum * 256 + k / 2) / k;
    return static_cast<uint16_t>(fixed ^ 0x8000u);
}
// And back to a fractional code.
inline float HighResCode(uint16_t sample) {
    return static_cast<float>(sample ^ 0x8000u) / 256.0f;
}

// kPortFailed: a request to the port failed (a card unplugged, its driver
// gone), as a sweep ends on one.
enum class RollEnd { kRunning, kStopped, kLimitReached, kSinkRefused, kPortFailed };

struct RollCounters {
    std::atomic<uint64_t> samples{0}; // converted and filled alike
    RollGapLog gaps;                  // the filled runs among them
};

// The codes of a wide roll's two-byte samples (a value rounded, the middle
// of a pair rounded down), for whatever reads codes (a decoder).
std::vector<uint8_t> RollCodes(RollKind kind, std::span<const uint8_t> samples);

// Takes each block (RollSampleBytes per sample); false ends the roll (a
// recording that has stopped).
using RollSink = std::function<bool(std::span<const uint8_t>)>;

// Samples per block at a rate: about 20 ms' worth, at least one.
uint32_t RollBlockSize(uint32_t rateHz);

// The time of conversion k after the start, in nanoseconds, exact in integers.
int64_t RollDeadlineOffset(uint64_t k, uint32_t rateHz);

// The roll on the caller's thread, on the port behind PortIn/PortOut. Ends
// when stop is requested (within a block or a 10 ms slice of a long wait),
// when the limit is reached, when the sink refuses a block, or when an access
// of the port fails (a StopPoll made with the port asks it after every
// conversion); the samples converted until then have all been delivered. A
// conversion with a failed access is not one of them: the sink gets exactly
// the good samples, never the zeros a failed read answers. The failure is
// taken from the port (stop.PortFailure() has it), so no sweep after the roll
// is blamed for it. wide: where a high-resolution or peak-detect roll keeps
// its two-byte samples (a ring of two bytes a sample); may be null.
RollEnd RunRoll(const RollSettings& settings, platform::Pacer& pacer, StopPoll& stop,
                RollRing& ring, const RollSink& sink, RollCounters& counters,
                const std::function<void()>& onBlock, RollRing* wide = nullptr);

// The roll on a thread of its own, with the port taken from the capture
// thread for as long as it runs (as a tool takes it). The capture thread
// must be idle or stopped; sweeps wait until the roll has ended.
class RollCapture {
  public:
    struct Callbacks {
        RollSink sink;                      // may be empty
        std::function<void()> onBlock;      // roll thread, after each block
        std::function<void(RollEnd)> onEnd; // roll thread, as it ends
    };
    RollCapture(CScopeDoc& doc, std::shared_ptr<platform::Pacer> pacer, RollSettings settings,
                Callbacks callbacks);
    ~RollCapture(); // Stop()
    RollCapture(const RollCapture&) = delete;
    RollCapture& operator=(const RollCapture&) = delete;

    // Asks the roll to end and waits until it has; returns promptly.
    void Stop();
    // kRunning until the roll has ended, then why it did.
    RollEnd End() const { return m_end.load(std::memory_order_acquire); }
    // Once the roll has ended on kPortFailed: the port and the error, for the
    // user. Empty otherwise.
    std::string PortFailure() const {
        return End() == RollEnd::kPortFailed ? m_portFailure : std::string();
    }

    const RollRing& Ring() const { return m_ring; }
    // The two-byte samples of a high-resolution or peak-detect roll; null
    // for a Normal one.
    const RollRing* WideRing() const { return m_pWideRing.get(); }
    uint64_t Samples() const { return m_counters.samples.load(std::memory_order_relaxed); }
    // Runs of missed deadlines, and the samples filled in their places.
    uint64_t Gaps() const { return m_counters.gaps.Gaps(); }
    uint64_t Missed() const { return m_counters.gaps.Missed(); }
    const RollGapLog& GapLog() const { return m_counters.gaps; }
    const RollSettings& Settings() const { return m_settings; }

  private:
    void ThreadProc();

    // Taken on the thread that makes the roll and given back there when it
    // goes (a claim stops and restarts the capture thread, and its lock
    // belongs to the thread that took it); the roll's thread only uses it.
    PortClaim m_claim;
    std::shared_ptr<platform::Pacer> m_pPacer;
    RollSettings m_settings;
    Callbacks m_callbacks;
    RollRing m_ring;
    std::unique_ptr<RollRing> m_pWideRing;
    RollCounters m_counters;
    platform::EventHandle m_hStopEvent;
    std::string m_portFailure; // written before m_end, read after it
    std::atomic<RollEnd> m_end{RollEnd::kRunning};
    std::thread m_thread;
};
