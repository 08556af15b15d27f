#pragma once
// The spectrum of the sweep on screen, for the dock and the one-shot export:
// the published sweep copied out under its lock, then transformed without
// holding up the capture thread.

#include "analysis/spectrum.h"

#include <filesystem>
#include <string>

class CScopeDoc;

struct DocumentSpectrum {
    analysis::Spectrum spectrum;
    std::size_t sweepLength = 0; // samples in the sweep (the transform may use fewer)
    bool demo = false;           // the buffer holds the demo signal
};

DocumentSpectrum
ComputeDocumentSpectrum(CScopeDoc& doc, analysis::SpectrumWindow window,
                        analysis::SpectrumLength length = analysis::SpectrumLength::kWholeSweep);

// Writes the spectrum's CSV through the atomic writer; on failure the message
// names the file and the reason.
struct SpectrumExport {
    bool ok = false;
    std::string error;
};
SpectrumExport ExportDocumentSpectrumCsv(CScopeDoc& doc, const std::filesystem::path& file,
                                         analysis::SpectrumWindow window);
