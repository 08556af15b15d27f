#pragma once
// The trigger searches that decide when a sweep begins. Both give up after a
// fixed count, and the sweep is then taken untriggered.

#include "acquisition/stop_poll.h"
#include "acquisition/sweep_settings.h"
#include "acquisition/trigger_robustness.h"

#include <cstdint>

enum class SearchEnd { kFired, kExhausted, kStopped };

// Trigger mode 1: a rising crossing of the level in the converter codes, at
// most 3 x N conversions after a settling run. Falling slope never fires here
// (the view aligns on the falling crossing in the captured sweep).
SearchEnd SoftwareTriggerSearch(const SweepSettings& settings, StopPoll& stop);

// The newest conversions of a search, kept for the part of the sweep before
// the trigger point: a ring over the capture buffer's first `size` bytes.
class PreTriggerRing {
  public:
    PreTriggerRing(uint8_t* data, uint32_t size) : m_pData(data), m_nSize(size) {}
    void Push(uint8_t code) {
        if (m_nSize == 0)
            return;
        m_pData[m_nNext] = code;
        if (++m_nNext == m_nSize)
            m_nNext = 0;
        if (m_nFilled < m_nSize)
            ++m_nFilled;
    }
    bool Full() const { return m_nFilled == m_nSize; }
    // Puts what the ring keeps in order, oldest first, at the buffer's start.
    void Unroll();

  private:
    uint8_t* m_pData;
    uint32_t m_nSize;
    uint32_t m_nNext = 0;
    uint32_t m_nFilled = 0;
};

// Trigger mode 1 with hysteresis, holdoff or a position (settings.robustness
// not plain): a crossing of the level on the chosen slope (rising as above;
// falling its mirror image, here fired too, so the crossing lands where the
// position puts it), accepted only once the signal is armed, the holdoff has
// passed since the previous trigger (history, which this search updates)
// and the ring holds its samples. Every conversion goes into the ring. At
// most 3 x N conversions, as the plain search.
SearchEnd RobustSoftwareTriggerSearch(const SweepSettings& settings, StopPoll& stop,
                                      PreTriggerRing& ring, TriggerHistory& history);

// Trigger mode 2: a low-to-high change of ACK between two status polls, at
// most 9 x (W + 1) x N polls (an unsigned 32-bit product). Writes nothing.
SearchEnd HardwareTriggerSearch(const SweepSettings& settings, StopPoll& stop);

// The threshold in converter codes: the level over the Y scale, in double.
double TriggerThreshold(const SweepSettings& settings);
