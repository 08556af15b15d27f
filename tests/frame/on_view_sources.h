#pragma once
// Sources of what is on view, for tests of the roll and of recordings.
//
// GatedPacer: a roll's clock: the simulated converter's virtual clock, held at
// a gate the test opens step by step, so the roll takes exactly the samples
// due before it and waits there. Open it for good before the roll is
// stopped: a roll waiting at the gate does not look at its stop request.

#include "platform/pacer.h"
#include "storage/wav_writer.h"

#include <climits>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class GatedPacer final : public platform::Pacer {
  public:
    explicit GatedPacer(std::shared_ptr<platform::VirtualBusClock> clock)
        : m_pClock(std::move(clock)), m_nStartNs(m_pClock->Elapsed()) {}
    int64_t NowNs() override { return m_pClock->Elapsed(); }
    void WaitUntil(int64_t deadlineNs) override {
        Gate(deadlineNs);
        m_pClock->AdvanceTo(deadlineNs);
    }
    int64_t PaceTo(int64_t deadlineNs, int64_t maxWaitNs) override {
        const int64_t lateness = m_pClock->Elapsed() - deadlineNs;
        if (lateness < 0 && -lateness <= maxWaitNs)
            WaitUntil(deadlineNs);
        return lateness;
    }
    // Lets the roll go on to seconds after its start (negative: for good).
    void OpenTo(double seconds) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_nGateNs = seconds < 0 ? INT64_MAX : m_nStartNs + static_cast<int64_t>(seconds * 1e9);
        m_opened.notify_all();
    }

  private:
    void Gate(int64_t deadlineNs) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_opened.wait(lock, [&] { return deadlineNs <= m_nGateNs; });
    }
    std::shared_ptr<platform::VirtualBusClock> m_pClock;
    const int64_t m_nStartNs;
    std::mutex m_mutex;
    std::condition_variable m_opened;
    int64_t m_nGateNs = 0;
};

// A 1 kHz square wave at 10,000/s between codes 40 and 200, as the
// calibrator gives it; sample i of it.
inline uint8_t CalibratorCode(uint64_t i) {
    return i % 10 < 5 ? 200 : 40;
}

// count samples code(i) written to path as one of our recordings at
// 10,000/s (5 V full scale); false with *error set when it could not be
// written.
inline bool WriteCalibratorWav(const std::string& path, uint64_t count, std::string* error,
                               uint8_t (*code)(uint64_t) = CalibratorCode) {
    storage::WavInfo info;
    info.sampleRate = 10'000;
    info.voltsPerCode = 5.0 / 256.0;
    auto writer = storage::WavWriter::Start(path, info, {}, error);
    if (!writer)
        return false;
    std::vector<uint8_t> block(count);
    for (uint64_t i = 0; i < count; ++i)
        block[i] = code(i);
    // The queue is bounded: a full one is tried again.
    while (!writer->Append(block))
        if (writer->Stopped())
            break;
    writer->Finish();
    *error = writer->Message();
    return writer->SamplesWritten() == count;
}
