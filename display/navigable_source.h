#pragma once
// A source longer than the sweep buffer that the view moves through: a
// recording. The view asks it for the samples it is about to show; the
// source puts them (and, for the outputs, at least a sweep's length around
// them) into the published buffer and says where the buffer begins in it.
// Without one, the view moves through the buffer's own drawn length.

#include "acquisition/roll_gaps.h"

#include <cstdint>
#include <vector>

class SummaryPyramid;

class NavigableSource {
  public:
    virtual ~NavigableSource() = default;
    // Samples in the whole source.
    virtual uint64_t Length() const = 0;
    // Makes samples first .. first + count - 1 (as many as the buffer holds)
    // the published ones and returns the source index of the buffer's first.
    virtual uint64_t Cover(uint64_t first, uint64_t count) = 0;
    // The overview of the whole source, once built; null until then.
    virtual const SummaryPyramid* Overview() const = 0;
    // The source's gaps (filled runs) that reach into samples from .. to - 1;
    // a source that never missed a deadline has none.
    virtual std::vector<SampleGap> GapsWithin(uint64_t /*from*/, uint64_t /*to*/) const {
        return {};
    }
};
