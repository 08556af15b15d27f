#pragma once
// Memory straight from the operating system, zero-filled by it and backed by
// pages only where it is written: a large buffer costs what it holds, and a
// byte nobody wrote reads as 0 without being touched.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

struct ZeroedPagesRelease {
    std::size_t size = 0;
    void operator()(uint8_t* pages) const;
};
using ZeroedPages = std::unique_ptr<uint8_t[], ZeroedPagesRelease>;

// Throws std::bad_alloc when the system refuses.
ZeroedPages AllocateZeroedPages(std::size_t size);

} // namespace platform
