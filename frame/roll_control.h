#pragma once
// The window's roll: the roll capture on its thread, an optional recording,
// and the view fed like a chart recorder. While it runs, the published sweep
// holds the newest samples (as many as a sweep of the set length), the
// newest at the end, described with the roll's period and no trigger, so the
// trace, cursors, zero line, read-outs and measurements all work on what is
// on view. The live settings are never touched: ending only drops the roll.

#include "acquisition/roll.h"
#include "acquisition/sample_buffer.h"
#include "storage/wav_writer.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class CScopeDoc;

struct RollRequest {
    uint32_t rateHz = 1000;
    QString recordFile; // empty: no recording
    double seconds = 0; // 0: until Hold
};

class RollControl {
  public:
    explicit RollControl(CScopeDoc& doc) : m_doc(doc) {}
    ~RollControl(); // Stop()

    // Starts the roll (and the recording). False with *error set when the
    // file cannot be created; nothing runs then. onEnd runs on the roll's
    // thread when the roll ends by itself (duration, recording stopped).
    bool Start(const RollRequest& request, std::shared_ptr<platform::Pacer> pacer,
               std::function<void()> onEnd, QString* error);
    // Ends the roll and the recording. Returns the recording's message (""
    // when none).
    QString Stop();
    bool Active() const { return m_pRoll != nullptr; }

    // Copies the newest samples into the published sweep; true when new
    // ones came since the last call.
    bool ShowNewest();
    // "Roll 1000/s: 12.3 s, 0 late" (and the file while recording).
    QString StatusText() const;
    uint64_t Late() const { return m_pRoll ? m_pRoll->Late() : 0; }
    // How what the roll puts on view is read: the roll's period, the live
    // input correction, no trigger.
    OnViewDescription Description() const;
    // The roll running now has ended by itself (its limit, a refused block).
    bool Ended() const { return m_pRoll && m_pRoll->End() != RollEnd::kRunning; }

  private:
    CScopeDoc& m_doc;
    RollRequest m_request;
    std::unique_ptr<storage::WavWriter> m_pWriter;
    std::unique_ptr<RollCapture> m_pRoll;
    uint64_t m_nShown = 0;
};
