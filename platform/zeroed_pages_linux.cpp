/*
 * Maps private anonymous memory and hands it out with its size in the deleter, because munmap
 * needs the length again. A size of 0 makes mmap fail and so throws.
 */
#include "platform/zeroed_pages.h"

#include <new>
#include <sys/mman.h>

namespace platform {

ZeroedPages AllocateZeroedPages(std::size_t size) {
    void* pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        throw std::bad_alloc();
    return ZeroedPages(static_cast<uint8_t*>(pages), ZeroedPagesRelease{size});
}

void ZeroedPagesRelease::operator()(uint8_t* pages) const {
    if (pages)
        ::munmap(pages, size);
}

} // namespace platform
