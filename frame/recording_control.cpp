#include "frame/recording_control.h"

#include "acquisition/sample_buffer.h"
#include "acquisition/scope_doc.h"

#include <QFileInfo>
#include <algorithm>
#include <filesystem>

RecordingControl::~RecordingControl() {
    Close();
}

std::unique_ptr<storage::WavRecording> RecordingControl::Load(const QString& file, QString* error) {
    std::string why;
    auto recording =
        storage::WavRecording::Open(std::filesystem::path(file.toStdU16String()), &why);
    if (recording && (recording->SampleCount() == 0 || recording->SampleRate() == 0)) {
        why = file.toStdString() + ": the recording holds no samples";
        recording.reset();
    }
    if (!recording && error)
        *error = QString::fromStdString(why);
    return recording;
}

void RecordingControl::Open(std::unique_ptr<storage::WavRecording> recording, const QString& file) {
    if (!m_pRecording) {
        m_fSavedSamplePeriod = m_doc.m_fSamplePeriod;
        m_fSavedInputCorrection = m_doc.m_fInputCorrection;
        // A recording is shown from where the user moves it, not from the
        // trigger's first crossing, which would hide everything before it.
        m_nSavedTriggerMode = m_doc.m_nTriggerMode;
        m_doc.m_nTriggerMode = 0;
    } else if (m_bShortened) {
        m_doc.m_nSampleCount = m_nSavedSampleCount;
    }
    m_bShortened = false;
    m_doc.m_bScrollSizeDirty = 1;
    m_pRecording = std::move(recording);
    m_file = file;
    m_nFirst = 0;
    m_doc.m_fSamplePeriod = static_cast<float>(1e6 / m_pRecording->SampleRate());
    // Full scale is 5 V times the correction: the file's volts per code.
    m_doc.m_fInputCorrection = static_cast<float>(m_pRecording->VoltsPerCode() * 256.0 / 5.0);
    m_doc.m_nDemoMode = 0;
    m_doc.m_bShowTrace = 1;
    Show();
}

void RecordingControl::Close() {
    if (!m_pRecording)
        return;
    m_pRecording.reset();
    m_file.clear();
    m_doc.m_fSamplePeriod = m_fSavedSamplePeriod;
    m_doc.m_fInputCorrection = m_fSavedInputCorrection;
    m_doc.m_nTriggerMode = m_nSavedTriggerMode;
    if (m_bShortened)
        m_doc.m_nSampleCount = m_nSavedSampleCount;
    m_bShortened = false;
    m_doc.m_bScrollSizeDirty = 1;
}

void RecordingControl::WithUserSettings(const std::function<void()>& fn) {
    if (!m_pRecording) {
        fn();
        return;
    }
    const float period = m_doc.m_fSamplePeriod;
    const float correction = m_doc.m_fInputCorrection;
    const uint32_t count = m_doc.m_nSampleCount;
    const int32_t trigger = m_doc.m_nTriggerMode;
    m_doc.m_fSamplePeriod = m_fSavedSamplePeriod;
    m_doc.m_fInputCorrection = m_fSavedInputCorrection;
    m_doc.m_nTriggerMode = m_nSavedTriggerMode;
    if (m_bShortened)
        m_doc.m_nSampleCount = m_nSavedSampleCount;
    fn();
    m_doc.m_fSamplePeriod = period;
    m_doc.m_fInputCorrection = correction;
    m_doc.m_nSampleCount = count;
    m_doc.m_nTriggerMode = trigger;
}

uint32_t RecordingControl::WindowLength() const {
    if (!m_pRecording)
        return 0;
    const uint64_t length = std::min<uint64_t>({m_pRecording->SampleCount(),
                                                std::max<uint32_t>(1, m_doc.m_nSampleCount.load()),
                                                SampleBuffer::kCapacity});
    return static_cast<uint32_t>(length);
}

bool RecordingControl::MoveBy(int64_t delta) {
    if (!m_pRecording)
        return false;
    const uint64_t last = m_pRecording->SampleCount() - WindowLength();
    int64_t first = static_cast<int64_t>(m_nFirst) + delta;
    first = std::clamp<int64_t>(first, 0, static_cast<int64_t>(last));
    if (static_cast<uint64_t>(first) == m_nFirst)
        return false;
    m_nFirst = static_cast<uint64_t>(first);
    Show();
    return true;
}

void RecordingControl::FitSweepLength() {
    const uint32_t length = m_doc.m_nSampleCount;
    const uint64_t count = m_pRecording->SampleCount();
    // The user's length, set before opening or since (a length that is still
    // the cut made here is not theirs): a recording shorter than it, or one
    // whose file was cut shorter meanwhile, is drawn at its own length, and
    // the user's comes back on Close.
    const uint32_t users = m_bShortened && length == m_nCutLength ? m_nSavedSampleCount : length;
    m_nSavedSampleCount = users;
    m_bShortened = users > count;
    const uint32_t wanted = m_bShortened ? static_cast<uint32_t>(count) : users;
    m_nCutLength = wanted;
    if (wanted != length) {
        m_doc.m_nSampleCount = wanted;
        m_doc.m_bScrollSizeDirty = 1;
    }
}

void RecordingControl::Show() {
    if (!m_pRecording)
        return;
    // A file cut short since the last look is noticed by the read; the part
    // on view is then taken again from what remains (once more at most, for
    // a file cut again meanwhile).
    QString problem;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const storage::CodeRead read = ShowWindow();
        if (read.problem.empty())
            break;
        problem = QString::fromStdString(read.problem);
    }
    if (!problem.isEmpty() && m_onProblem)
        m_onProblem(problem);
}

storage::CodeRead RecordingControl::ShowWindow() {
    const bool any = m_pRecording->SampleCount() > 0;
    if (any)
        FitSweepLength();
    const uint32_t length = WindowLength();
    // A shorter sweep length may leave the window past the end.
    m_nFirst = std::min<uint64_t>(m_nFirst, m_pRecording->SampleCount() - length);
    auto samples = m_doc.m_Samples.Lock();
    const storage::CodeRead read = m_pRecording->ReadCodes(m_nFirst, length, samples.data());
    m_doc.m_Samples.Relabel(samples, 0, static_cast<uint32_t>(read.count), m_doc.m_fSamplePeriod);
    return read;
}

QString RecordingControl::StatusText() const {
    if (!m_pRecording)
        return {};
    const double rate = m_pRecording->SampleRate();
    auto seconds = [rate](uint64_t i) { return QString::number(i / rate, 'f', 3); };
    return QStringLiteral("%1: %2 s to %3 s of %4 s at %5/s")
        .arg(QFileInfo(m_file).fileName(), seconds(m_nFirst), seconds(m_nFirst + WindowLength()),
             seconds(m_pRecording->SampleCount()))
        .arg(m_pRecording->SampleRate());
}

QString RecordingControl::TitleText() const {
    if (!m_pRecording)
        return {};
    QString text = QFileInfo(m_file).fileName();
    if (!m_pRecording->HasScale())
        text += QStringLiteral(" (no scale in the file: codes on the converter's 5 V scale)");
    return text;
}
