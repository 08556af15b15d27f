#include "frame/roll_control.h"

#include "acquisition/port_access.h"
#include "acquisition/scope_doc.h"
#include "acquisition/settings.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

RollControl::~RollControl() {
    Stop();
    m_finishing.clear(); // waits for their threads
}

bool RollControl::Start(const RollRequest& request, std::shared_ptr<platform::Pacer> pacer,
                        std::function<void()> onEnd, QString* error) {
    Stop();
    m_portFailure.clear();
    m_request = request;
    if (!request.recordFile.isEmpty()) {
        storage::WavInfo info;
        info.sampleRate = request.rateHz;
        info.voltsPerCode = 5.0 * m_doc.m_fInputCorrection / 256.0;
        info.startTime = storage::CurrentUtcTime();
        info.source = LivePortSource().description;
        info.software = "Zephtora " + QCoreApplication::applicationVersion().toStdString();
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
    // Triggers do not apply to a roll; the period is the roll's.
    m_nSavedTriggerMode = m_doc.m_nTriggerMode;
    m_fSavedSamplePeriod = m_doc.m_fSamplePeriod;
    m_doc.m_nTriggerMode = 0;
    m_doc.m_fSamplePeriod = static_cast<float>(1e6 / request.rateHz);
    m_doc.m_nDemoMode = 0;
    m_doc.m_bShowTrace = 1;
    {
        auto samples = m_doc.m_Samples.Lock();
        std::memset(samples.data(), 0,
                    std::min<std::size_t>(m_doc.m_nSampleCount, SampleBuffer::kCapacity));
    }
    m_nShown = 0;

    RollSettings settings;
    settings.rateHz = request.rateHz;
    settings.waitCycles = g_nWaitCycles;
    if (request.seconds > 0)
        settings.sampleLimit = std::max<uint64_t>(
            1, static_cast<uint64_t>(std::llround(request.seconds * request.rateHz)));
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
    m_doc.m_nTriggerMode = m_nSavedTriggerMode;
    m_doc.m_fSamplePeriod = m_fSavedSamplePeriod;
}

void RollControl::FinishRecording() {
    if (!m_pWriter)
        return;
    storage::WavWriter* writer = m_pWriter.get();
    m_finishing.push_back(std::move(m_pWriter));
    // From the writer's thread: the call crosses to the window's thread as an
    // event that Qt makes.
    writer->FinishInBackground([this, writer] {
        QMetaObject::invokeMethod(
            &m_endReceiver, [this, writer] { OnRecordingFinished(writer); }, Qt::QueuedConnection);
    });
}

void RollControl::OnRecordingFinished(const storage::WavWriter* writer) {
    const auto it = std::find_if(m_finishing.begin(), m_finishing.end(),
                                 [writer](const auto& held) { return held.get() == writer; });
    if (it == m_finishing.end())
        return;
    const QString message = QString::fromStdString((*it)->Message());
    m_finishing.erase(it); // its thread has ended or is just ending
    if (m_onRecordingEnd)
        m_onRecordingEnd(message);
}

void RollControl::WithUserSettings(const std::function<void()>& fn) {
    if (!m_pRoll) {
        fn();
        return;
    }
    const int32_t rollTrigger = m_doc.m_nTriggerMode;
    const float rollPeriod = m_doc.m_fSamplePeriod;
    m_doc.m_nTriggerMode = m_nSavedTriggerMode;
    m_doc.m_fSamplePeriod = m_fSavedSamplePeriod;
    fn();
    m_doc.m_nTriggerMode = rollTrigger;
    m_doc.m_fSamplePeriod = rollPeriod;
}

bool RollControl::ShowNewest() {
    if (!m_pRoll)
        return false;
    const std::size_t count =
        std::min<std::size_t>({m_doc.m_nSampleCount, RollRing::kCapacity, SampleBuffer::kCapacity});
    uint64_t total = 0;
    {
        auto samples = m_doc.m_Samples.Lock();
        const std::size_t held =
            m_pRoll->Ring().CopyNewest(std::span<uint8_t>(samples.data(), count), &total);
        // The outputs describe what is on view: the roll's newest samples
        // (at the right, while the ring holds fewer than the view) at the
        // roll's period, and not the zeros before them.
        m_doc.m_Samples.Relabel(samples, static_cast<uint32_t>(count - held),
                                static_cast<uint32_t>(held), m_doc.m_fSamplePeriod);
    }
    const bool fresh = total != m_nShown;
    m_nShown = total;
    return fresh;
}

QString RollControl::StatusText() const {
    if (!m_pRoll)
        return {};
    const double seconds = static_cast<double>(m_pRoll->Samples()) / m_request.rateHz;
    QString text = QStringLiteral("Roll %1/s: %2 s, %3 late")
                       .arg(m_request.rateHz)
                       .arg(seconds, 0, 'f', 1)
                       .arg(m_pRoll->Late());
    if (m_pWriter)
        text += QStringLiteral(", recording to %1").arg(m_request.recordFile);
    return text;
}
