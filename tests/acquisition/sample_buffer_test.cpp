/*
 * Checks that a sample buffer takes up memory only where a sweep wrote, by asking the kernel which
 * pages are resident, and that unwritten bytes read as zero.
 */
#include "acquisition/sample_buffer.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// How many pages of [data, data + size) are backed by memory.
std::size_t ResidentPages(const uint8_t* data, std::size_t size) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // mincore accepts only a page-aligned start, so the range grows down to the page boundary; it
    // reports without touching the pages, so measuring makes none resident.
    const auto begin = reinterpret_cast<uintptr_t>(data) & ~(page - 1);
    const auto end = reinterpret_cast<uintptr_t>(data) + size;
    std::vector<unsigned char> resident((end - begin + page - 1) / page);
    // A failed query yields a count that no expectation below accepts, rather than passing as zero
    // pages.
    if (mincore(reinterpret_cast<void*>(begin), end - begin, resident.data()) != 0)
        return SIZE_MAX;
    std::size_t count = 0;
    // Only the lowest bit of each entry is defined.
    for (unsigned char r : resident)
        count += r & 1;
    return count;
}

TEST(SampleBuffer, HoldsTheLongestSweepAndTheTriggerLookAhead) {
    EXPECT_EQ(SampleBuffer::kCapacity, 1'000'000u);
    EXPECT_EQ(SampleBuffer::kSize, SampleBuffer::kCapacity + 5);
}

TEST(SampleBuffer, CostsOnlyThePagesASweepWrote) {
    SampleBuffer buffer;
    EXPECT_EQ(ResidentPages(buffer.Lock().data(), SampleBuffer::kSize), 0u);
    EXPECT_EQ(ResidentPages(buffer.CaptureBuffer(), SampleBuffer::kSize), 0u);

    constexpr std::size_t kSweep = 6000;
    std::memset(buffer.CaptureBuffer(), 0x80, kSweep);
    buffer.Publish(kSweep, 3.0f);
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, 6000 / 4096 + 2 allows 3: the two extra cover a partly filled page at
    // either end.
    EXPECT_LE(ResidentPages(buffer.Lock().data(), SampleBuffer::kSize), kSweep / page + 2);
    // Still zero after publishing: the written pages went to the reader's side, not copied.
    EXPECT_EQ(ResidentPages(buffer.CaptureBuffer(), SampleBuffer::kSize), 0u);
}

TEST(SampleBuffer, BytesNoSweepWroteReadAsZero) {
    // What the trigger alignment sees behind a sweep where no longer sweep
    // wrote before: 0, as in a buffer cleared at construction.
    SampleBuffer buffer;
    uint8_t* capture = buffer.CaptureBuffer();
    std::memset(capture, 200, 10);
    buffer.Publish(10, 3.0f);
    const auto samples = buffer.Lock();
    for (std::size_t i = 10; i < 10 + SampleBuffer::kLookAhead; ++i)
        EXPECT_EQ(samples[i], 0) << i;
    EXPECT_EQ(samples[SampleBuffer::kSize - 1], 0);
}

} // namespace
