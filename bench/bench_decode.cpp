// Decoding speed: a 1,000,000-sample sweep of the simulated UART line at
// 1 MS/s (one second of signal) thresholded and decoded by the library
// through our plugin must take under a second, faster than real time. An
// idle line of the same length shows what a constant stretch costs.

#include "decode/decode_sweep.h"
#include "platform/signal_generators.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <filesystem>

namespace {

constexpr double kPeriodUs = 1.0;
constexpr std::size_t kSamples = 1'000'000;
constexpr double kVoltsPerCode = 5.0 / 256.0;

std::vector<uint8_t> UartSweep(uint32_t baud) {
    platform::SignalDescription described = platform::DefaultSignal(platform::SignalKind::kUart);
    described.text = "The quick brown fox jumps over the lazy dog";
    described.baud = baud;
    platform::UartText line(described);
    std::vector<uint8_t> codes(kSamples);
    for (std::size_t k = 0; k < kSamples; ++k)
        codes[k] =
            static_cast<uint8_t>(line.VoltsAt(static_cast<int64_t>(k * 1000)) / kVoltsPerCode);
    return codes;
}

void Decode(benchmark::State& state, const std::vector<uint8_t>& codes, uint32_t baud) {
    const decode::DecodeRequest request{
        {{"uart", {{"baudrate", std::to_string(baud)}, {"format", "ascii"}}}}, {}};
    std::size_t rows = 0;
    for (auto _ : state) {
        const decode::DecodedSweep decoded =
            decode::DecodeSweep(request, codes, kPeriodUs, kVoltsPerCode);
        if (!decoded.ok) {
            state.SkipWithError(decoded.error.c_str());
            return;
        }
        rows = decoded.rows.size();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(codes.size()));
}

void BM_DecodeUartSweep(benchmark::State& state) {
    const auto baud = static_cast<uint32_t>(state.range(0));
    Decode(state, UartSweep(baud), baud);
}
// Real time: the decoders run on the library's own threads.
BENCHMARK(BM_DecodeUartSweep)->Arg(9600)->Arg(115200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeIdleLine(benchmark::State& state) {
    Decode(state, std::vector<uint8_t>(kSamples, 169), 9600);
}
BENCHMARK(BM_DecodeIdleLine)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The plugin sits beside the program in the build tree.
    QCoreApplication application(argc, argv);
    decode::SetPluginCandidates(decode::PluginCandidates(
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdU16String())
            .parent_path()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
