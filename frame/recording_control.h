#pragma once
// A WAV recording on view while the scope holds. The file stays open; the
// part on view (the samples on screen, or a sweep of the set length around
// them when the screen holds fewer, at most the buffer's capacity) is read
// from the file into the published sweep and described there with the file's
// period and scale, its position and no trigger (a peak-detect recording's
// low and high and a 16-bit one's fractions go with it, as a processed
// sweep's do), so the trace, cursors,
// measurement box, measurements, exports and print all work on what is on
// view. The view moves through the whole recording and asks for the part it
// shows (NavigableSource); zoomed out past the buffer it draws the overview,
// a summary pyramid built once on a worker thread when the file is opened.
// The live settings are never touched: closing only drops the file.

#include "acquisition/sample_buffer.h"
#include "display/navigable_source.h"
#include "display/summary_pyramid.h"
#include "storage/wav_reader.h"

#include <QObject>
#include <QTimer>

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class CScopeDoc;

// What the overview's worker raises when the pyramid is complete: Qt makes
// the event that crosses the threads, and Done() is read from an atomic.
class OverviewDoneSignal : public QObject {
    Q_OBJECT
  signals:
    void Finished();
};

class RecordingControl : public NavigableSource {
  public:
    explicit RecordingControl(CScopeDoc& doc);
    ~RecordingControl() override; // Close()

    // The recording in the file, or null with *error set when it cannot be
    // shown (not a WAV we read, no samples).
    static std::unique_ptr<storage::WavRecording> Load(const QString& file, QString* error);
    // Puts a loaded recording on view from its beginning.
    void Open(std::unique_ptr<storage::WavRecording> recording, const QString& file);
    void Close();
    bool Active() const { return m_pRecording != nullptr; }
    const storage::WavRecording* Recording() const { return m_pRecording.get(); }
    const QString& File() const { return m_file; }

    // First sample of the part in the buffer and how many it holds.
    uint64_t First() const { return m_nFirst; }
    uint32_t WindowLength() const;

    // NavigableSource: the whole recording; the part the view shows.
    uint64_t Length() const override;
    uint64_t Cover(uint64_t first, uint64_t count) override;
    const SummaryPyramid* Overview() const override;
    std::vector<SampleGap> GapsWithin(uint64_t from, uint64_t to) const override;
    // 0 .. 1 of the overview built; 1 once it is complete.
    double OverviewProgress() const;
    // Told on the window's thread once the overview is complete; and after
    // each move of the part in the buffer and, while the overview is being
    // built, a few times a second (for the status text).
    void SetOverviewHandler(std::function<void()> handler) { m_onOverview = std::move(handler); }
    void SetMovedHandler(std::function<void()> handler) { m_onMoved = std::move(handler); }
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
    void StartOverview();

    CScopeDoc& m_doc;
    std::unique_ptr<storage::WavRecording> m_pRecording;
    QString m_file;
    uint64_t m_nFirst = 0;
    // Samples the view has on screen: the part held is at least as long.
    uint64_t m_nOnScreen = 0;
    std::function<void(const QString&)> m_onProblem;
    std::function<void()> m_onOverview;
    std::function<void()> m_onMoved;
    OverviewDoneSignal m_overviewDone;
    QTimer m_progressTimer;
    // The worker's own reader of the file, then the build that uses it.
    std::unique_ptr<storage::WavRecording> m_pOverviewReader;
    std::unique_ptr<OverviewBuild> m_pOverview;
};
