/*
 * Backs an scpi::Instrument with plain public fields, so a test can prepare an answer beforehand
 * and look at what a command did afterwards. Setters store what they are given, and actions
 * without a value of their own go through Call, which adds their name to calls. Text put in
 * refusal makes the actions, SetTriggerSlope and SetDecode refuse and leave calls, slope and
 * decodeStages as they were; the other setters accept regardless. No capture, measuring or
 * decoding takes place: readings come from the fields or are constants.
 */
#pragma once
// An instrument that only records what the commands set, for the session's
// tests.

#include "remote/scpi_instrument.h"

#include <string>
#include <vector>

class FakeInstrument : public scpi::Instrument {
  public:
    std::string Version() const override { return "1.3"; }
    scpi::Refusal Reset() override { return Call("reset"); }
    scpi::Refusal Run() override { return Call("run"); }
    scpi::Refusal Stop() override { return Call("stop"); }
    scpi::Refusal Single() override {
        // Follows the same refusal as Call, so a refused single also clears a flag left by an
        // earlier one. An accepted single stays in progress until a test clears the flag or a
        // later single is refused.
        singleInProgress = refusal.empty();
        return Call("single");
    }
    bool SingleInProgress() const override { return singleInProgress; }
    std::string TakeDroppedRecord() override {
        std::string why;
        // The swap empties the field as it hands the text over, so a second call returns an empty
        // string.
        why.swap(droppedRecord);
        return why;
    }

    scpi::TriggerMode GetTriggerMode() const override { return mode; }
    scpi::Refusal SetTriggerMode(scpi::TriggerMode m) override {
        mode = m;
        return {};
    }
    scpi::TriggerSlope GetTriggerSlope() const override { return slope; }
    scpi::Refusal SetTriggerSlope(scpi::TriggerSlope s) override {
        if (refusal.empty())
            slope = s;
        return refusal;
    }
    double GetTriggerLevel() const override { return level; }
    double MaxTriggerLevel() const override { return 5.0; }
    scpi::Refusal SetTriggerLevel(double volts) override {
        level = volts;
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
    scpi::Refusal SetTriggerLevelToMiddle() override { return Call("level to middle"); }
    scpi::Refusal Autoscale() override { return Call("autoscale"); }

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

    uint32_t GetPoints() const override { return points; }
    uint32_t MaxPoints() const override { return 1'000'000; }
    scpi::Refusal SetPoints(uint32_t p) override {
        points = p;
        return {};
    }
    double SampleRate() const override { return 1e6; }

    scpi::WaveformPreamble Preamble() const override {
        // The count is the size of codes, not the points field: with 4 bytes in codes it is 4
        // while GetPoints still gives 6000. The 1e-6 matches SampleRate, and 5.0 / 256.0 is
        // 0.01953125, which puts code 128 at 2.5.
        return {static_cast<uint32_t>(codes.size()), 1e-6, 5.0 / 256.0, 0.0};
    }
    std::vector<uint8_t> WaveformCodes() const override { return codes; }
    analysis::SweepMeasurements Measure() const override { return measurements; }
    analysis::MeasurementStatistics Statistics() const override { return statistics; }
    scpi::Refusal ResetStatistics() override { return Call("reset statistics"); }
    std::string SourceDescription() const override { return source; }
    scpi::Refusal MeasureSpeed() override { return Call("measure speed"); }
    scpi::SweepTimingReport Timing() const override { return timing; }
    scpi::Refusal SetDecode(const std::vector<std::string>& stages) override {
        if (!refusal.empty())
            return refusal;
        decodeStages = stages;
        return {};
    }
    std::vector<std::string> GetDecode() const override { return decodeStages; }
    std::string DecodedCsv(std::string& why) override {
        // why is written only when no stages are set; otherwise it keeps what the caller had in
        // it. The table is the fixed decodedCsv whichever stages were chosen.
        if (decodeStages.empty())
            why = "decoding is off";
        return decodeStages.empty() ? std::string() : decodedCsv;
    }
    std::vector<std::string> decodeStages;
    std::string decodedCsv = "Start (s),End (s),Decoder,Row,Text\n0.001,0.002,uart,RX,A\n";

    scpi::Refusal Call(const char* name) {
        // A refused action leaves no trace in calls, so the list holds just the accepted ones, in
        // order.
        if (refusal.empty())
            calls.push_back(name);
        return refusal;
    }

    std::vector<std::string> calls;
    scpi::Refusal refusal; // what every refusing call answers
    bool singleInProgress = false;
    std::string droppedRecord; // why the single record will not come, told once
    scpi::TriggerMode mode = scpi::TriggerMode::kSoftware;
    scpi::TriggerSlope slope = scpi::TriggerSlope::kRising;
    double level = 0.5;
    double hysteresis = 0.0;
    double holdoff = 0.0;
    int position = 0;
    int acquireType = 0;
    uint32_t acquireCount = 16;
    uint32_t points = 6000;
    std::vector<uint8_t> codes;
    analysis::SweepMeasurements measurements;
    analysis::MeasurementStatistics statistics;
    std::string source = "simulated converter";
    scpi::SweepTimingReport timing{3e-6, false};
};
