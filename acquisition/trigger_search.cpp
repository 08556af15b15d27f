/*
 * Runs each trigger search as a loop body given to RunInChunks, which makes one conversion or
 * status poll per call and returns false to fire. ToSearchEnd translates how the loop ended, so
 * using up the limit is an ordinary result and not an error. The robust search also fills the
 * pre-trigger ring and carries the holdoff count on through the caller's history.
 */
#include "acquisition/trigger_search.h"

#include "acquisition/port.h"

#include <algorithm>

namespace {

// Above every converter code, so the first sample of a search never fires.
constexpr uint32_t kPreviousCodeSeed = 10000;

SearchEnd ToSearchEnd(LoopEnd end) {
    switch (end) {
    case LoopEnd::kBrokenOff:
        return SearchEnd::kFired;
    case LoopEnd::kStopped:
        return SearchEnd::kStopped;
    case LoopEnd::kFinished:
        break;
    }
    return SearchEnd::kExhausted;
}

} // namespace

double TriggerThreshold(const SweepSettings& settings) {
    return static_cast<double>(settings.nTriggerLevel) / static_cast<double>(settings.fYCorrection);
}

SearchEnd SoftwareTriggerSearch(const SweepSettings& settings, StopPoll& stop) {
    const uint16_t W = settings.nWaitCycles;
    const double T = TriggerThreshold(settings);
    const bool rising = settings.nTriggerSlope != 0;
    const uint32_t limit = 3u * settings.nSampleCount;
    uint32_t prev = kPreviousCodeSeed;
    SettleStrobe(W);
    // One conversion as ConvertSample makes it, except that the one that fires
    // skips its closing idle write: the sweep's settling run follows at once.
    const auto convertAndTest = [&](uint32_t) {
        for (uint16_t i = 0; i < W; ++i)
            PortOut(kControlPort, 0xFE);
        const uint32_t cur = PortIn(kDataPort); // an unsigned code, 0..255
        const double p = prev;
        const double c = cur;
        // With the threshold at 30, 28 followed by 31 fires. A previous code of exactly 30 fires
        // whatever comes next, since it meets both bounds.
        if (rising && p <= T && (c >= T || p >= T))
            return false;
        PortOut(kControlPort, 0xFF);
        prev = cur;
        return true;
    };
    // Port accesses per conversion: W idle writes, the read and the closing write.
    const uint32_t chunk = IterationsPerStopCheck(uint32_t{W} + 2);
    return ToSearchEnd(RunInChunks(limit, chunk, stop, convertAndTest));
}

void PreTriggerRing::Unroll() {
    // In a full ring the next slot to write holds the oldest code: a ring of 4 given 1 to 6 holds
    // 5 6 3 4 and becomes 3 4 5 6. Call it only when full, or unwritten bytes come to the front.
    std::rotate(m_pData, m_pData + m_nNext, m_pData + m_nSize);
    m_nNext = 0;
}

SearchEnd RobustSoftwareTriggerSearch(const SweepSettings& settings, StopPoll& stop,
                                      PreTriggerRing& ring, TriggerHistory& history) {
    const uint16_t W = settings.nWaitCycles;
    const double T = TriggerThreshold(settings);
    const bool rising = settings.nTriggerSlope != 0;
    const TriggerRobustness& robustness = settings.robustness;
    const uint32_t limit = 3u * settings.nSampleCount;
    TriggerArming arming(T, robustness.hysteresisCodes, rising);
    // A flag and not the high seed of the plain search, which would look like a falling crossing
    // on the first conversion.
    bool havePrevious = false; // the first conversion never fires
    double prev = 0.0;
    SettleStrobe(W);
    const auto convertAndTest = [&](uint32_t) {
        for (uint16_t i = 0; i < W; ++i)
            PortOut(kControlPort, 0xFE);
        const uint8_t code = PortIn(kDataPort);
        // Pushed before the test, so when the search fires the crossing conversion is the ring's
        // newest entry.
        ring.Push(code);
        history.Add(1);
        const double c = code;
        const bool crossed =
            rising ? prev <= T && (c >= T || prev >= T) : prev >= T && (c <= T || prev <= T);
        // A ring of size 0 counts as full at once, and a history still at its initial maximum
        // satisfies any holdoff.
        if (havePrevious && crossed && arming.Armed() && ring.Full() &&
            history.samplesSinceTrigger >= robustness.holdoffSamples) {
            history.samplesSinceTrigger = 0;
            return false;
        }
        PortOut(kControlPort, 0xFF);
        // Must follow the test: with level 30 and hysteresis 2, a rising jump to 33 would disarm
        // the trigger before its own crossing was judged.
        arming.See(c);
        prev = c;
        havePrevious = true;
        return true;
    };
    const uint32_t chunk = IterationsPerStopCheck(uint32_t{W} + 2);
    return ToSearchEnd(RunInChunks(limit, chunk, stop, convertAndTest));
}

SearchEnd HardwareTriggerSearch(const SweepSettings& settings, StopPoll& stop) {
    // With W = 1 and N = 1000 this allows 18,000 polls.
    const uint32_t limit = 9u * (uint32_t{settings.nWaitCycles} + 1u) * settings.nSampleCount;
    uint8_t prevAck = kAckMask; // nonzero: the first poll never fires
    const auto pollAck = [&](uint32_t) {
        const uint8_t ack = PortIn(kStatusPort) & kAckMask;
        // A line that is already high has to be seen low first.
        if (prevAck == 0 && ack != 0)
            return false;
        prevAck = ack;
        return true;
    };
    return ToSearchEnd(RunInChunks(limit, IterationsPerStopCheck(1), stop, pollAck));
}
