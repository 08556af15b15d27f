#pragma once
// A WAV recording on view while the scope holds. The file stays open; the
// part on view (a window as long as a sweep of the set length, or the whole
// of a shorter recording, at most the buffer's capacity) is read from the
// file into the published sweep and described there with the file's
// period and scale, its position and no trigger, so the trace, cursors,
// measurement box, measurements, exports and print all work on what is on
// view. Moving shifts the window through the recording; nothing else of it is
// read. The live settings are never touched: closing only drops the file.

#include "acquisition/sample_buffer.h"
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

    // How the part on view is read: the file's period and scale, where it
    // starts in the file, drawn at its own length, no trigger.
    OnViewDescription Description() const;

    // "wave.wav: 12.300 s to 12.400 s of 60.000 s at 10000/s".
    QString StatusText() const;
    // The scale note when the file has none ("" otherwise).
    QString ScaleNote() const;

  private:
    storage::CodeRead ShowWindow();

    CScopeDoc& m_doc;
    std::unique_ptr<storage::WavRecording> m_pRecording;
    QString m_file;
    uint64_t m_nFirst = 0;
    std::function<void(const QString&)> m_onProblem;
};
