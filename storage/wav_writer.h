#pragma once
// A recording to a WAV file, written by a thread of its own so that the
// capture never waits for the disk. The capture appends blocks of codes to a
// fixed queue; the writer thread appends them to the file, and at least once
// a second flushes the data and then brings the header's sizes up to date, so
// a program that is killed or a machine that loses power leaves a file that
// opens with all but the last second.
//
// The recording is made under a temporary name beside the target and takes
// the target's name once its header and first samples are on the disk, so a
// recording that cannot start (no room, a file-size limit) leaves an older
// file of that name as it was.
//
// A write that fails (disk full, file-size limit, an I/O error) stops the
// recording at the last whole block written, with a valid header; a queue
// that overflows (the disk too slow) stops it too. Either way there is one
// message, and never a silent gap: blocks offered after the stop are refused.

#include "storage/recording_file.h"
#include "storage/wav_format.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace storage {

// The unit the writer thread appends in: a failed write is cut back to the
// end of the last whole one.
inline constexpr std::size_t kWavWriteBlock = std::size_t{64} << 10;

struct WavWriterOptions {
    // Room between the capture and the disk: 64 MiB is a minute at 1 MHz.
    std::size_t queueBytes = std::size_t{64} << 20;
    // How often the header is brought up to date: well within a second even
    // when the thread wakes late.
    int64_t headerIntervalMs = 500;
    // The RIFF size beyond which the file turns into RF64 (smaller in tests).
    uint64_t rf64Threshold = kMaxRiffSize;
    // Called on the writer thread after each header update with the samples
    // the header now states (tests).
    std::function<void(uint64_t)> onHeaderUpdate;
};

class WavWriter {
  public:
    // Creates the file with an empty recording's header and starts the
    // writer thread. Null with *error set ("cannot create FILE: reason").
    static std::unique_ptr<WavWriter> Start(const std::filesystem::path& path, const WavInfo& info,
                                            WavWriterOptions options, std::string* error);
    ~WavWriter(); // Finish()
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Capture thread: queues a block (whole frames, as the header says:
    // codes, 16-bit little-endian samples, or low and high codes); never
    // waits for the disk. False when the
    // recording has stopped, or stops now because the block does not fit.
    bool Append(std::span<const uint8_t> codes);

    // Owner's thread, before Finish: the recording's gaps (late conversions
    // filled with the last good code). Those within the samples written end
    // the file as labelled cue ranges, and their counts go into its INFO.
    void SetGaps(std::vector<SampleGap> gaps);

    // Writes what is queued, the final header, and closes the file. Returns
    // once done; later calls do nothing. For callers that may wait (a run
    // without a window).
    void Finish();
    // The same on the writer's thread, without waiting: the final flush and
    // the syncs may take long on a slow disk. onFinished runs on the writer's
    // thread once the file is complete and Message() final. The writer must
    // live until then; destroying it waits for the end.
    void FinishInBackground(std::function<void()> onFinished);

    // True once a write error or an overflow stopped the recording.
    bool Stopped() const { return m_bStopped.load(std::memory_order_acquire); }
    // The one message of a stop ("" when none): what happened and how much
    // was kept.
    std::string Message() const;
    // Samples (frames: one of each channel) on the disk so far.
    uint64_t SamplesWritten() const { return BytesWritten() / m_nFrameBytes; }
    const std::filesystem::path& Path() const { return m_path; }

  private:
    WavWriter(std::filesystem::path path, const WavInfo& info, WavWriterOptions options,
              std::unique_ptr<RecordingFile> file);
    void ThreadProc();
    bool WriteQueued();
    bool WriteHeader(bool final);
    bool WriteGaps(uint64_t samples);
    bool PutInPlace();
    // The data's bytes on the disk so far: whole frames, but after a failed
    // write (which StopWithError cuts back to whole frames).
    uint64_t BytesWritten() const { return m_nWritten.load(std::memory_order_acquire); }
    void StopWithError(int errorNumber);
    void RequestFinish(std::function<void()> onFinished);

    std::filesystem::path m_path;
    WavInfo m_info;
    uint32_t m_nFrameBytes; // fixed at the start: read from any thread
    WavWriterOptions m_options;
    std::unique_ptr<RecordingFile> m_pFile;
    uint64_t m_nDataOffset;
    uint64_t m_nTrailerBytes = 0; // the cue chunks after the data, once written
    bool m_bRf64 = false;
    bool m_bInPlace = false; // the file has taken the target's name

    // The queue: one producer (the capture), one consumer (the writer).
    std::unique_ptr<uint8_t[]> m_pQueue;
    std::atomic<uint64_t> m_nQueuedTotal{0};   // bytes ever queued
    std::atomic<uint64_t> m_nConsumedTotal{0}; // bytes ever taken off
    std::atomic<bool> m_bOverflow{false};

    std::atomic<uint64_t> m_nWritten{0}; // bytes of data
    std::atomic<bool> m_bStopped{false};
    std::atomic<bool> m_bFinishing{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_message;
    std::vector<SampleGap> m_gaps;
    std::function<void()> m_onFinished;
    std::thread m_thread;
    bool m_bFinishRequested = false; // the owner's thread only
};

} // namespace storage
