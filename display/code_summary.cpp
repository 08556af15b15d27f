/*
 * Reduces a run of codes to four values in one pass; the first and last are read unconditionally,
 * so the span must not be empty.
 */
#include "display/code_summary.h"

CodeSummary SummarizeCodes(std::span<const uint8_t> codes) {
    const uint8_t* s = codes.data();
    const std::size_t n = codes.size();
    // Two independent accumulators, no early exit: the loop vectorises.
    uint8_t lowest = s[0];
    uint8_t highest = s[0];
    for (std::size_t i = 0; i < n; ++i) {
        const uint8_t code = s[i];
        lowest = code < lowest ? code : lowest;
        highest = code > highest ? code : highest;
    }
    return {s[0], lowest, highest, s[n - 1]};
}
