#pragma once
// A WAV recording on view while the scope holds. The file stays open; the
// part on view (a window as long as a sweep of the set length, at most the
// buffer's capacity) is read from the file into the published sweep and
// relabelled with the recording's period, so the trace, cursors, measurement
// box, measurements, exports and print all work on what is on view. Moving
// shifts the window through the recording; nothing else of it is read.
// The sample period and input correction the user had come back on Close.

#include "storage/wav_reader.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class CScopeDoc;

class RecordingControl {
  public:
    explicit RecordingControl(CScopeDoc& doc) : m_doc(doc) {}
    ~RecordingControl(); // Close()

    // The recording in the file, or null with *error set when it cannot be
    // shown (not a WAV we read, no samples).
    static std::unique_ptr<storage::WavRecording> Load(const QString& file, QString* error);
    // Puts a loaded recording on view from its beginning.
    void Open(std::unique_ptr<storage::WavRecording> recording, const QString& file);
    void Close();
    bool Active() const { return m_pRecording != nullptr; }
    const storage::WavRecording* Recording() const { return m_pRecording.get(); }
    const QString& File() const { return m_file; }

    // First sample on view and how many are on view.
    uint64_t First() const { return m_nFirst; }
    uint32_t WindowLength() const;
    // Moves the window by delta samples, clamped to the recording; true when
    // it moved. Shows the new window.
    bool MoveBy(int64_t delta);
    // Copies the window into the published sweep (after a move, or after the
    // sweep length changed). A file found cut short shows what remains and
    // is reported to the problem handler.
    void Show();
    // Told (on the window's thread, from Show()) when the file no longer
    // holds what it did: one text for one box.
    void SetProblemHandler(std::function<void(const QString&)> handler) {
        m_onProblem = std::move(handler);
    }

    // The live sample period (the document's is the recording's meanwhile).
    float LiveSamplePeriod() const { return m_fSavedSamplePeriod; }
    // Runs fn with the user's own settings in the document (the live sample
    // period, input correction, sweep length and trigger), as saving them
    // needs.
    void WithUserSettings(const std::function<void()>& fn);

    // "wave.wav: 12.300 s to 12.400 s of 60.000 s at 10000/s".
    QString StatusText() const;
    // The title's part: the file, and the scale when the file has none.
    QString TitleText() const;

  private:
    void FitSweepLength();
    storage::CodeRead ShowWindow();

    CScopeDoc& m_doc;
    std::unique_ptr<storage::WavRecording> m_pRecording;
    QString m_file;
    uint64_t m_nFirst = 0;
    float m_fSavedSamplePeriod = 1.0f;
    float m_fSavedInputCorrection = 1.0f;
    int32_t m_nSavedTriggerMode = 0;
    uint32_t m_nSavedSampleCount = 0;
    bool m_bShortened = false; // the sweep length was cut to a short recording's
    uint32_t m_nCutLength = 0; // the length it was cut to
    std::function<void(const QString&)> m_onProblem;
};
