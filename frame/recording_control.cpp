#include "frame/recording_control.h"

#include "acquisition/published_wide.h"
#include "acquisition/sample_buffer.h"
#include "acquisition/scope_doc.h"

#include <QFileInfo>
#include <algorithm>
#include <filesystem>

namespace {

// How a recording's samples are on view: our peak-detect recordings (two
// channels) as the low and high of each sample, drawn as an envelope; 16-bit
// ones (high resolution) as fractional codes; 8-bit mono as plain codes.
WideSamples WideSamplesOf(const storage::WavRecording& recording) {
    if (recording.Channels() == 2)
        return WideSamples::kPairs;
    return recording.BitsPerSample() > 8 ? WideSamples::kValues : WideSamples::kNone;
}

// Samples first .. of the recording into the codes and, for wide samples,
// into wide too: the codes are the same as a plain read's (a value's whole
// code, the middle of a pair rounded down), from the one read.
storage::CodeRead ReadOnView(storage::WavRecording& recording, uint64_t first, uint32_t length,
                             WideSamples kind, uint8_t* codes, float* wide) {
    storage::CodeRead read;
    switch (kind) {
    case WideSamples::kNone:
        return recording.ReadCodes(first, length, codes);
    case WideSamples::kValues:
        read = recording.ReadValues(first, length, wide);
        for (std::size_t i = 0; i < read.count; ++i)
            codes[i] = static_cast<uint8_t>(wide[i]);
        break;
    case WideSamples::kPairs:
        read = recording.ReadPairs(first, length, wide);
        for (std::size_t i = 0; i < read.count; ++i) {
            const auto low = static_cast<uint8_t>(wide[2 * i]);
            const auto high = static_cast<uint8_t>(wide[2 * i + 1]);
            codes[i] = static_cast<uint8_t>((low + high) / 2);
        }
        break;
    }
    return read;
}

} // namespace

RecordingControl::RecordingControl(CScopeDoc& doc) : m_doc(doc) {
    QObject::connect(
        &m_overviewDone, &OverviewDoneSignal::Finished, &m_overviewDone,
        [this] {
            if (!Overview())
                return; // a build stopped since
            m_progressTimer.stop();
            if (m_onOverview)
                m_onOverview();
        },
        Qt::QueuedConnection);
    m_progressTimer.setInterval(250);
    QObject::connect(&m_progressTimer, &QTimer::timeout, &m_overviewDone, [this] {
        if (m_onMoved)
            m_onMoved();
    });
}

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
    m_pRecording = std::move(recording);
    m_file = file;
    m_nFirst = 0;
    m_nOnScreen = 0;
    m_doc.m_nDemoMode = 0;
    m_doc.m_bShowTrace = 1;
    StartOverview();
    Show();
}

void RecordingControl::StartOverview() {
    m_pOverview.reset(); // stops and joins a build of the file before
    m_pOverviewReader.reset();
    std::string why;
    m_pOverviewReader =
        storage::WavRecording::Open(std::filesystem::path(m_file.toStdU16String()), &why);
    if (!m_pOverviewReader)
        return; // drawn from the buffer alone
    storage::WavRecording* reader = m_pOverviewReader.get();
    auto read = [reader](uint64_t first, std::span<uint8_t> out) {
        return static_cast<std::size_t>(reader->ReadCodes(first, out.size(), out.data()).count);
    };
    m_pOverview = std::make_unique<OverviewBuild>(std::move(read), m_pRecording->SampleCount(),
                                                  [this] { emit m_overviewDone.Finished(); });
    m_progressTimer.start();
}

void RecordingControl::Close() {
    m_progressTimer.stop();
    m_pOverview.reset();
    m_pOverviewReader.reset();
    m_pRecording.reset();
    m_file.clear();
}

uint64_t RecordingControl::Length() const {
    return m_pRecording ? m_pRecording->SampleCount() : 0;
}

const SummaryPyramid* RecordingControl::Overview() const {
    return m_pOverview ? m_pOverview->Pyramid() : nullptr;
}

double RecordingControl::OverviewProgress() const {
    return m_pOverview ? m_pOverview->Progress() : 1.0;
}

uint64_t RecordingControl::Cover(uint64_t first, uint64_t count) {
    if (!m_pRecording)
        return 0;
    const bool lengthChanged = count != m_nOnScreen;
    m_nOnScreen = count;
    const uint64_t length = WindowLength();
    // A last, partial page needs only what the file still holds.
    const uint64_t end = std::min(first + std::min(count, length), m_pRecording->SampleCount());
    if (!lengthChanged && first >= m_nFirst && end <= m_nFirst + length)
        return m_nFirst;
    // From the first sample on screen: paging on reads each part once.
    m_nFirst = std::min(first, m_pRecording->SampleCount() - length);
    Show();
    if (m_onMoved)
        m_onMoved();
    return m_nFirst;
}

OnViewDescription RecordingControl::Description() const {
    OnViewDescription description;
    if (!m_pRecording)
        return description;
    description.count = WindowLength();
    description.samplePeriodUs = static_cast<float>(1e6 / m_pRecording->SampleRate());
    description.voltsPerCode = m_pRecording->VoltsPerCode();
    description.sourceStart = m_nFirst;
    // Shown from where the user moves it, not from a trigger's first
    // crossing, which would hide everything before it.
    description.triggerApplies = false;
    // A recording shorter than a sweep is drawn at its own length.
    description.drawnLength = description.count;
    description.wide = WideSamplesOf(*m_pRecording);
    if (description.wide != WideSamples::kNone)
        description.bits = 16;
    return description;
}

uint32_t RecordingControl::WindowLength() const {
    if (!m_pRecording)
        return 0;
    const uint64_t wanted = std::max<uint64_t>(m_nOnScreen, m_doc.m_nSampleCount.load());
    const uint64_t length = std::min<uint64_t>(
        {m_pRecording->SampleCount(), std::max<uint64_t>(1, wanted), SampleBuffer::kCapacity});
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
    const uint32_t length = WindowLength();
    // A shorter sweep length may leave the window past the end.
    m_nFirst = std::min<uint64_t>(m_nFirst, m_pRecording->SampleCount() - length);
    OnViewDescription description = Description();
    auto samples = m_doc.m_Samples.Lock();
    const storage::CodeRead read = ReadOnView(*m_pRecording, m_nFirst, length, description.wide,
                                              samples.data(), PublishedWide(samples));
    description.count = static_cast<uint32_t>(read.count);
    description.drawnLength = description.count;
    description.gaps = ::GapsWithin(m_pRecording->Gaps(), m_nFirst, m_nFirst + read.count);
    m_doc.m_Samples.Relabel(samples, description);
    return read;
}

std::vector<SampleGap> RecordingControl::GapsWithin(uint64_t from, uint64_t to) const {
    if (!m_pRecording)
        return {};
    return ::GapsWithin(m_pRecording->Gaps(), from, to);
}

QString RecordingControl::StatusText() const {
    if (!m_pRecording)
        return {};
    const double rate = m_pRecording->SampleRate();
    auto seconds = [rate](uint64_t i) { return QString::number(i / rate, 'f', 3); };
    QString text =
        QStringLiteral("%1: %2 s to %3 s of %4 s at %5/s")
            .arg(QFileInfo(m_file).fileName(), seconds(m_nFirst),
                 seconds(m_nFirst + WindowLength()), seconds(m_pRecording->SampleCount()))
            .arg(m_pRecording->SampleRate());
    if (m_pOverview && !m_pOverview->Done())
        text += QStringLiteral(", overview %1 %").arg(static_cast<int>(OverviewProgress() * 100));
    return text;
}

QString RecordingControl::ScaleNote() const {
    if (!m_pRecording || m_pRecording->HasScale())
        return {};
    return QStringLiteral("no scale in the file: codes on the converter's 5 V scale");
}
