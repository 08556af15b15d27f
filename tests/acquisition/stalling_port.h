#pragma once
// A busy machine on the virtual clock: forwards every access to the
// simulated converter and, before chosen accesses (or chosen reads of the
// data lines, one a conversion), lets the converter's clock jump on, as when
// the processor was taken away.

#include "platform/bus_clock.h"
#include "platform/port_backend.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class StallingPort final : public platform::PortBackend {
  public:
    StallingPort(platform::PortBackend& converter, platform::VirtualBusClock& clock)
        : m_converter(converter), m_clock(clock) {}
    uint8_t In(uint16_t address) override {
        for (const auto& [at, ns] : m_readStalls)
            if (at == m_nReads)
                m_clock.AdvanceTo(m_clock.Elapsed() + ns);
        ++m_nReads;
        BeforeAccess();
        return m_converter.In(address);
    }
    void Out(uint16_t address, uint8_t value) override {
        BeforeAccess();
        m_converter.Out(address, value);
    }
    void Resume() override { m_converter.Resume(); }
    // Before the access numbered at (counted from 0), the clock stands still for ns.
    void StallAt(uint64_t at, int64_t ns) { m_stalls.emplace_back(at, ns); }
    // Before the read numbered at (counted from 0), the clock stands still for ns.
    void StallAtRead(uint64_t at, int64_t ns) { m_readStalls.emplace_back(at, ns); }
    // Runs before the access numbered at.
    void WatchAt(uint64_t at, std::function<void()> watch) {
        m_watches.emplace_back(at, std::move(watch));
    }
    uint64_t Accesses() const { return m_nAccesses; }

  private:
    void BeforeAccess() {
        for (const auto& [at, ns] : m_stalls)
            if (at == m_nAccesses)
                m_clock.AdvanceTo(m_clock.Elapsed() + ns);
        for (const auto& [at, watch] : m_watches)
            if (at == m_nAccesses)
                watch();
        ++m_nAccesses;
    }
    platform::PortBackend& m_converter;
    platform::VirtualBusClock& m_clock;
    std::vector<std::pair<uint64_t, int64_t>> m_stalls;
    std::vector<std::pair<uint64_t, int64_t>> m_readStalls;
    std::vector<std::pair<uint64_t, std::function<void()>>> m_watches;
    uint64_t m_nAccesses = 0;
    uint64_t m_nReads = 0;
};
