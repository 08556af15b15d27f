// Any byte string as what a network client sends: split into lines as the
// server splits them, run through the parser and the command table against
// an instrument that checks every value it is handed. Afterwards the
// responses must be whole messages and the status within its bounds; the
// sanitizers watch everything on the way.

#include "remote/scpi_session.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "SCPI fuzzer: %s\n", what);
        std::abort();
    }
}

constexpr uint32_t kMaxPoints = 1'000'000;
constexpr double kMaxLevel = 5.0;

// Records settings, refuses some changes, and has a single record in
// progress until the fuzzer lets it finish.
class CheckingInstrument : public scpi::Instrument {
  public:
    std::string Version() const override { return "1.3"; }
    scpi::Refusal Reset() override { return {}; }
    scpi::Refusal Run() override { return {}; }
    scpi::Refusal Stop() override { return {}; }
    scpi::Refusal Single() override {
        singleInProgress = true;
        return {};
    }
    bool SingleInProgress() const override { return singleInProgress; }
    scpi::TriggerMode GetTriggerMode() const override { return mode; }
    scpi::Refusal SetTriggerMode(scpi::TriggerMode m) override {
        const int value = static_cast<int>(m);
        Require(value >= 0 && value <= 2, "trigger mode out of range");
        mode = m;
        return {};
    }
    scpi::TriggerSlope GetTriggerSlope() const override { return slope; }
    scpi::Refusal SetTriggerSlope(scpi::TriggerSlope s) override {
        if (mode != scpi::TriggerMode::kSoftware)
            return "the slope applies to the software trigger only";
        slope = s;
        return {};
    }
    double GetTriggerHysteresis() const override { return hysteresis; }
    scpi::Refusal SetTriggerHysteresis(double volts) override {
        hysteresis = volts;
        return {};
    }
    double GetTriggerHoldoff() const override { return holdoff; }
    scpi::Refusal SetTriggerHoldoff(double seconds) override {
        holdoff = seconds;
        return {};
    }
    int GetTriggerPosition() const override { return position; }
    scpi::Refusal SetTriggerPosition(int percent) override {
        position = percent;
        return {};
    }
    scpi::Refusal SetTriggerLevelToMiddle() override { return {}; }
    scpi::Refusal Autoscale() override { return {}; }
    int GetAcquireType() const override { return acquireType; }
    scpi::Refusal SetAcquireType(int type) override {
        acquireType = type;
        return {};
    }
    uint32_t GetAcquireCount() const override { return acquireCount; }
    scpi::Refusal SetAcquireCount(uint32_t count) override {
        acquireCount = count;
        return {};
    }
    double hysteresis = 0.0;
    double holdoff = 0.0;
    int position = 0;
    int acquireType = 0;
    uint32_t acquireCount = 2;
    double GetTriggerLevel() const override { return level; }
    double MaxTriggerLevel() const override { return kMaxLevel; }
    scpi::Refusal SetTriggerLevel(double volts) override {
        Require(std::isfinite(volts) && volts >= 0.0 && volts <= kMaxLevel,
                "trigger level out of range");
        level = volts;
        return {};
    }
    uint32_t GetPoints() const override { return points; }
    uint32_t MaxPoints() const override { return kMaxPoints; }
    scpi::Refusal SetPoints(uint32_t p) override {
        Require(p <= kMaxPoints, "points beyond the limit");
        points = p;
        return {};
    }
    double SampleRate() const override { return 1e6; }
    scpi::WaveformPreamble Preamble() const override {
        return {static_cast<uint32_t>(codes.size()), 1e-6, 5.0 / 256.0, 0.0};
    }
    std::vector<uint8_t> WaveformCodes() const override { return codes; }
    analysis::SweepMeasurements Measure() const override {
        analysis::SweepMeasurements m;
        m.frequency = {1000.0, nullptr};
        m.duty = {0.0, analysis::kReasonFlat};
        return m;
    }
    analysis::MeasurementStatistics Statistics() const override {
        analysis::MeasurementStatistics s;
        s.Add(Measure(), {});
        return s;
    }
    scpi::Refusal ResetStatistics() override { return {}; }
    std::string SourceDescription() const override { return "simulated \"converter\""; }
    scpi::Refusal MeasureSpeed() override { return {}; }
    scpi::SweepTimingReport Timing() const override { return {3e-6, true}; }
    scpi::Refusal SetDecode(const std::vector<std::string>& stages) override {
        for (const std::string& stage : stages)
            if (stage.empty())
                std::abort(); // the session passes named stages only
        decodeStages = stages;
        return {};
    }
    std::vector<std::string> GetDecode() const override { return decodeStages; }
    std::string DecodedCsv(std::string& why) override {
        if (decodeStages.empty())
            why = "decoding is off";
        return decodeStages.empty() ? std::string() : "Start (s),End (s),Decoder,Row,Text\n";
    }
    std::vector<std::string> decodeStages;

    bool singleInProgress = false;
    scpi::TriggerMode mode = scpi::TriggerMode::kSoftware;
    scpi::TriggerSlope slope = scpi::TriggerSlope::kRising;
    double level = 0.5;
    uint32_t points = 6000;
    std::vector<uint8_t> codes = {0, 10, '\n', ';', 255};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    CheckingInstrument instrument;
    std::string output;
    scpi::Session session(instrument, [&output](std::string_view text) {
        Require(!text.empty() && text.back() == '\n', "a response without its terminator");
        output += text;
    });
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    bool finishNext = false;
    while (start < input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos)
            end = input.size();
        session.HandleLine(input.substr(start, end - start));
        // Every other line lets a record in progress finish.
        if (finishNext && instrument.singleInProgress) {
            instrument.singleInProgress = false;
            session.Resume();
        }
        finishNext = !finishNext;
        start = end + 1;
    }
    // Each round finishes the record a waiting line asked for; a kept line
    // may start another, so there are at most as many rounds as kept lines.
    for (std::size_t round = 0; round <= scpi::Session::kMaxPendingLines + 1; ++round) {
        instrument.singleInProgress = false;
        session.Resume();
    }
    Require(!session.Waiting(), "input still waiting after every record finished");
    // The queue never grows past its length: the overflow entry is the last.
    for (std::size_t i = 0; i <= scpi::Session::kErrorQueueLength; ++i) {
        if (session.PopError().rfind("0,", 0) == 0)
            return 0;
    }
    Require(false, "error queue longer than its bound");
    return 0;
}
