#pragma once
// What a run of converter codes looks like from afar: its first and last code
// and the range between. A trace draws every pixel column that holds many
// samples from these four values alone; a long recording is drawn the same
// way, a column at a time.

#include <cstdint>
#include <span>

struct CodeSummary {
    uint8_t first = 0;
    uint8_t lowest = 0;
    uint8_t highest = 0;
    uint8_t last = 0;
};

// The summary of a run of at least one code. A plain loop the compiler turns
// into vector minimum and maximum instructions.
CodeSummary SummarizeCodes(std::span<const uint8_t> codes);
