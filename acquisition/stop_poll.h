#pragma once
// How the sweep's loops notice a stop request without slowing down: they look
// at the stop event between chunks of iterations, a chunk being about as many
// port accesses as take a few milliseconds on a real bus.

#include "platform/event.h"

#include <algorithm>
#include <cstdint>

inline constexpr uint32_t kAccessesPerStopCheck = 8192;

inline uint32_t IterationsPerStopCheck(uint32_t accessesPerIteration) {
    return std::max<uint32_t>(1,
                              kAccessesPerStopCheck / std::max<uint32_t>(1, accessesPerIteration));
}

class StopPoll {
  public:
    explicit StopPoll(const platform::EventHandle& stopEvent) : m_hStopEvent(stopEvent) {}
    // Polls the stop event (an auto-reset event, so the poll consumes it);
    // once a stop has been seen the answer stays yes.
    bool Requested() {
        if (!m_bSeen)
            m_bSeen = platform::WaitForSingleObject(m_hStopEvent, 0) == platform::kWaitObject0;
        return m_bSeen;
    }

  private:
    const platform::EventHandle& m_hStopEvent;
    bool m_bSeen = false;
};

enum class LoopEnd { kFinished, kBrokenOff, kStopped };

// Runs step(i) for i = 0 .. count-1 until a step answers false (kBrokenOff);
// between chunks of `chunk` steps it looks for a stop (kStopped).
template <class Step>
LoopEnd RunInChunks(uint32_t count, uint32_t chunk, StopPoll& stop, Step&& step) {
    uint32_t i = 0;
    while (i < count) {
        const uint32_t end = i + std::min(chunk, count - i);
        for (; i < end; ++i)
            if (!step(i))
                return LoopEnd::kBrokenOff;
        if (i < count && stop.Requested())
            return LoopEnd::kStopped;
    }
    return LoopEnd::kFinished;
}
