#pragma once
// The published sweep's wide samples, writable for those on the
// user-interface thread that rewrite the published samples in place (the
// roll's newest samples, a recording's part on view), as they do its codes
// through the guard's data(). The capture thread writes only the other
// buffer and swaps the two under the lock the guard holds, so nothing else
// writes these while the guard lives; each such writer describes them anew
// with Relabel.

#include "acquisition/sample_buffer.h"

inline float* PublishedWide(const SampleBuffer::Guard& samples) {
    return const_cast<float*>(samples.wide());
}
