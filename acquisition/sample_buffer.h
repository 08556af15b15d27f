#pragma once
// The sweep buffer, double-buffered: the capture thread fills a private buffer
// and publishes it when the sweep is complete, so a reader never sees half a
// sweep. The published buffer keeps the data of older sweeps past the current
// length, as the trigger alignment expects.
//
// Each buffer holds the longest sweep plus the few bytes the trigger
// alignment looks at past a sweep's end. Its pages come zero-filled from the
// system and take memory only once a sweep writes them, so a short sweep
// costs only what it holds, and a byte no sweep wrote reads as 0.

#include "acquisition/roll_gaps.h"
#include "platform/zeroed_pages.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class WideSamples : uint8_t { kNone, kValues, kPairs };

// How the samples in the buffer are to be read, published with them by
// whatever is on view: the live sweep, the roll or a recording (see
// on_view.h). A mode describes its own samples and never writes the live
// settings.
struct OnViewDescription {
    uint32_t first = 0;          // where the described samples begin in the buffer
    uint32_t count = 0;          // how many there are
    float samplePeriodUs = 0.0f; // microseconds per sample
    // Volts per code fixed by the source (a recording's file). Empty: the
    // live input correction scales them (the live sweep, the roll).
    std::optional<double> voltsPerCode;
    // The first sample's index in its source: the position in a recording,
    // the samples the roll took before the first on view.
    uint64_t sourceStart = 0;
    uint8_t bits = 8; // width of a sample: 8-bit converter codes, 16 for processed sweeps
    // Processed sweeps (average, high resolution, peak detect) also carry
    // their wider samples: one float per sample, or a low and a high per
    // sample (peak detect). The bytes then hold the same samples rounded.
    WideSamples wide = WideSamples::kNone;
    // The trigger lines the samples up and its marker is drawn: sweeps
    // taken on the trigger, not a roll or a recording.
    bool triggerApplies = true;
    // How many samples the view draws from the buffer's start. Empty: the
    // live sweep length, as a live sweep is drawn.
    std::optional<uint32_t> drawnLength;
    // The runs of late conversions filled with the last good code among
    // them (the roll's, a recording's), by index in the source; the view
    // marks each.
    std::vector<SampleGap> gaps;
};

// A live sweep of count samples at samplePeriodUs: scaled by the live input
// correction, lined up by the live trigger, drawn at the live sweep length.
OnViewDescription LiveSweepDescription(uint32_t count, float samplePeriodUs);

// How a sweep began: without a search (trigger off), on the edge its search
// found, or untriggered after its search ran out of conversions or polls.
enum class SweepTrigger : uint8_t { kFreeRunning, kFired, kGaveUp };

class SampleBuffer {
  public:
    // The longest sweep: the "Sample buffer" field's limit.
    static constexpr std::size_t kCapacity = 1'000'000;
    // The falling-edge confirmation reads up to five samples past a crossing.
    static constexpr std::size_t kLookAhead = 5;
    // Bytes a reader may address: a sweep and what lies behind it.
    static constexpr std::size_t kSize = kCapacity + kLookAhead;

    SampleBuffer();
    SampleBuffer(const SampleBuffer&) = delete;
    SampleBuffer& operator=(const SampleBuffer&) = delete;

    // The published sweep, locked for as long as the guard lives. The
    // user-interface thread reads it to paint and writes it for the demo signal.
    class Guard {
      public:
        uint8_t* data() const { return m_data; }
        // The published sweep's wide samples (see OnViewDescription::wide):
        // kCapacity pairs of floats; meaningful only where the description says so.
        const float* wide() const { return m_wide; }
        uint8_t& operator[](std::size_t i) const { return m_data[i]; }
        // The length the published sweep was captured with, and how many
        // sweeps have been published so far (0: none yet, the demo data).
        uint32_t count() const { return m_description.count; }
        uint64_t generation() const { return m_nGeneration; }
        // Where the described samples begin (0 but for a roll still filling)
        // and whether anything describes the buffer yet: false while it
        // holds only the demo data, which a published sweep or relabelled
        // samples replace.
        uint32_t first() const { return m_description.first; }
        bool described() const { return m_bDescribed; }
        // A sweep is being captured and has not been published: read in one
        // step with the generation, whoever waits for the next sweep knows
        // whether the one under way is it.
        bool capturing() const { return m_bCapturing; }
        // How many sweeps asked for will publish nothing (cut short by a
        // claim of the port, ended by a failed port, empty): whoever waits
        // for a particular sweep learns from a change that it is not coming.
        uint64_t dropped() const { return m_nDropped; }
        // Why the last of them was dropped, in words for a user ("the sweep
        // is empty"); valid while the guard lives.
        std::string_view dropReason() const { return *m_pDropReason; }
        // Microseconds per sample the published sweep was taken with.
        float samplePeriod() const { return m_description.samplePeriodUs; }
        // Everything the samples' source says about them.
        const OnViewDescription& description() const { return m_description; }
        SweepTrigger trigger() const { return m_trigger; }

      private:
        friend class SampleBuffer;
        // The lock is taken before the published pointer is read: a swap
        // between the two would hand out the buffer being captured into.
        Guard(std::mutex& mutex, const SampleBuffer& buffer)
            : m_lock(mutex), m_data(buffer.m_front.get()),
              m_wide(reinterpret_cast<const float*>(buffer.m_frontWide.get())),
              m_description(buffer.m_description), m_nGeneration(buffer.m_nGeneration),
              m_trigger(buffer.m_trigger), m_bDescribed(buffer.m_bDescribed),
              m_bCapturing(buffer.m_bCapturing), m_nDropped(buffer.m_nDropped),
              m_pDropReason(&buffer.m_dropReason) {}
        std::unique_lock<std::mutex> m_lock;
        uint8_t* m_data;
        const float* m_wide;
        OnViewDescription m_description;
        uint64_t m_nGeneration;
        SweepTrigger m_trigger;
        bool m_bDescribed;
        bool m_bCapturing;
        uint64_t m_nDropped;
        const std::string* m_pDropReason;
    };
    Guard Lock();

    // Capture thread only: the buffer the next sweep is written into.
    uint8_t* CaptureBuffer() { return m_back.get(); }
    // Capture thread only: where a processed sweep's wide samples go.
    float* CaptureWide() { return reinterpret_cast<float*>(m_backWide.get()); }
    // Capture thread only: the finished sweep of count samples, taken at
    // samplePeriod microseconds per sample, becomes the published one, with
    // its wide samples when it has them.
    void Publish(uint32_t count, float samplePeriod, WideSamples wide = WideSamples::kNone);
    // Capture thread: a sweep begins, or ends without being published (cut
    // short, failed, empty); Publish ends it too. The thread that claims the
    // port drops whatever sweep was asked for; why says so for whoever waited.
    void CaptureStarted();
    void CaptureDropped(std::string_view why);

    // User-interface thread, holding the lock through held: the published
    // samples were rewritten in place (the roll's newest samples, the part of
    // a recording on view), so they are described anew by what put them
    // there; no trigger found them.
    void Relabel(const Guard& held, const OnViewDescription& description);

    // Capture thread only: how the sweep being captured began; the next
    // Publish hands it out with the sweep.
    void SetCaptureTrigger(SweepTrigger trigger) { m_captureTrigger = trigger; }
    // Capture thread: a trigger search begins or ends. Any thread: how long
    // the search under way has run, nothing when none is.
    void SearchStarted();
    void SearchEnded();
    std::optional<std::chrono::steady_clock::duration> SearchRunningFor() const;

  private:
    std::mutex m_mutex;
    platform::ZeroedPages m_front;
    platform::ZeroedPages m_back;
    platform::ZeroedPages m_frontWide; // 2 x kCapacity floats each
    platform::ZeroedPages m_backWide;
    OnViewDescription m_description;
    bool m_bDescribed = false;
    bool m_bCapturing = false;
    uint64_t m_nDropped = 0;
    std::string m_dropReason;
    uint64_t m_nGeneration = 0;
    SweepTrigger m_trigger = SweepTrigger::kFreeRunning;
    SweepTrigger m_captureTrigger = SweepTrigger::kFreeRunning;
    // Steady-clock ticks at the start of the search under way, or kNoSearch.
    static constexpr int64_t kNoSearch = INT64_MIN;
    std::atomic<int64_t> m_nSearchSince{kNoSearch};
};
