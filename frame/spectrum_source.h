#pragma once
// The spectrum of the sweep on screen, for the dock and the one-shot export:
// the published sweep copied out under its lock, then transformed without
// holding up the capture thread.

#include "analysis/spectrum.h"

#include <filesystem>
#include <string>

class CScopeDoc;

#include <cstdint>
#include <optional>
#include <vector>

struct DocumentSpectrum {
    analysis::Spectrum spectrum;
    std::optional<analysis::SpectrumPeak> peak;
    std::size_t sweepLength = 0; // samples in the sweep (the transform may use fewer)
    bool demo = false;           // the buffer holds the demo signal
};

// The sweep on screen copied out with what its spectrum needs: quick, for
// the window's thread; the transform (ComputeSweepSpectrum) may run anywhere.
struct SpectrumJob {
    std::vector<uint8_t> codes;
    std::vector<float> values; // a processed sweep's fractional codes, else empty
    double samplePeriodUs = 1.0;
    double inputCorrection = 1.0;
    analysis::SpectrumWindow window = analysis::SpectrumWindow::kHann;
    analysis::SpectrumLength length = analysis::SpectrumLength::kWholeSweep;
    bool demo = false;
    uint64_t number = 0; // given by whoever queues it
};
SpectrumJob CopySweepForSpectrum(CScopeDoc& doc, analysis::SpectrumWindow window,
                                 analysis::SpectrumLength length);
DocumentSpectrum ComputeSweepSpectrum(const SpectrumJob& job);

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
