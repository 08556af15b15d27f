#include "frame/roll_control.h"

#include "acquisition/port_access.h"
#include "acquisition/published_wide.h"
#include "acquisition/scope_doc.h"
#include "frame/roll_plan.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

RollControl::RollControl(CScopeDoc& doc) : m_doc(doc) {
    QObject::connect(
        &m_endReceiver, &RecordingEndSignal::Finished, &m_endReceiver,
        [this] { OnRecordingsFinished(); }, Qt::QueuedConnection);
}

RollControl::~RollControl() {
    Stop();
    m_finishing.clear(); // waits for their threads
}

bool RollControl::Start(const RollRequest& request, std::shared_ptr<platform::Pacer> pacer,
                        std::function<void()> onEnd, QString* error) {
    Stop();
    m_portFailure.clear();
    m_request = request;
    const AcquireMode mode = m_doc.AcquireModeNow();
    const RollSettings settings = RollSettingsFor(request.rateHz, request.seconds, mode);
    m_kind = settings.kind;
    m_kindText = QString::fromStdString(RollKindText(mode));
    if (!request.recordFile.isEmpty()) {
        const storage::WavInfo info = RollRecordingHeader(request.rateHz, m_doc.m_fInputCorrection,
                                                          LivePortSource().description, m_kind);
        std::string why;
        m_pWriter =
            storage::WavWriter::Start(std::filesystem::path(request.recordFile.toStdU16String()),
                                      info, m_writerOptions, &why);
        if (!m_pWriter) {
            if (error)
                *error = QString::fromStdString(why);
            return false;
        }
    }
    m_doc.m_nDemoMode = 0;
    m_doc.m_bShowTrace = 1;
    {
        auto samples = m_doc.m_Samples.Lock();
        std::memset(samples.data(), 0,
                    std::min<std::size_t>(m_doc.m_nSampleCount, SampleBuffer::kCapacity));
    }
    m_nShown = 0;

    RollCapture::Callbacks callbacks;
    if (m_pWriter)
        callbacks.sink = [writer = m_pWriter.get()](std::span<const uint8_t> block) {
            return writer->Append(block);
        };
    callbacks.onEnd = [onEnd = std::move(onEnd)](RollEnd end) {
        if (end != RollEnd::kStopped && onEnd)
            onEnd();
    };
    m_pRoll =
        std::make_unique<RollCapture>(m_doc, std::move(pacer), settings, std::move(callbacks));
    return true;
}

void RollControl::Stop() {
    if (!m_pRoll)
        return;
    m_pRoll->Stop();
    m_portFailure = m_pRoll->PortFailure();
    ShowNewest();
    FinishRecording();
    m_pRoll.reset();
}

void RollControl::FinishRecording() {
    if (!m_pWriter)
        return;
    // The roll has ended: its gaps are all known, and end the file as labels.
    m_pWriter->SetGaps(m_pRoll->GapLog().All());
    auto done = std::make_shared<std::atomic<bool>>(false);
    storage::WavWriter* writer = m_pWriter.get();
    m_finishing.push_back({std::move(m_pWriter), done});
    // From the writer's thread: the flag first, then Qt's own event to the
    // window's thread.
    writer->FinishInBackground([this, done] {
        done->store(true, std::memory_order_release);
        emit m_endReceiver.Finished();
    });
}

void RollControl::OnRecordingsFinished() {
    std::vector<QString> messages;
    for (auto it = m_finishing.begin(); it != m_finishing.end();) {
        if (!it->done->load(std::memory_order_acquire)) {
            ++it;
            continue;
        }
        messages.push_back(QString::fromStdString(it->writer->Message()));
        it = m_finishing.erase(it); // its thread has ended or is just ending
    }
    if (m_onRecordingEnd)
        for (const QString& message : messages)
            m_onRecordingEnd(message);
}

OnViewDescription RollControl::Description() const {
    OnViewDescription description;
    description.samplePeriodUs = static_cast<float>(1e6 / m_request.rateHz);
    // Triggers do not apply to a roll: it shows the newest samples.
    description.triggerApplies = false;
    // High resolution and peak detect carry their wider samples, as the
    // sweeps of those types do.
    if (m_kind != RollKind::kNormal) {
        description.wide = m_kind == RollKind::kPeak ? WideSamples::kPairs : WideSamples::kValues;
        description.bits = 16;
    }
    return description;
}

namespace {

// The newest two-byte samples of a wide roll into the sample buffer: their
// codes (the middle of a pair rounded down, a value rounded) and their wide
// floats (a pair, low and high, or a value per sample), at the same places.
// Both come from the one ring, so they are always the same samples.
std::size_t CopyWide(const RollRing& ring, RollKind kind, uint8_t* codes, float* wide,
                     std::size_t count, uint64_t* total) {
    std::vector<uint8_t> bytes(2 * count);
    const std::size_t held = ring.CopyNewest(bytes, total);
    const std::size_t first = count - held;
    // Before the roll's first sample the view draws the codes already there
    // (zeros): the envelope there is that flat line too.
    for (std::size_t i = 0; i < first; ++i) {
        if (kind == RollKind::kPeak)
            wide[2 * i] = wide[2 * i + 1] = codes[i];
        else
            wide[i] = codes[i];
    }
    const uint8_t* from = bytes.data() + 2 * first;
    for (std::size_t i = first; i < count; ++i, from += 2) {
        if (kind == RollKind::kPeak) {
            wide[2 * i] = from[0];
            wide[2 * i + 1] = from[1];
            codes[i] = static_cast<uint8_t>((from[0] + from[1]) / 2);
        } else {
            const auto sample = static_cast<uint16_t>(from[0] | (from[1] << 8));
            wide[i] = HighResCode(sample);
            codes[i] = static_cast<uint8_t>(std::min(255u, ((sample ^ 0x8000u) + 128) >> 8));
        }
    }
    return held;
}

} // namespace

bool RollControl::ShowNewest() {
    if (!m_pRoll)
        return false;
    const std::size_t count =
        std::min<std::size_t>({m_doc.m_nSampleCount, RollRing::kCapacity, SampleBuffer::kCapacity});
    uint64_t total = 0;
    {
        auto samples = m_doc.m_Samples.Lock();
        const RollRing* wide = m_pRoll->WideRing();
        const std::size_t held =
            wide ? CopyWide(*wide, m_kind, samples.data(), PublishedWide(samples), count, &total)
                 : m_pRoll->Ring().CopyNewest(std::span<uint8_t>(samples.data(), count), &total);
        // The outputs describe what is on view: the roll's newest samples
        // (at the right, while the ring holds fewer than the view) at the
        // roll's period, and not the zeros before them.
        OnViewDescription description = Description();
        description.first = static_cast<uint32_t>(count - held);
        description.count = static_cast<uint32_t>(held);
        description.sourceStart = total - held;
        description.drawnLength = static_cast<uint32_t>(count);
        description.gaps = m_pRoll->GapLog().Within(total - held, total);
        m_doc.m_Samples.Relabel(samples, description);
    }
    const bool fresh = total != m_nShown;
    m_nShown = total;
    return fresh;
}

QString RollControl::StatusText() const {
    if (!m_pRoll)
        return {};
    const double seconds = static_cast<double>(m_pRoll->Samples()) / m_request.rateHz;
    const QString kind = m_kindText.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(m_kindText);
    QString text =
        QStringLiteral("Roll %1/s%2: %3 s, %4")
            .arg(m_request.rateHz)
            .arg(kind)
            .arg(seconds, 0, 'f', 1)
            .arg(QString::fromStdString(GapCountsText(m_pRoll->Gaps(), m_pRoll->Missed())));
    if (m_pWriter)
        text += QStringLiteral(", recording to %1").arg(m_request.recordFile);
    return text;
}
