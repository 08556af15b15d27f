#include "acquisition/readout_format.h"

#include <cstdio>
#include <vector>

std::string FormatReadout(const char* format, double value) {
    char text[64];
    const int length = std::snprintf(text, sizeof text, format, value);
    if (length < 0)
        return {};
    if (static_cast<std::size_t>(length) < sizeof text)
        return std::string(text, static_cast<std::size_t>(length));
    // Huge values ("%.0f" of 1e300) need more room than any read-out box.
    std::vector<char> longer(static_cast<std::size_t>(length) + 1);
    std::snprintf(longer.data(), longer.size(), format, value);
    return std::string(longer.data(), static_cast<std::size_t>(length));
}
