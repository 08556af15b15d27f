// The statistics of the measurements over a run of sweeps, checked by NumPy
// over the same sweeps exported as CSV: NumPy measures each sweep itself
// (levels, and the frequency from the mid-level crossings) and takes the
// minimum, maximum, mean, population deviation and count of each.

#include "analysis/measurement_statistics.h"
#include "analysis/sweep_csv.h"
#include "platform/lpt1_registers.h"
#include "platform/simulated_converter.h"
#include "storage/signal_input.h"
#include "support/scratch_folder.h"
#include "third_party_readers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kSamplePeriodUs = 3.0;

std::vector<uint8_t> Sweep(platform::SimulatedConverter& port, std::size_t count) {
    std::vector<uint8_t> codes(count);
    port.Out(platform::kLpt1Control, 0xFF);
    for (uint8_t& code : codes) {
        port.Out(platform::kLpt1Control, 0xFE);
        code = port.In(platform::kLpt1Data);
        port.Out(platform::kLpt1Control, 0xFF);
    }
    return codes;
}

std::unique_ptr<platform::SimulatedConverter> Converter(const std::string& signal) {
    std::string why;
    const auto loaded = storage::LoadSignal(signal, &why);
    EXPECT_TRUE(loaded && loaded->makeInput) << signal << ": " << why;
    return std::make_unique<platform::SimulatedConverter>(
        std::make_shared<platform::VirtualBusClock>(), loaded->makeInput());
}

void WriteCsv(const fs::path& file, const std::vector<uint8_t>& codes) {
    std::ofstream out(file, std::ios::binary);
    analysis::WriteSweepCsv(
        [&out](std::string_view piece) {
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            return bool(out);
        },
        {codes, kSamplePeriodUs, 1.0, {}});
}

std::string Number(const analysis::Reading& r) {
    if (!r.Valid())
        return "nan";
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", r.value);
    return text;
}

using MeasurementStatisticsNumPyTest = ScratchFolderTest;

TEST_F(MeasurementStatisticsNumPyTest, AgreesWithNumPyOverTheExportedSweeps) {
    if (!test_readers::Installed("/usr/bin/python3"))
        GTEST_SKIP() << "/usr/bin/python3 is not installed";
    // Noisy sweeps that differ from one another, and two nearly flat ones
    // that have levels but no frequency: their timing is skipped.
    auto noisy = Converter("sine:freq=1000,vpp=3,offset=2.5,noise=0.05,seed=7");
    auto flat = Converter("sine:freq=1000,vpp=0.02,offset=2");
    analysis::MeasurementStatistics stats;
    const analysis::StatisticsSettings settings;
    for (int i = 0; i < 14; ++i) {
        const bool isFlat = i == 4 || i == 9;
        const std::vector<uint8_t> codes = Sweep(isFlat ? *flat : *noisy, 7000 + 137 * i);
        WriteCsv(m_folder / ("sweep" + std::to_string(100 + i) + ".csv"), codes);
        stats.Add(analysis::MeasureSweep(codes, kSamplePeriodUs, 1.0), settings);
    }
    // What the statistics say, one measurement a line.
    {
        std::ofstream out(m_folder / "statistics.txt");
        const auto rows = analysis::MeasurementRows({});
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const analysis::RunningStatistics& s = stats.Of(i);
            std::string name = rows[i].name;
            for (char& c : name)
                c = c == ' ' ? '_' : c;
            out << name << ' ' << s.Count() << ' ' << s.Skipped() << ' ' << Number(s.Minimum())
                << ' ' << Number(s.Maximum()) << ' ' << Number(s.Mean()) << ' '
                << Number(s.StandardDeviation()) << '\n';
        }
    }
    const auto result =
        test_readers::RunCommand("/usr/bin/python3 " + test_readers::Quoted(ZT_STATISTICS_CHECK) +
                                 " " + test_readers::Quoted(m_folder));
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("statistics agree"), std::string::npos) << result.output;
}

} // namespace
