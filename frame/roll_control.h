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
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CScopeDoc;

struct RollRequest {
    uint32_t rateHz = 1000;
    QString recordFile; // empty: no recording
    double seconds = 0; // 0: until Hold
};

// What a writer's thread raises when its recording is complete. The signal
// carries nothing: the event that crosses to the window's thread is Qt's
// own, and which recordings are done is read from atomics of ours.
class RecordingEndSignal : public QObject {
    Q_OBJECT
  signals:
    void Finished();
};

class RollControl {
  public:
    explicit RollControl(CScopeDoc& doc);
    // Stop(), then waits for the recordings still being finished.
    ~RollControl();

    // Starts the roll (and the recording). False with *error set when the
    // file cannot be created; nothing runs then. onEnd runs on the roll's
    // thread when the roll ends by itself (duration, recording stopped).
    bool Start(const RollRequest& request, std::shared_ptr<platform::Pacer> pacer,
               std::function<void()> onEnd, QString* error);
    // Ends the roll at once; the recording
    // is finished on its writer's thread (the last flush and the syncs may
    // take long), and the window hears of its end through the handler below.
    void Stop();
    // The failed port request that ended the last roll (the port and the
    // error), kept from its Stop until the next Start; empty when none.
    const std::string& PortFailure() const { return m_portFailure; }
    bool Active() const { return m_pRoll != nullptr; }
    // Told on the window's thread, through a queued call, once a recording's
    // file is complete: its message ("" when all went well).
    void SetRecordingEndHandler(std::function<void(const QString&)> handler) {
        m_onRecordingEnd = std::move(handler);
    }
    // Recordings whose file is still being finished.
    bool Finishing() const { return !m_finishing.empty(); }
    // For tests: the options of the recordings started from now on.
    void SetWriterOptions(storage::WavWriterOptions options) {
        m_writerOptions = std::move(options);
    }

    // Copies the newest samples into the published sweep; true when new
    // ones came since the last call.
    bool ShowNewest();
    // "Roll 1000/s: 12.3 s, 0 gaps, 0 missed samples" (and the file while
    // recording); "Roll 1000/s (peak detect): ..." for the wider kinds, and
    // "(Average does not apply to the roll: rolling Normal)" for an average.
    QString StatusText() const;
    // How what the roll puts on view is read: the roll's period, the live
    // input correction, no trigger.
    OnViewDescription Description() const;
    // The roll running now has ended by itself (its limit, a refused block).
    bool Ended() const { return m_pRoll && m_pRoll->End() != RollEnd::kRunning; }

  private:
    void FinishRecording();
    void OnRecordingsFinished();

    // A recording handed to its thread to finish; done is set by that
    // thread once the file is complete.
    struct FinishingRecording {
        std::unique_ptr<storage::WavWriter> writer;
        std::shared_ptr<std::atomic<bool>> done;
    };

    CScopeDoc& m_doc;
    RollRequest m_request;
    storage::WavWriterOptions m_writerOptions;
    std::unique_ptr<storage::WavWriter> m_pWriter;
    // Recordings handed to their thread to finish, kept until they have.
    std::vector<FinishingRecording> m_finishing;
    std::function<void(const QString&)> m_onRecordingEnd;
    // What the writers' threads post their end to; the destructor joins them
    // first, and an end still posted goes with it.
    RecordingEndSignal m_endReceiver;
    std::unique_ptr<RollCapture> m_pRoll;
    std::string m_portFailure;
    uint64_t m_nShown = 0;
    // What the running roll's samples are (from the acquisition type at its
    // start), and what its status says of that.
    RollKind m_kind = RollKind::kNormal;
    QString m_kindText;
};
