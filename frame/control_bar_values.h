#pragma once
// What the control bar derives from its sliders and fields, as plain
// functions: the scale factors of each slider position and the read-out texts.
// The window code only moves values between these and the controls.

#include <cstdint>
#include <optional>
#include <string>

// The control bar's process-wide state beside the slider positions.
extern float g_fLastTimeBase;         // last time base the time-base handler saw
extern std::string g_strSampleBuffer; // text of the "Sample buffer" field
extern int32_t g_nSampleCountEntry;   // last number parsed from that field

inline constexpr int kTimeBaseMin = 1, kTimeBaseMax = 2000, kTimeBaseDefault = 50;
// While a recording is on view the slider reaches further, until the whole
// file fits on screen (kept as 2000 in the configuration).
inline constexpr int kTimeBaseMaxForRecordings = 1'000'000'000;
inline constexpr int kYBaseMin = 1, kYBaseMax = 100, kYBaseDefault = 10;
inline constexpr int kCorrectionMin = 2, kCorrectionMax = 250, kCorrectionDefault = 50;
inline constexpr long kMaxSampleCountEntry = 1'000'000;

// Pixels per sample, pixels per converter step, input range factor.
float TimeBaseForPosition(int position);
float YCorrectionForPosition(int position);
float InputCorrectionForPosition(int position);

std::string FormatTimePerPixel(float samplePeriod, float timeBase);             // "%.2f µs/pixel"
std::string FormatMillivoltsPerPixel(float inputCorrection, float yCorrection); // "%.2f mV/pixel"
std::string FormatMaxInput(float inputCorrection);                              // "max input:%.1fV"
std::string FormatSamplingPeriod(float samplePeriod);                           // "%.2f"
std::string FormatSampleCount(long count); // "%.d": empty for 0

// The leading number of a text as the C library's atol reads it (blanks, a
// sign, digits; 0 when there is none), saturated instead of overflowing.
long ParseLeadingNumber(const std::string& text);
// While the field is typed in: the text that replaces one whose number is
// above 1,000,000, or nothing when the text may stay.
std::optional<std::string> CappedSampleBufferText(const std::string& text);
// The sweep length an entry commits: a negative number is refused (nothing),
// anything else is taken, at most 1,000,000.
std::optional<uint32_t> SampleCountFromEntry(long entry);
