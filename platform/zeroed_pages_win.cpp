#include "platform/zeroed_pages.h"

#include <new>
#include <windows.h>

namespace platform {

ZeroedPages AllocateZeroedPages(std::size_t size) {
    // Committed pages are zero-filled on their first access and take memory
    // only from then on.
    void* pages = ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!pages)
        throw std::bad_alloc();
    return ZeroedPages(static_cast<uint8_t*>(pages), ZeroedPagesRelease{size});
}

void ZeroedPagesRelease::operator()(uint8_t* pages) const {
    if (pages)
        ::VirtualFree(pages, 0, MEM_RELEASE);
}

} // namespace platform
