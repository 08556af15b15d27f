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

#include "acquisition/capture.h"
#include "acquisition/roll_gaps.h"
#include "acquisition/roll_ring.h"
#include "acquisition/stop_poll.h"
#include "platform/pacer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>

class CScopeDoc;

struct RollSettings {
    uint32_t rateHz = 1000;   // conversions per second, at least 1
    uint16_t waitCycles = 1;  // W, as for a sweep
    uint64_t sampleLimit = 0; // ends after this many; 0: until stopped
};

// kPortFailed: a request to the port failed (a card unplugged, its driver
// gone), as a sweep ends on one.
enum class RollEnd { kRunning, kStopped, kLimitReached, kSinkRefused, kPortFailed };

struct RollCounters {
    std::atomic<uint64_t> samples{0}; // converted and filled alike
    RollGapLog gaps;                  // the filled runs among them
};

// Takes each block; false ends the roll (a recording that has stopped).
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
// is blamed for it.
RollEnd RunRoll(const RollSettings& settings, platform::Pacer& pacer, StopPoll& stop,
                RollRing& ring, const RollSink& sink, RollCounters& counters,
                const std::function<void()>& onBlock);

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
    RollCounters m_counters;
    platform::EventHandle m_hStopEvent;
    std::string m_portFailure; // written before m_end, read after it
    std::atomic<RollEnd> m_end{RollEnd::kRunning};
    std::thread m_thread;
};
