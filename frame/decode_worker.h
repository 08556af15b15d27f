#pragma once
// Decoding off the window's thread. The window hands over a copy of what is
// on view; a worker thread decodes it and says so with an argumentless
// signal, and the window then takes the result from under a lock. Nothing of
// ours crosses the threads inside a queued signal. A sweep handed over while
// the one before is being decoded waits; a newer one replaces a waiting one,
// so a fast run never builds a queue.

#include "decode/decode_sweep.h"
#include "frame/decode_on_view.h"

#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// One decoded sweep and what the view needs to draw it.
struct WindowDecodeResult {
    decode::DecodedSweep decoded;
    std::vector<uint8_t> logic; // the thresholded levels, one per sample
    uint64_t bufferFirst = 0;   // buffer index of the first decoded sample
    uint64_t sourceStart = 0;   // its index in its source (roll, recording)
    uint64_t job = 0;           // which Submit it answers
};

struct DecodeJob {
    OnViewCodes codes;
    decode::DecodeRequest request;
    uint64_t bufferFirst = 0;
    uint64_t sourceStart = 0;
};

class DecodeWorker : public QObject {
    Q_OBJECT
  public:
    DecodeWorker();
    ~DecodeWorker() override;
    DecodeWorker(const DecodeWorker&) = delete;
    DecodeWorker& operator=(const DecodeWorker&) = delete;

    // Returns the job's number; a job still waiting is dropped.
    uint64_t Submit(DecodeJob job);
    // The newest result, if any.
    std::shared_ptr<const WindowDecodeResult> Latest() const;
    // Jobs dropped unstarted because a newer one came.
    uint64_t Replaced() const;

  signals:
    // Emitted on the worker thread after each result; connect it queued.
    void ResultReady();

  private:
    void Run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<DecodeJob> m_pending;
    uint64_t m_pendingNumber = 0;
    uint64_t m_submitted = 0;
    uint64_t m_replaced = 0;
    bool m_bStop = false;
    std::shared_ptr<const WindowDecodeResult> m_latest;
    std::thread m_thread;
};
