#include "storage/atomic_file.h"

#include <atomic>

namespace storage {
namespace {

// Set from a signal handler: only a lock-free atomic may be touched there.
std::atomic<bool> g_bWritesCancelled{false};
static_assert(std::atomic<bool>::is_always_lock_free);

} // namespace

void CancelAllWrites() noexcept {
    g_bWritesCancelled.store(true, std::memory_order_relaxed);
}

bool WritesCancelled() noexcept {
    return g_bWritesCancelled.load(std::memory_order_relaxed);
}

void AllowWritesAgain() noexcept {
    g_bWritesCancelled.store(false, std::memory_order_relaxed);
}

} // namespace storage
