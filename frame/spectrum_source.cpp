#include "frame/spectrum_source.h"

#include "acquisition/scope_doc.h"
#include "frame/sweep_on_view.h"
#include "frame/sweep_outputs.h"
#include "storage/atomic_file.h"

#include <algorithm>
#include <vector>

DocumentSpectrum ComputeDocumentSpectrum(CScopeDoc& doc, analysis::SpectrumWindow window,
                                         analysis::SpectrumLength length) {
    DocumentSpectrum result;
    result.demo = doc.m_nDemoMode != 0;
    // Copied under the lock, transformed without it; a processed sweep's
    // fractional codes rather than their rounded bytes.
    const SweepOnView sweep = CopySweepOnView(doc);
    result.sweepLength = sweep.codes.size();
    result.spectrum = analysis::ComputeSpectrum(
        {sweep.codes, sweep.samplePeriodUs, sweep.inputCorrection, window, length, sweep.values});
    return result;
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
