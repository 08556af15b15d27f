#pragma once
// Decoding a stream as its blocks arrive (the roll, a recording without a
// window): the blocks are queued by whoever produces them, at the cost of a
// copy, and thresholded and decoded on a worker of its own, so the producer
// never waits for the decoders. Without a threshold given, the first block
// that swings by more than a few codes sets the default one; the samples
// before it are decoded with it too.

#include "decode/decode_sweep.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace decode {

class StreamDecoder {
  public:
    // none with the library's message in why (a refused decoder or option,
    // the plugin missing): nothing was started.
    static std::unique_ptr<StreamDecoder> Start(const DecodeRequest& request, double sampleRateHz,
                                                double voltsPerCode, std::string& why);
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // From any one thread: the next samples of the stream.
    void Append(std::span<const uint8_t> codes);
    // Decodes what is queued, ends the decoders and returns every row; the
    // error of a failed send, if one failed, in why.
    std::vector<DecodedRow> Finish(std::string& why);

  private:
    StreamDecoder() = default;
    void Work();
    bool ThresholdKnown(const std::vector<uint8_t>& block);

    std::unique_ptr<DecodeSession> m_pSession;
    double m_fPeriodSeconds = 1.0;
    double m_fVoltsPerCode = 0.0;
    std::optional<Threshold> m_threshold;
    uint8_t m_nLevel = 0;
    bool m_bLevelKnown = false;
    uint64_t m_nNext = 0;
    std::vector<uint8_t> m_pending; // before the threshold is known

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::vector<uint8_t>> m_queue;
    bool m_bFinishing = false;
    std::vector<DecodedRow> m_rows;
    std::string m_error;
    std::thread m_worker;
};

} // namespace decode
