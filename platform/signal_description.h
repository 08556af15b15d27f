#pragma once
// What the simulated converter's input carries, as the user writes it:
//
//   calibrator                                  the 1 kHz calibrator (the default)
//   sine:freq=HZ,vpp=V,offset=V                 offset is the middle of the swing
//   square:freq=HZ,vpp=V,offset=V,duty=PERCENT  high for duty % of each period
//   triangle:freq=HZ,vpp=V,offset=V             rising from the low peak at 0
//   uart:text=TEXT,baud=N,vpp=V,offset=V        8N1, idle high at vpp + offset
//   wav:FILE                                    a recording, looped at its own rate
//
// and noise=V (RMS, Gaussian) and seed=N after any of them. Every key may be
// left out (uart's text and wav's file excepted) and takes its default. A
// text or a file name may hold commas: a comma ends a value only where a key
// of that signal and "=" follow it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class SignalKind { kCalibrator, kSine, kSquare, kTriangle, kUart, kWav };

struct SignalDescription {
    SignalKind kind = SignalKind::kCalibrator;
    double freqHz = 1000.0;
    double vpp = 4.0;             // volts from the low to the high peak
    double offsetVolts = 2.5;     // waves: the middle; uart: the low level
    double dutyPercent = 50.0;    // square only
    std::string text;             // uart: the bytes sent, as they stand
    uint32_t baud = 9600;         // uart
    std::string file;             // wav
    double noiseRms = 0.0;        // volts RMS of Gaussian noise added; 0: none
    std::optional<uint64_t> seed; // the noise's start; none: a new one each run

    bool operator==(const SignalDescription&) const = default;
};

// The defaults of a kind: a uart line swings 0 to 3.3 V, a wave 0.5 to 4.5 V.
SignalDescription DefaultSignal(SignalKind kind);

// The description read from text; nullopt with *why naming the bad part
// ("freq wants a number above 0, not \"abc\"").
std::optional<SignalDescription> ParseSignalDescription(std::string_view text,
                                                        std::string* why = nullptr);

// The description written back in full, so that ParseSignalDescription reads the
// same one again: "calibrator", "sine:freq=1000,vpp=4,offset=2.5", ...
std::string SignalDescriptionText(const SignalDescription& described);

// The kind's word as the text starts with it: "calibrator", "sine", ...
std::string_view SignalKindName(SignalKind kind);

} // namespace platform
