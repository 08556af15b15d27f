#pragma once
// What the SCPI commands act on: the oscilloscope, as seen from the command
// table. The program's implementation goes through the main window's own
// commands; tests put a plain fake behind it.

#include "analysis/measurement_statistics.h"
#include "analysis/measurements.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace scpi {

enum class TriggerMode { kOff = 0, kSoftware = 1, kHardware = 2 };
enum class TriggerSlope { kFalling = 0, kRising = 1 };

// How to turn the waveform's bytes into time and volts: sample i lies at
// i x xIncrement seconds and code c means yOrigin + c x yIncrement volts.
struct WaveformPreamble {
    uint32_t points = 0;
    double xIncrement = 0.0; // s per sample
    double yIncrement = 0.0; // V per converter code
    double yOrigin = 0.0;    // V at code 0
};

// 16-bit waveform values per converter code (8.8 fixed point).
inline constexpr double kWordsPerCode = 256.0;

// The time axis as measured, and whether the last sweep kept to it.
struct SweepTimingReport {
    double samplePeriod = 0.0; // s per sample, from the speed measurement
    bool doubtful = false;     // the last sweep's duration differed from N periods by more than 2 %
};

// What a command that changes the instrument gives back: empty when done,
// otherwise why the window refused it (a dialog is open, the setting does
// not apply in the present mode).
using Refusal = std::string;

class Instrument {
  public:
    virtual ~Instrument() = default;

    virtual std::string Version() const = 0;
    // The "default" button's settings, then hold.
    virtual Refusal Reset() = 0;

    virtual Refusal Run() = 0;
    virtual Refusal Stop() = 0;
    // One record. Until it is on view, SingleInProgress() is true.
    virtual Refusal Single() = 0;
    virtual bool SingleInProgress() const = 0;
    // Why the record last asked for with Single() did not come (the sweep was
    // empty, the port was taken or failed), once it is known, and only once;
    // empty when it came, is still awaited, or was told already. An
    // instrument whose records always come keeps this default.
    virtual std::string TakeDroppedRecord() { return {}; }

    virtual TriggerMode GetTriggerMode() const = 0;
    virtual Refusal SetTriggerMode(TriggerMode mode) = 0;
    virtual TriggerSlope GetTriggerSlope() const = 0;
    virtual Refusal SetTriggerSlope(TriggerSlope slope) = 0;
    virtual double GetTriggerLevel() const = 0; // V at the probe
    // The levels the converter can see: 0 V to its full scale.
    virtual double MaxTriggerLevel() const = 0;
    virtual Refusal SetTriggerLevel(double volts) = 0;
    // The noise reject in volts at the probe, the holdoff in seconds and the
    // part of the sweep before the trigger point in percent; the ranges are
    // the session's to check (0 to full scale, 0 to 10 s, 0 to 90 %).
    virtual double GetTriggerHysteresis() const = 0;
    virtual Refusal SetTriggerHysteresis(double volts) = 0;
    virtual double GetTriggerHoldoff() const = 0;
    virtual Refusal SetTriggerHoldoff(double seconds) = 0;
    virtual int GetTriggerPosition() const = 0;
    virtual Refusal SetTriggerPosition(int percent) = 0;
    // The level to the middle of the sweep on view.
    virtual Refusal SetTriggerLevelToMiddle() = 0;
    // Autoset: time base, Y base and trigger from the sweep on view.
    virtual Refusal Autoscale() = 0;

    // The acquisition type: 0 normal, 1 average, 2 high resolution, 3 peak
    // detect; its count (sweeps averaged, or conversions per sample).
    virtual int GetAcquireType() const = 0;
    virtual Refusal SetAcquireType(int type) = 0;
    virtual uint32_t GetAcquireCount() const = 0;
    virtual Refusal SetAcquireCount(uint32_t count) = 0;

    virtual uint32_t GetPoints() const = 0;
    virtual uint32_t MaxPoints() const = 0;
    virtual Refusal SetPoints(uint32_t points) = 0;
    virtual double SampleRate() const = 0; // Hz

    // The sweep on view.
    virtual WaveformPreamble Preamble() const = 0;
    virtual std::vector<uint8_t> WaveformCodes() const = 0;
    // The same samples as 16-bit fixed point, 256 to a converter code, so a
    // processed sweep (average, high resolution, the middle of peak detect's
    // pairs) keeps eight more bits. An instrument with only codes widens them.
    virtual std::vector<uint16_t> WaveformWords() const {
        const std::vector<uint8_t> codes = WaveformCodes();
        std::vector<uint16_t> words(codes.size());
        for (std::size_t i = 0; i < codes.size(); ++i)
            words[i] = static_cast<uint16_t>(codes[i] << 8);
        return words;
    }
    virtual analysis::SweepMeasurements Measure() const = 0;
    // The statistics of every measurement over the sweeps since the last
    // reset, and "Reset statistics".
    virtual analysis::MeasurementStatistics Statistics() const = 0;
    virtual Refusal ResetStatistics() = 0;

    // Which signal source is live, in the words the window uses.
    virtual std::string SourceDescription() const = 0;

    // The speed measurement again (the period of the time axis).
    virtual Refusal MeasureSpeed() = 0;
    virtual SweepTimingReport Timing() const = 0;

    // Protocol decoding of the sweep on view: the decoder stack, each stage
    // "NAME[:option=value,...]", the first reading the thresholded trace;
    // none turns decoding off. A refusal carries the decoder library's words.
    virtual Refusal SetDecode(const std::vector<std::string>& stages) = 0;
    virtual std::vector<std::string> GetDecode() const = 0;
    // The decoded rows of the sweep on view as CSV lines (header first);
    // empty with why when decoding is off or the library refused.
    virtual std::string DecodedCsv(std::string& why) = 0;
};

} // namespace scpi
