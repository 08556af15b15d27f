#include "storage/wav_writer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace storage {
namespace {

// The writer hands the file one block at a time; a write that fails is undone
// back to the last whole block.
constexpr std::size_t kMaxWrite = kWavWriteBlock;
// How long the writer sleeps when it is not woken: short against the queue.
constexpr auto kPollInterval = std::chrono::milliseconds(20);

std::string SecondsText(uint64_t samples, uint32_t rate) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f s", rate ? static_cast<double>(samples) / rate : 0.0);
    return text;
}

std::string CannotCreate(const std::filesystem::path& path, const std::string& reason) {
    return "Cannot create " + path.string() + ": " + reason;
}

} // namespace

std::unique_ptr<WavWriter> WavWriter::Start(const std::filesystem::path& path, const WavInfo& info,
                                            WavWriterOptions options, std::string* error) {
    IgnoreFileSizeSignal();
    std::string reason;
    std::unique_ptr<RecordingFile> file = CreateRecordingFile(path, &reason);
    const std::string header = BuildWavHeader(info, 0, false);
    if (file) {
        if (const int errorNumber = file->WriteAt(0, header.data(), header.size())) {
            reason = SystemErrorText(errorNumber);
            file.reset(); // removes the new file; an old one is as it was
        }
    }
    if (!file) {
        if (error)
            *error = CannotCreate(path, reason);
        return nullptr;
    }
    std::unique_ptr<WavWriter> writer(
        new WavWriter(path, info, std::move(options), std::move(file)));
    writer->m_thread = std::thread(&WavWriter::ThreadProc, writer.get());
    return writer;
}

WavWriter::WavWriter(std::filesystem::path path, const WavInfo& info, WavWriterOptions options,
                     std::unique_ptr<RecordingFile> file)
    : m_path(std::move(path)), m_info(info), m_nFrameBytes(std::max(1u, info.FrameBytes())),
      m_options(std::move(options)), m_pFile(std::move(file)), m_nDataOffset(WavDataOffset(info)),
      m_pQueue(std::make_unique<uint8_t[]>(std::max<std::size_t>(1, m_options.queueBytes))) {
    m_options.queueBytes = std::max<std::size_t>(1, m_options.queueBytes);
}

WavWriter::~WavWriter() {
    Finish();
}

bool WavWriter::Append(std::span<const uint8_t> codes) {
    if (Stopped())
        return false;
    // An empty block may carry no buffer at all: nothing to copy or wake for.
    if (codes.empty())
        return true;
    const uint64_t queued = m_nQueuedTotal.load(std::memory_order_relaxed);
    const uint64_t used = queued - m_nConsumedTotal.load(std::memory_order_acquire);
    const std::size_t capacity = m_options.queueBytes;
    if (codes.size() > capacity - used) {
        m_bOverflow.store(true, std::memory_order_release);
        m_bStopped.store(true, std::memory_order_release);
        m_wake.notify_one();
        return false;
    }
    const std::size_t at = static_cast<std::size_t>(queued % capacity);
    const std::size_t first = std::min(codes.size(), capacity - at);
    std::memcpy(m_pQueue.get() + at, codes.data(), first);
    std::memcpy(m_pQueue.get(), codes.data() + first, codes.size() - first);
    m_nQueuedTotal.store(queued + codes.size(), std::memory_order_release);
    // Woken early once a quarter of the queue waits; otherwise it polls.
    if (used + codes.size() >= capacity / 4)
        m_wake.notify_one();
    return true;
}

void WavWriter::Finish() {
    RequestFinish(nullptr);
    if (m_thread.joinable())
        m_thread.join();
}

void WavWriter::FinishInBackground(std::function<void()> onFinished) {
    RequestFinish(std::move(onFinished));
}

void WavWriter::RequestFinish(std::function<void()> onFinished) {
    if (m_bFinishRequested)
        return;
    m_bFinishRequested = true;
    {
        // Under the lock: the wake-up cannot fall between check and wait.
        std::lock_guard lock(m_mutex);
        m_onFinished = std::move(onFinished);
        m_bFinishing.store(true, std::memory_order_release);
    }
    m_wake.notify_one();
}

void WavWriter::SetGaps(std::vector<SampleGap> gaps) {
    std::lock_guard lock(m_mutex);
    m_gaps = std::move(gaps);
}

std::string WavWriter::Message() const {
    std::lock_guard lock(m_mutex);
    return m_message;
}

void WavWriter::ThreadProc() {
    auto lastHeader = std::chrono::steady_clock::now();
    bool ok = true;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, kPollInterval, [this] {
                return m_bFinishing.load(std::memory_order_acquire) ||
                       m_bOverflow.load(std::memory_order_acquire);
            });
        }
        const bool finishing = m_bFinishing.load(std::memory_order_acquire);
        const bool overflow = m_bOverflow.load(std::memory_order_acquire);
        ok = WriteQueued();
        if (!ok || finishing || overflow)
            break;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastHeader >= std::chrono::milliseconds(m_options.headerIntervalMs)) {
            lastHeader = now;
            if (!WriteHeader(false)) {
                ok = false;
                break;
            }
        }
    }
    if (ok && m_bOverflow.load(std::memory_order_acquire)) {
        std::lock_guard lock(m_mutex);
        m_message = "The recording to " + m_path.string() +
                    " stopped: the disk did not keep up with the samples. The file holds the "
                    "first " +
                    SecondsText(SamplesWritten(), m_info.sampleRate) + ".";
    }
    if (ok && WriteHeader(true) && !m_bInPlace)
        PutInPlace();
    m_pFile.reset();
    std::function<void()> onFinished;
    {
        std::lock_guard lock(m_mutex);
        onFinished = std::move(m_onFinished);
    }
    if (onFinished)
        onFinished();
}

// The recording takes the target's name once its header states samples that
// are on the disk (or, for one without samples, at its end).
bool WavWriter::PutInPlace() {
    if (SamplesWritten() > 0 && !WriteHeader(false))
        return false;
    if (const int error = m_pFile->PutInPlace()) {
        StopWithError(error);
        return false;
    }
    m_bInPlace = true;
    return true;
}

bool WavWriter::WriteQueued() {
    const std::size_t capacity = m_options.queueBytes;
    for (;;) {
        const uint64_t consumed = m_nConsumedTotal.load(std::memory_order_relaxed);
        const uint64_t available = m_nQueuedTotal.load(std::memory_order_acquire) - consumed;
        if (available == 0)
            return true;
        const std::size_t at = static_cast<std::size_t>(consumed % capacity);
        const std::size_t size =
            static_cast<std::size_t>(std::min<uint64_t>({available, capacity - at, kMaxWrite}));
        const uint64_t written = m_nWritten.load(std::memory_order_relaxed);
        const int error = m_pFile->WriteAt(m_nDataOffset + written, m_pQueue.get() + at, size);
        if (error != 0) {
            StopWithError(error);
            return false;
        }
        m_nWritten.store(written + size, std::memory_order_release);
        m_nConsumedTotal.store(consumed + size, std::memory_order_release);
        // The first block is on the disk: the recording has started.
        if (!m_bInPlace && !PutInPlace())
            return false;
    }
}

// Data first, then the sizes that cover it: a header never states more than
// the disk holds.
bool WavWriter::WriteHeader(bool final) {
    const uint64_t samples = SamplesWritten();
    const uint64_t bytes = BytesWritten();
    if (final && !WriteGaps(samples))
        return false;
    int error = m_pFile->Sync();
    const uint64_t riffSize = m_nDataOffset - 8 + bytes + m_nTrailerBytes;
    if (riffSize > m_options.rf64Threshold)
        m_bRf64 = true;
    const std::string header = BuildWavHeader(m_info, bytes, m_bRf64, m_nTrailerBytes);
    if (error == 0)
        error = m_pFile->WriteAt(0, header.data(), header.size());
    if (error == 0 && final)
        error = m_pFile->Sync();
    if (error != 0) {
        StopWithError(error);
        return false;
    }
    if (m_options.onHeaderUpdate)
        m_options.onHeaderUpdate(samples);
    return true;
}

// The gaps within the samples on the disk, after them; their counts go into
// the header written next.
bool WavWriter::WriteGaps(uint64_t samples) {
    std::vector<SampleGap> gaps;
    {
        std::lock_guard lock(m_mutex);
        gaps = m_gaps;
    }
    std::erase_if(gaps, [samples](const SampleGap& gap) { return gap.first >= samples; });
    m_info.gaps = gaps.size();
    m_info.missedSamples = 0;
    for (SampleGap& gap : gaps) {
        gap.count = std::min(gap.count, samples - gap.first);
        m_info.missedSamples += gap.count;
    }
    const uint64_t bytes = BytesWritten();
    const std::string trailer = BuildWavTrailer(gaps, bytes, m_info.sampleRate);
    if (trailer.empty())
        return true;
    if (const int error = m_pFile->WriteAt(m_nDataOffset + bytes, trailer.data(), trailer.size())) {
        StopWithError(error);
        return false;
    }
    m_nTrailerBytes = trailer.size();
    return true;
}

// Cuts the file back to the blocks written whole and states their size. A
// recording that never took the target's name has not started: its file goes
// (when the writer closes it) and the old one stays.
void WavWriter::StopWithError(int errorNumber) {
    m_bStopped.store(true, std::memory_order_release);
    if (!m_bInPlace) {
        std::lock_guard lock(m_mutex);
        m_message = CannotCreate(m_path, SystemErrorText(errorNumber));
        return;
    }
    // Whole frames only: a 16-bit or two-channel recording cut inside one
    // would shift every channel or byte after it.
    const uint64_t bytes = BytesWritten() - BytesWritten() % m_nFrameBytes;
    m_nWritten.store(bytes, std::memory_order_release);
    const uint64_t samples = SamplesWritten();
    (void)m_pFile->Truncate(m_nDataOffset + bytes);
    const uint64_t riffSize = m_nDataOffset - 8 + bytes;
    const std::string header =
        BuildWavHeader(m_info, bytes, m_bRf64 || riffSize > m_options.rf64Threshold);
    const int headerError = m_pFile->WriteAt(0, header.data(), header.size());
    (void)m_pFile->Sync();
    std::lock_guard lock(m_mutex);
    m_message = "The recording to " + m_path.string() +
                " stopped: " + SystemErrorText(errorNumber) + ". The file holds the first " +
                SecondsText(samples, m_info.sampleRate) + ".";
    if (headerError != 0)
        m_message +=
            " Its header could not be brought up to date: " + SystemErrorText(headerError) + ".";
}

} // namespace storage
