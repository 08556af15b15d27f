/*
 * Splits the work into a quick copy of the sweep and a transform that reads only the copy, so the
 * transform can run on another thread. The job carries window, length and scale along with the
 * samples, and the result keeps the sweep's length and the demo flag. The CSV export runs both
 * halves in one call and uses those two to word its error or to mark its file.
 */
#include "frame/spectrum_source.h"

#include "acquisition/scope_doc.h"
#include "frame/sweep_on_view.h"
#include "frame/sweep_outputs.h"
#include "storage/atomic_file.h"

#include <algorithm>
#include <vector>

SpectrumJob CopySweepForSpectrum(CScopeDoc& doc, analysis::SpectrumWindow window,
                                 analysis::SpectrumLength length) {
    // Copied under the lock, transformed without it; a processed sweep's
    // fractional codes rather than their rounded bytes.
    SweepOnView sweep = CopySweepOnView(doc);
    // The job's number stays 0 here; SpectrumWorker::Submit sets it when the job is queued.
    SpectrumJob job;
    job.window = window;
    job.length = length;
    job.demo = sweep.demo;
    // The local copy is given up to the job, so the samples are not copied a second time.
    job.codes = std::move(sweep.codes);
    job.values = std::move(sweep.values);
    job.samplePeriodUs = sweep.samplePeriodUs;
    job.inputCorrection = sweep.inputCorrection;
    return job;
}

DocumentSpectrum ComputeSweepSpectrum(const SpectrumJob& job) {
    DocumentSpectrum result;
    result.demo = job.demo;
    result.sweepLength = job.codes.size();
    result.spectrum = analysis::ComputeSpectrum(
        {job.codes, job.samplePeriodUs, job.inputCorrection, job.window, job.length, job.values});
    result.peak = analysis::FindSpectrumPeak(result.spectrum);
    return result;
}

DocumentSpectrum ComputeDocumentSpectrum(CScopeDoc& doc, analysis::SpectrumWindow window,
                                         analysis::SpectrumLength length) {
    return ComputeSweepSpectrum(CopySweepForSpectrum(doc, window, length));
}

SpectrumExport ExportDocumentSpectrumCsv(CScopeDoc& doc, const std::filesystem::path& file,
                                         analysis::SpectrumWindow window) {
    const DocumentSpectrum computed = ComputeDocumentSpectrum(doc, window);
    // A file of nothing but the header would pass for a spectrum.
    if (computed.spectrum.rmsVolts.empty())
        return {false, "No spectrum for \"" + file.string() + "\": " +
                           (computed.sweepLength < 2 ? "the sweep has fewer than 2 samples"
                                                     : "the sample period is not measured") +
                           "."};
    const std::string text = analysis::SpectrumCsv(
        computed.spectrum, computed.demo ? std::string_view(kDemoCsvComment) : std::string_view());
    std::string reason;
    if (storage::WriteFileAtomically(file, text, &reason))
        return {true, {}};
    return {false, "Could not write \"" + file.string() + "\": " + reason + "."};
}
