// --record: the roll into a WAV file without a window, on the port and with
// the settings of a normal start, until the duration has passed, SIGINT or
// SIGTERM came or a request to the port failed; then one summary line.

#include "acquisition/on_view.h"
#include "acquisition/port_access.h"
#include "acquisition/roll.h"
#include "acquisition/scope_doc.h"
#include "decode/stream_decoder.h"
#include "frame/decode_on_view.h"
#include "frame/roll_plan.h"
#include "shell/batch_progress.h"
#include "shell/batch_run.h"
#include "shell/scope_app.h"
#include "shell/shutdown_signals.h"
#include "storage/wav_writer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

// How often the progress line is renewed.
constexpr int kProgressTickMs = 500;

// Quits the loop once, whichever comes first: the end of the roll (from its
// thread) or a termination signal. Called by name, so the event that crosses
// the threads is made by Qt; the roll is joined before the loop goes.
void QuitSoon(QEventLoop& loop) {
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
}

} // namespace

BatchOutcome BatchRecord(CScopeApp& app, const CommandLineOptions& options) {
    CScopeDoc* doc = app.Document();
    if (!doc)
        return {kExitFailure, QStringLiteral("the program did not start")};
    const uint32_t rate = options.recordRate;
    // --acquire hires:K or peak records those samples (16-bit, or low and
    // high channels); Normal, and an average (nothing to average), codes.
    const AcquireMode mode = options.acquire.value_or(AcquireMode{});
    const uint32_t maximum = MaximumRollRate(doc->m_fSamplePeriod, mode);
    if (rate > maximum)
        return {kExitUsage,
                QStringLiteral("--rate %1 is faster than the converter allows (at most %2 "
                               "samples per second).")
                    .arg(rate)
                    .arg(maximum)};

    // --decode on the stream: a refused decoder ends the run before the file exists.
    std::unique_ptr<decode::StreamDecoder> decoder;
    if (!options.decode.isEmpty()) {
        std::string why;
        const auto request = ReadDecodeRequest(options.decode, options.decodeThreshold, why);
        if (request)
            decoder = decode::StreamDecoder::Start(
                *request, rate, VoltsPerCodeForInputCorrection(doc->m_fInputCorrection), why);
        if (!decoder)
            return {kExitUsage, QStringLiteral("--decode: %1").arg(QString::fromStdString(why))};
    }

    std::string error;
    const std::filesystem::path path(options.record.toStdU16String());
    const RollSettings settings = RollSettingsFor(rate, options.recordSeconds, mode);
    auto writer =
        storage::WavWriter::Start(path,
                                  RollRecordingHeader(rate, doc->m_fInputCorrection,
                                                      LivePortSource().description, settings.kind),
                                  {}, &error);
    if (!writer)
        return {kExitFailure, QString::fromStdString(error)};

    QEventLoop loop;
    RollCapture::Callbacks callbacks;
    callbacks.sink = [&writer, &decoder, kind = settings.kind](std::span<const uint8_t> block) {
        if (decoder && kind == RollKind::kNormal)
            decoder->Append(block);
        else if (decoder)
            decoder->Append(RollCodes(kind, block));
        return writer->Append(block);
    };
    callbacks.onEnd = [&loop](RollEnd) { QuitSoon(loop); };
    // The watch outlives this function: a late signal must find no loop.
    WatchTerminationSignals([target = QPointer<QEventLoop>(&loop)] {
        if (target)
            target->quit();
    });
    RollCapture roll(*doc, std::make_shared<platform::MonotonicPacer>(), settings,
                     std::move(callbacks));
    {
        // On a terminal, the recording so far, renewed while it runs.
        TerminalProgress progress = TerminalProgress::OnStandardError();
        QTimer tick;
        if (progress.Shown()) {
            QObject::connect(&tick, &QTimer::timeout, [&] {
                progress.Show(RecordingProgressLine(writer->SamplesWritten(), rate,
                                                    options.recordSeconds, roll.Gaps(),
                                                    roll.Missed()));
            });
            tick.start(kProgressTickMs);
        }
        if (roll.End() == RollEnd::kRunning)
            loop.exec();
    }
    roll.Stop();
    writer->SetGaps(roll.GapLog().All());
    writer->Finish();

    const uint64_t samples = writer->SamplesWritten();
    std::printf("%llu samples, %.3f s, %s\n", static_cast<unsigned long long>(samples),
                static_cast<double>(samples) / rate,
                GapCountsText(roll.Gaps(), roll.Missed()).c_str());
    std::fflush(stdout);
    if (decoder) {
        std::string why;
        const std::vector<decode::DecodedRow> rows = decoder->Finish(why);
        if (!why.empty())
            return {kExitFailure, QStringLiteral("--decode: %1").arg(QString::fromStdString(why))};
        if (const BatchOutcome written = WriteDecodedRows(options, rows); written.status != kExitOk)
            return written;
    }
    // The file keeps every sample before the failed request, and says so.
    if (const std::string failure = roll.PortFailure(); !failure.empty())
        return {kExitFailure,
                QStringLiteral("recording stopped: %1").arg(QString::fromStdString(failure))};
    if (!writer->Message().empty())
        return {kExitFailure, QString::fromStdString(writer->Message())};
    return {};
}
