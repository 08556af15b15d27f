#pragma once
// How the sweep's loops notice a stop request without slowing down: they look
// at the stop event between chunks of iterations, a chunk being about as many
// port accesses as take a few milliseconds on a real bus.

#include "platform/event.h"
#include "platform/port_backend.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

inline constexpr uint32_t kAccessesPerStopCheck = 8192;

inline uint32_t IterationsPerStopCheck(uint32_t accessesPerIteration) {
    return std::max<uint32_t>(1,
                              kAccessesPerStopCheck / std::max<uint32_t>(1, accessesPerIteration));
}

class StopPoll {
  public:
    // port: where given, a failed access of it ends the loops as a stop does.
    explicit StopPoll(const platform::EventHandle& stopEvent, platform::PortBackend* port = nullptr)
        : m_hStopEvent(stopEvent), m_pPort(port) {}
    // Polls the stop event (an auto-reset event, so the poll consumes it) and
    // the port's failures; once either has been seen the answer stays yes.
    bool Requested() {
        if (!m_bSeen)
            m_bSeen = m_bStopSeen =
                platform::WaitForSingleObject(m_hStopEvent, 0) == platform::kWaitObject0;
        if (!m_bSeen && m_pPort)
            m_bSeen = !(m_portFailure = m_pPort->TakeFailure()).empty();
        return m_bSeen;
    }
    // Asks the port alone, as often as after every conversion: whether an
    // access failed since the last look. A failure seen stays seen, and is
    // what PortFailure() then answers.
    bool PortFailed() {
        if (!m_portFailure.empty())
            return true;
        if (!m_pPort)
            return false;
        std::string failure = m_pPort->TakeFailure();
        if (failure.empty())
            return false;
        m_portFailure = std::move(failure);
        m_bSeen = true;
        return true;
    }
    // False when PortFailed() cannot answer yes (no port to ask, no failure
    // seen): a loop may then leave it out.
    bool MayFail() const { return m_pPort != nullptr || !m_portFailure.empty(); }
    // A stop request was seen (and consumed): the thread must leave.
    bool StopSeen() const { return m_bStopSeen; }
    // The port's failure that ended the loops, or one in their last chunk;
    // empty when none.
    std::string PortFailure() {
        if (m_portFailure.empty() && m_pPort)
            m_portFailure = m_pPort->TakeFailure();
        return m_portFailure;
    }

  private:
    const platform::EventHandle& m_hStopEvent;
    platform::PortBackend* m_pPort;
    std::string m_portFailure;
    bool m_bSeen = false;
    bool m_bStopSeen = false;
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
