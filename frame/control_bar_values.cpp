/*
 * Turns slider positions into scale factors, formats the read-out texts and interprets what is
 * typed in the sample-buffer field. The functions work on their arguments alone; the three globals
 * are only defined here.
 */
#include "frame/control_bar_values.h"

#include "acquisition/readout_format.h"

#include <cctype>
#include <climits>
#include <cstdio>

float g_fLastTimeBase = 0.0f;
std::string g_strSampleBuffer;
int32_t g_nSampleCountEntry = 0;

// The position must not be 0, which the slider's minimum of 1 ensures. Position 50 gives 1 pixel
// per sample, position 2000 gives 0.025.
float TimeBaseForPosition(int position) {
    return 50.0f / static_cast<float>(position);
}
float YCorrectionForPosition(int position) {
    return static_cast<float>(position) * 0.1f;
}
float InputCorrectionForPosition(int position) {
    return static_cast<float>(position) * 0.02f;
}

std::string FormatTimePerPixel(float samplePeriod, float timeBase) {
    return FormatReadout("%.2f \u00B5s/pixel", static_cast<double>(samplePeriod / timeBase));
}

std::string FormatMillivoltsPerPixel(float inputCorrection, float yCorrection) {
    // The range of 5000 mV is spread over 256 converter steps: with both factors at 1 that is 5000
    // / 256, shown as 19.53 mV/pixel.
    const float millivolts = (inputCorrection * 5000.0f) / (yCorrection * 256.0f);
    return FormatReadout("%.2f mV/pixel", static_cast<double>(millivolts));
}

std::string FormatMaxInput(float inputCorrection) {
    return FormatReadout("max input:%.1fV", static_cast<double>(inputCorrection * 5.0f));
}

std::string FormatSamplingPeriod(float samplePeriod) {
    return FormatReadout("%.2f", static_cast<double>(samplePeriod));
}

std::string FormatSampleCount(long count) {
    char text[24];
    // The bare point means precision zero, with which printf writes no digits for the value 0.
    std::snprintf(text, sizeof text, "%.ld", count);
    return text;
}

long ParseLeadingNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const int digit = text[i] - '0';
        // Tested before multiplying, so the signed value cannot overflow. With a 32-bit long,
        // 214748364 may still take a 7, but an 8 returns the limit.
        if (value > (LONG_MAX - digit) / 10)
            return negative ? LONG_MIN : LONG_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

std::optional<std::string> CappedSampleBufferText(const std::string& text) {
    if (ParseLeadingNumber(text) > kMaxSampleCountEntry)
        return std::string("1000000");
    return std::nullopt;
}

std::optional<uint32_t> SampleCountFromEntry(long entry) {
    if (entry < 0)
        return std::nullopt;
    return static_cast<uint32_t>(entry > kMaxSampleCountEntry ? kMaxSampleCountEntry : entry);
}
